// The program's entry point: the archivable classes are registered before anything else, message
// boxes are shown to the user, then the application object lives for the whole run.
#include "AppGui.h"
#include "Application.h"
#include "ClassRegistrations.h"
#include "KXMessageBoxHook.h"

int main(int argc, char** argv) {
  RegisterApplicationClasses();
  KXInstallMessageBoxHook();
  CApplication theApp;
  theApp.SetArguments(argc, argv);
  return AfxWinMain(argc, argv);
}
