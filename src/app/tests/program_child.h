// The whole program started in a death-test child (the toolkit's application stays there), with the
// helpers its tests share: filled studiables and the enabling of a command as the main frame routes it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppGui.h"
#include "Application.h"
#include "CmdUI.h"
#include "KXObject.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "offscreen_screen.h"

namespace program_child {

inline std::string Folder(const std::string& prefix, const char* name) {
  auto dir = std::filesystem::temp_directory_path() / (prefix + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

inline int AnswerOk(const CString&, UINT, UINT) { return IDOK; }

template <class Body>
void RunProgram(const std::string& registry, Body body, std::vector<std::string> args = {"quorlands"},
                PFN_MESSAGE_BOX pfnBoxes = &AnswerOk) {
  setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
  setenv("TMPDIR", registry.c_str(), 1);
  UseOffscreenScreen(registry);
  CApplication app;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  app.SetArguments(static_cast<int>(argv.size()), argv.data());
  QEnsureApplication();
  SetMessageBoxHook(pfnBoxes);
  if (!app.InitInstance()) std::_Exit(2);
  SetMessageBoxHook(pfnBoxes);
  // The splash timer would open the welcome dialog, modal and unanswered, whenever a body pumps
  // messages long enough (a loaded machine): such a run hangs until the suite's limit.
  if (CMainFrame* frame = GetMainFrame()) frame->KillTimer(CMainFrame::kTimerSplash);
  body(app);
  // A failed assertion in this child would otherwise end in exit code 0, which the parent reads as
  // success: the failure is printed here, the code tells the parent.
  std::fflush(stdout);
  std::_Exit(testing::Test::HasFailure() ? 3 : 0);
}

// The same with the folder as the program's home and working folder too, where it keeps its documents.
template <class Body>
void RunProgramAtHome(const std::string& folder, Body body) {
  setenv("HOME", folder.c_str(), 1);
  if (chdir(folder.c_str()) != 0) std::_Exit(3);
  RunProgram(folder, body);
}

template <class T>
T* Filled(T* m, const char16_t* name) {
  for (size_t i = 0; i < m->GetSampleCount(); ++i)
    m->GetSamples()[i] = static_cast<LONG>((i % 30) * 20 + (i / 30) * 5);
  m->SetStep(AXIS_X, 0.001);
  m->SetStep(AXIS_Y, 0.001);
  m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

inline CTestCmdUI Update(CMainFrame* frame, UINT nID) {
  CTestCmdUI ui;
  ui.m_nID = nID;
  ui.DoUpdate(frame, TRUE);
  return ui;
}

inline BOOL Enabled(CMainFrame* frame, UINT nID) { return Update(frame, nID).m_bEnabled; }

}  // namespace program_child
