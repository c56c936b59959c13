// The whole program started offscreen in a death-test child, message boxes answered by the hook and
// the splash timer stopped so that no welcome dialog opens while a test pumps messages.
#pragma once

#include <string>

#include "program_child.h"

template <class Body>
void RunWholeProgram(const std::string& folder, PFN_MESSAGE_BOX pfnBoxes, Body body) {
  program_child::RunProgram(
      folder,
      [&](CApplication& app) {
        GetMainFrame()->KillTimer(CMainFrame::kTimerSplash);
        body(app);
      },
      {"quorlands"}, pfnBoxes);
}
