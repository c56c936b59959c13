// The program's entry point: the archivable classes are registered before anything else, message
// boxes are shown to the user, then the application object lives for the whole run. A batch run
// ("--apply-template", "--commands") takes its own way, without a display.
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "ClassRegistrations.h"
#include "HeadlessRun.h"
#include "KXMessageBoxHook.h"

int main(int argc, char** argv) {
  RegisterApplicationClasses();
  std::vector<CString> args;
  for (int i = 1; i < argc; ++i) args.push_back(CString::FromUtf8(argv[i]));
  if (IsHeadlessCommandLine(args)) return RunHeadless(argc, argv);
  KXInstallMessageBoxHook();
  CApplication theApp;
  theApp.SetArguments(argc, argv);
  return AfxWinMain(argc, argv);
}
