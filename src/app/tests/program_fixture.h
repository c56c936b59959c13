// A started program of its own for the tests that send commands to its main frame. The toolkit's
// application is made only in a death-test child, so the body runs there and the child exits.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "CmdUI.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "offscreen_screen.h"

namespace program_test {

// A fresh folder of the test's own under the temporary folder.
inline std::string Folder(const char* pszPrefix, const char* pszName) {
  auto dir = std::filesystem::temp_directory_path() /
             (std::string(pszPrefix) + "-" + pszName + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

inline int AnswerOk(const CString&, UINT, UINT) { return IDOK; }

// Starts the program with its settings in the folder, runs the body, and exits the child (2 when
// the program does not start).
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
  body(app);
  std::_Exit(0);
}

// Whether the command is enabled, as the menu asks the main frame.
inline BOOL Enabled(CMainFrame* frame, UINT nID) {
  CTestCmdUI ui;
  ui.m_nID = nID;
  ui.DoUpdate(frame, TRUE);
  return ui.m_bEnabled;
}

// Runs the body in a started program of its own and expects the child to exit 0 having printed
// what the regular expression matches.
template <class Body>
void ExpectProgramPrints(const char* pszPrefix, Body body, const char* pszExpected) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = Folder(pszPrefix, "run");
  EXPECT_EXIT(RunProgram(registry, body), testing::ExitedWithCode(0), pszExpected);
  std::filesystem::remove_all(registry);
}

}  // namespace program_test
