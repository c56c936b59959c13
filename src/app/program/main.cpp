// The program's entry point: the application object lives for the whole run.
#include "AppGui.h"
#include "Application.h"

int main(int argc, char** argv) {
  CApplication theApp;
  theApp.SetArguments(argc, argv);
  return AfxWinMain(argc, argv);
}
