// The whole program started offscreen in a death-test child (the toolkit's application stays there),
// with its own settings and temporary folder, message boxes answered by the hook, and the splash timer
// stopped so that no welcome dialog opens while a test pumps messages. The child ends with code 0.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "offscreen_screen.h"

template <class Body>
void RunWholeProgram(const std::string& folder, PFN_MESSAGE_BOX pfnBoxes, Body body) {
  setenv("QUORLANDS_REGISTRY", folder.c_str(), 1);
  setenv("TMPDIR", folder.c_str(), 1);
  UseOffscreenScreen(folder);
  CApplication app;
  std::vector<std::string> argv0 = {"quorlands"};
  std::vector<char*> argv;
  for (std::string& a : argv0) argv.push_back(a.data());
  app.SetArguments(static_cast<int>(argv.size()), argv.data());
  QEnsureApplication();
  SetMessageBoxHook(pfnBoxes);
  if (!app.InitInstance()) std::_Exit(2);
  SetMessageBoxHook(pfnBoxes);
  GetMainFrame()->KillTimer(CMainFrame::kTimerSplash);
  body(app);
  std::_Exit(0);
}
