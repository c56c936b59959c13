// The whole program started offscreen in a death-test child, message boxes answered by the hook (the
// splash timer is stopped by the shared start, so no welcome dialog opens while a test pumps messages).
#pragma once

#include <string>

#include "program_child.h"

template <class Body>
void RunWholeProgram(const std::string& folder, PFN_MESSAGE_BOX pfnBoxes, Body body) {
  program_child::RunProgram(folder, [&](CApplication& app) { body(app); }, {"quorlands"}, pfnBoxes);
}
