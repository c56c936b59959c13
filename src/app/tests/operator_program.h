// What the operator tests of the whole program share: a settings folder of their own and the program
// started offscreen with every message box answered OK. The program is made only in a death-test
// child: the toolkit's application stays there.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "MessageBoxes.h"
#include "offscreen_screen.h"

namespace operator_program {

inline std::string Folder(const char* prefix, const char* name) {
  auto dir = std::filesystem::temp_directory_path() /
             (std::string(prefix) + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

inline int AnswerOk(const CString&, UINT, UINT) { return IDOK; }

// Starts the program in the registry folder and runs body(app); the child ends with the exit code
// body returns (2 when the program does not start).
template <class Body>
void RunProgram(const std::string& registry, Body body) {
  setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
  setenv("TMPDIR", registry.c_str(), 1);
  UseOffscreenScreen(registry);
  CApplication app;
  std::vector<std::string> argv0 = {"quorlands"};
  std::vector<char*> argv;
  for (std::string& a : argv0) argv.push_back(a.data());
  app.SetArguments(static_cast<int>(argv.size()), argv.data());
  QEnsureApplication();
  SetMessageBoxHook(&AnswerOk);
  if (!app.InitInstance()) std::_Exit(2);
  SetMessageBoxHook(&AnswerOk);
  std::_Exit(body(app));
}

}  // namespace operator_program
