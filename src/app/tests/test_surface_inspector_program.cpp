// The surface inspector and the about box in the started program: Options > "[debug] Surface
// inspector ..." only in a "/DEBUG" run, opening a surface file that shows its header; F5 in the
// about box handing only the trace log's path to the desktop's opener (a failing opener leaving its
// trace line), and the credits page's link opening the maker's site.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DialogTestKit.h"
#include "FileDialog.h"
#include "KXHyperLink.h"
#include "KXMatrix16.h"
#include "Menu.h"
#include "ShellOpen.h"
#include "SpyLog.h"
#include "VelkBridge.h"
#include "program_child.h"
#include "resource.h"

namespace surface_inspector_program_test {

// Drives the inspector and the about box in child processes and prints what they showed to stderr,
// where the tests match it. Scripts queued in a runner answer the dialogs, while hooks stand in
// for the file dialog and for the desktop's file and link openers. The hooks are plain functions,
// so they exchange data with the rest through globals. Each is installed before its command is
// sent, since sending returns only after the command has been handled, and is taken out
// afterwards.
void Send(UINT nID) { GetMainFrame()->SendMessage(WM_COMMAND, nID, 0); }

// Sends the two messages Windows sends when a user opens the menu, in the same order, so the
// program can adjust the items before they are looked up. GetMenuState gives -1 only for an id
// that is not there, so a greyed item still counts as present.
int InOptions(UINT nID) {
  constexpr int kOptions = 9;
  CMainFrame* frame = GetMainFrame();
  CMenu* bar = frame->GetMenu();
  frame->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(bar->m_hMenu));
  CMenu* popup = bar->GetSubMenu(kOptions);
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), kOptions);
  return popup->GetMenuState(nID, MF_BYCOMMAND) != static_cast<UINT>(-1);
}

CString g_file;
// Answers in place of the user with the single path in g_file, which must be set before the file
// dialog is asked for.
BOOL AnswerFile(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files = {g_file};
  return TRUE;
}

std::string Shown(CDialog* p, UINT id) {
  CString s;
  p->GetDlgItemText(id, s);
  return s.ToUtf8();
}

void Inspector(CApplication&, const std::string& folder) {
  std::fprintf(stderr, "item=%d\n", InOptions(ID_VELK_INSPECTOR));
  CKXMatrix16 surface(8, 5);
  // Heights repeat 0, 3, 6 up to 18. The sides differ, 8 and 5, so swapped counts would show in
  // the output.
  for (size_t i = 0; i < surface.GetSampleCount(); ++i) surface.GetSamples()[i] = static_cast<LONG>(i % 7) * 3;
  // The samples were written straight into the buffer, so the range is brought up to date before
  // saving.
  surface.RecomputeZRange();
  g_file = CString::FromUtf8(folder + "/inspected.vlk");
  if (!SaveVelkObject(g_file, &surface)) std::fprintf(stderr, "not saved\n");
  CFileDialog::s_pfnAnswer = &AnswerFile;
  std::string seen;
  CDialogScriptRunner runner;
  // The fields are read between opening the file and OK, while the dialog still exists.
  runner.Then(CDialogScript().Click(IDC_VI_OPEN_FILE).Do([&](CDialog* p) {
    seen = Shown(p, IDC_VI_OBJECT_TYPE) + " " + Shown(p, IDC_VI_X_COUNT) + "x" + Shown(p, IDC_VI_Y_COUNT);
  }).Click(IDOK));
  Send(ID_VELK_INSPECTOR);
  CFileDialog::s_pfnAnswer = nullptr;
  // Prints 0 when no dialog came up, otherwise the template number of the first one.
  std::fprintf(stderr, "shown=%d seen=%s\n", runner.m_shownTemplates.empty() ? 0 : int(runner.m_shownTemplates[0]), seen.c_str());
  std::fflush(stderr);
}

std::vector<std::string> g_opened;
BOOL g_openerAnswer = TRUE;
std::string g_url;
int RecordUrl(const CString& url) {
  g_url = url.ToUtf8();
  return 42;
}

// Offers each message to the pre-translation step first, as a message loop does, and dispatches it
// only if it was not consumed. The window is checked again because handling the key may have
// destroyed it.
void KeyUp(CDialog* p, UINT vk) {
  for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
    // The key-up value has bits 30 and 31 set, meaning the key was down and is being released,
    // with a repeat count of 1.
    MSG msg{p->m_hWnd, message, vk, message == WM_KEYUP ? LPARAM(0xC0000001) : LPARAM(1), 0, {0, 0}};
    if (!QPreTranslate(&msg) && IsWindow(msg.hwnd)) DispatchMessage(&msg);
  }
}

std::string Picture(const char* name) {
  std::filesystem::create_directories(Q_DIALOG_PICTURES);
  return std::string(Q_DIALOG_PICTURES) + "/" + name + ".png";
}

// A log that cannot be opened reads as an empty string.
std::string Log() {
  std::ifstream in(GetSpyLogPath().ToUtf8());
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void About(CApplication&) {
  // Opening for append creates the log if it is absent and keeps what it holds. The file has to
  // exist because equivalent throws on a missing path.
  std::ofstream(GetSpyLogPath().ToUtf8(), std::ios::app).flush();
  SetFileOpenerForTesting([](LPCTSTR path) {
    g_opened.push_back(CString(path).ToUtf8());
    return g_openerAnswer;
  });
  PFN_OPEN_URL previous = SetUrlOpener(&RecordUrl);
  // The first round lets the opener succeed and the second makes it fail, which produces the trace
  // line searched for below.
  for (BOOL answer : {TRUE, FALSE}) {
    g_openerAnswer = answer;
    CDialogScriptRunner runner;
    CDialogScript script;
    script.Do([](CDialog* p) { KeyUp(p, VK_F5); }).Click(IDC_SPLASH_PAGE);
    if (answer) script.Grab(Picture("about-credits"));
    runner.Then(script.Click(IDC_SPLASH_LINK).Click(IDOK));
    Send(ID_APP_ABOUT);
    std::fprintf(stderr, "about=%d left=%d\n", runner.m_shownTemplates.empty() ? 0 : int(runner.m_shownTemplates[0]),
                runner.m_nLeftOpen);
  }
  SetFileOpenerForTesting(nullptr);
  SetUrlOpener(previous);
  // Read after both rounds, so the line from the failed opening is included.
  const std::string log = Log();
  // The size test comes first, which keeps the two index accesses valid. The paths are then
  // compared as files, so a different spelling of the same path still passes.
  std::fprintf(stderr, "opened=%d log=%d url=%s failure=%d video=%d\n", int(g_opened.size()),
              g_opened.size() == 2 && g_opened[0] == g_opened[1] &&
                  std::filesystem::equivalent(g_opened[0], GetSpyLogPath().ToUtf8()),
              g_url.c_str(), log.find("ERROR: unable to open log file within notepad, \"") != std::string::npos,
              log.find("ERROR: unable to load the video ") != std::string::npos);
  std::fflush(stderr);
}

}  // namespace surface_inspector_program_test

TEST(SurfaceInspectorProgram, OnlyInADebugRunAndItShowsTheFile) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = program_child::Folder("quorlands-inspector-", "menu");
  EXPECT_EXIT(program_child::RunProgram(
                  folder, [&](CApplication& app) { surface_inspector_program_test::Inspector(app, folder); }),
              testing::ExitedWithCode(0), "item=0\n");
  // The same routine runs with the switch added; 497 is the inspector's dialog template.
  EXPECT_EXIT(program_child::RunProgram(
                  folder, [&](CApplication& app) { surface_inspector_program_test::Inspector(app, folder); },
                  {"quorlands", "/DEBUG"}),
              testing::ExitedWithCode(0), "item=1\nshown=497 seen=Surface 8x5\n");
  // The parent removes the folder once both children have exited.
  std::filesystem::remove_all(folder);
}

TEST(SurfaceInspectorProgram, AboutBoxTraceLogAndLink) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = program_child::Folder("quorlands-inspector-", "about");
  EXPECT_EXIT(program_child::RunProgram(folder, surface_inspector_program_test::About), testing::ExitedWithCode(0),
              "about=130 left=0\nabout=130 left=0\nopened=2 log=1 url=https://www.arvelo-quint.example/ failure=1 "
              "video=1\n");
  std::filesystem::remove_all(folder);
}
