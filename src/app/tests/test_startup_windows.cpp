// The windows of start-up: the welcome dialog (choices, their folders, keys and double clicks, its
// settings) and the splash window as about box (pages, keys, the trace log on F5), driven through the
// window layer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "Registry.h"
#include "ShellOpen.h"
#include "SpyLog.h"
#include "SplashWindows.h"
#include "resource.h"

namespace startup_windows_test {

namespace fs = std::filesystem;

struct WindowsSandbox {
  fs::path dir;
  explicit WindowsSandbox(const char* name) : dir(fs::temp_directory_path() / (std::string("q_app_win_") + name + "_" + std::to_string(getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
  }
  ~WindowsSandbox() { fs::remove_all(dir); }
};

// A key pressed and released on a window, through the loop's pre-translation and dispatch.
void SendKey(CWnd* pTarget, UINT vk) {
  for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
    MSG msg{pTarget->m_hWnd, message, vk, message == WM_KEYUP ? LPARAM(0xC0000001) : LPARAM(1), 0, {0, 0}};
    if (!QPreTranslate(&msg) && IsWindow(msg.hwnd)) DispatchMessage(&msg);
  }
}

constexpr UINT kRadios[4] = {IDC_WELCOME_TUTORIAL, IDC_WELCOME_EXAMPLE, IDC_WELCOME_NOTHING, IDC_WELCOME_ANY};
constexpr UINT kPictures[4] = {IDC_WELCOME_TUTORIAL_PICTURE, IDC_WELCOME_EXAMPLE_PICTURE, IDC_WELCOME_NOTHING_PICTURE,
                               IDC_WELCOME_ANY_PICTURE};

int CheckedChoice(CWnd& dlg) {
  for (int i = 0; i < 4; ++i)
    if (dlg.IsDlgButtonChecked(kRadios[i]) == BST_CHECKED) return i;
  return -1;
}

void Show(CWnd& wnd) {
  wnd.ShowWindow(SW_SHOW);
  wnd.SetActiveWindow();
  QProcessPendingMessages();
}

// The program's windows need the toolkit's application object, which this binary creates only in
// child processes, each with the screen its test describes: these tests run in a child of their own
// too, so that none of them leaves an application behind for the tests after it.
void RunIsolated(void (*body)()) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        body();
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace startup_windows_test

using namespace startup_windows_test;

#define ISOLATED_TEST(suite, name)                                  \
  void suite##_##name##_Body();                                     \
  TEST(suite, name) { RunIsolated(&suite##_##name##_Body); }       \
  void suite##_##name##_Body()

// Without tutorials and example documents their choices cannot be taken: a stored choice of one of
// them starts on "Create an empty document", which has the focus; with the folders they are back.
ISOLATED_TEST(WelcomeDialog, ChoicesWithoutTheirFolderAreDisabledAndTheCheckedOneHasTheFocus) {
  WindowsSandbox box("folders");
  QEnsureApplication();
  CApplication app;
  app.SetProgramFolder(CString::FromUtf8((box.dir / "bin").string() + "/"));
  struct Case {
    bool bFolders;
    int nStored;
    int nChecked;
  } cases[] = {{false, 0, 2}, {false, 1, 2}, {false, 3, 3}, {true, 0, 0}, {true, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "folders " << c.bFolders << " stored " << c.nStored);
    if (c.bFolders) {
      fs::create_directories(app.GetTutorialsFolder().ToUtf8());
      fs::create_directories(app.GetExampleDocumentsFolder().ToUtf8());
    }
    CWelcomeToQuorlandsDlg dlg(c.nStored, TRUE);
    ASSERT_TRUE(dlg.Create(IDD_WELCOME));
    Show(dlg);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(dlg.GetDlgItem(static_cast<int>(kRadios[i]))->IsWindowEnabled(), c.bFolders ? TRUE : FALSE) << i;
      EXPECT_EQ(dlg.GetDlgItem(static_cast<int>(kPictures[i]))->IsWindowEnabled(), c.bFolders ? TRUE : FALSE) << i;
    }
    EXPECT_EQ(CheckedChoice(dlg), c.nChecked);
    ASSERT_NE(CWnd::GetFocus(), nullptr);
    EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), static_cast<int>(kRadios[c.nChecked]));
    EXPECT_EQ(CString(u"Welcome to Quorlands v4.1..."), [&] {
      CString t;
      dlg.GetWindowText(t);
      return t;
    }());
    dlg.DestroyWindow();
  }
}

// Arrows choose among the choices that can be taken; a click on a picture chooses, a double click
// on a picture or a radio button confirms as OK with that choice.
ISOLATED_TEST(WelcomeDialog, ArrowsChooseAndDoubleClicksConfirm) {
  WindowsSandbox box("keys");
  QEnsureApplication();
  CApplication app;
  app.SetProgramFolder(CString::FromUtf8((box.dir / "bin").string() + "/"));
  {
    CWelcomeToQuorlandsDlg dlg(2, TRUE);
    ASSERT_TRUE(dlg.Create(IDD_WELCOME));
    Show(dlg);
    SendKey(CWnd::GetFocus(), VK_DOWN);
    EXPECT_EQ(CheckedChoice(dlg), 3);
    SendKey(CWnd::GetFocus(), VK_DOWN);  // round the group, past the disabled ones
    EXPECT_EQ(CheckedChoice(dlg), 2);
    SendKey(CWnd::GetFocus(), VK_UP);
    EXPECT_EQ(CheckedChoice(dlg), 3);
    EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), static_cast<int>(IDC_WELCOME_ANY));
    // A click on the empty document's picture chooses it and gives its radio button the focus.
    dlg.GetDlgItem(IDC_WELCOME_NOTHING_PICTURE)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(CheckedChoice(dlg), 2);
    EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), static_cast<int>(IDC_WELCOME_NOTHING));
    // The picture of a missing tutorial chooses nothing.
    dlg.GetDlgItem(IDC_WELCOME_TUTORIAL_PICTURE)->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(IsWindow(dlg.m_hWnd));
    EXPECT_EQ(CheckedChoice(dlg), 2);
    dlg.GetDlgItem(IDC_WELCOME_ANY_PICTURE)->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_FALSE(IsWindow(dlg.m_hWnd));  // confirmed: the modeless dialog ends
    EXPECT_EQ(dlg.m_nMode, 3);
  }
  {
    CWelcomeToQuorlandsDlg dlg(3, TRUE);
    ASSERT_TRUE(dlg.Create(IDD_WELCOME));
    Show(dlg);
    dlg.CheckDlgButton(IDC_WELCOME_SHOW, BST_UNCHECKED);
    dlg.GetDlgItem(IDC_WELCOME_NOTHING)->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_FALSE(IsWindow(dlg.m_hWnd));
    EXPECT_EQ(dlg.m_nMode, 2);
    EXPECT_FALSE(dlg.m_bShow);
  }
}

// "ShowDialog" lives in the welcome section of the application's own key, once.
ISOLATED_TEST(WelcomeDialog, ShowDialogIsWrittenUnderTheApplicationKey) {
  WindowsSandbox box("key");
  CApplication app;
  auto read = [](const WCHAR* key) {
    HKEY h = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return -1;
    DWORD type = 0, value = 0, cb = sizeof value;
    const LONG r = RegQueryValueEx(h, u"ShowDialog", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &cb);
    RegCloseKey(h);
    return r == ERROR_SUCCESS && type == REG_DWORD ? static_cast<int>(value) : -1;
  };
  for (BOOL bShow : {FALSE, TRUE}) {
    app.SetShowWelcomeDialog(bShow);
    EXPECT_EQ(read(u"Software\\Arvelo Quint\\Quorlands v4.1\\Dialogs\\Welcome\\Quorlands v4.1"), bShow);
    EXPECT_EQ(read(u"Software\\Arvelo Quint\\Quorlands v4.1\\Software\\Arvelo Quint\\Quorlands v4.1\\Dialogs\\Welcome\\Quorlands v4.1"), -1);
  }
}

// The about box: the version as its title, "Close" and the page button shown; the page button
// switches pages and its text; every key goes to the window itself, and Esc or Enter (from any
// control) closes it, as "Close" does. The splash hides both buttons and keys do not close it.
ISOLATED_TEST(AboutBox, PagesButtonsAndKeys) {
  WindowsSandbox box("about");
  QEnsureApplication();
  CApplication app;
  struct Case {
    const char* name;
    UINT vk;  // 0: "Close" clicked
    bool bOnButton;
  } cases[] = {{"escape", VK_ESCAPE, false}, {"enter", VK_RETURN, false}, {"escape on the page button", VK_ESCAPE, true},
               {"close", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSplashAbout about(CSplashAbout::kAbout, nullptr);
    ASSERT_TRUE(about.Create(IDD_SPLASH_ABOUT));
    Show(about);
    CString title;
    about.GetWindowText(title);
    EXPECT_EQ(title, CString(u"Quorlands v4.1"));
    CWnd* pPage = about.GetDlgItem(IDC_SPLASH_PAGE);
    ASSERT_NE(pPage, nullptr);
    EXPECT_TRUE(pPage->IsWindowVisible());
    EXPECT_TRUE(about.GetDlgItem(IDOK)->IsWindowVisible());
    about.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SPLASH_PAGE, BN_CLICKED), reinterpret_cast<LPARAM>(pPage->m_hWnd));
    EXPECT_EQ(about.m_nPage, 2);
    CString text;
    pPage->GetWindowText(text);
    EXPECT_EQ(text, CString(u"Product Information"));
    if (c.vk != 0) {
      SendKey(c.bOnButton ? pPage : static_cast<CWnd*>(&about), c.vk);
      EXPECT_EQ(about.m_nPage, 2);  // the button never saw the key
    } else {
      about.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    EXPECT_FALSE(IsWindow(about.m_hWnd));
  }
  CSplashAbout splash(CSplashAbout::kSplash, nullptr);
  ASSERT_TRUE(splash.CreateSplash());
  Show(splash);
  EXPECT_FALSE(splash.GetDlgItem(IDOK)->IsWindowVisible());
  EXPECT_FALSE(splash.GetDlgItem(IDC_SPLASH_PAGE)->IsWindowVisible());
  SendKey(&splash, VK_ESCAPE);
  EXPECT_TRUE(IsWindow(splash.m_hWnd));
  splash.DestroyWindow();
}

// F5 in the about box hands the desktop's opener the trace log's path and nothing else, and the box
// stays; in the splash F5 does nothing.
ISOLATED_TEST(AboutBox, F5OpensOnlyTheTraceLog) {
  WindowsSandbox box("f5");
  setenv("TMPDIR", box.dir.c_str(), 1);
  QEnsureApplication();
  CApplication app;
  std::ofstream(GetSpyLogPath().ToUtf8()).flush();
  std::vector<std::string> opened;
  SetFileOpenerForTesting([&](LPCTSTR path) {
    opened.push_back(CString(path).ToUtf8());
    return TRUE;
  });
  CSplashAbout about(CSplashAbout::kAbout, nullptr);
  ASSERT_TRUE(about.Create(IDD_SPLASH_ABOUT));
  Show(about);
  SendKey(&about, VK_F5);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(fs::equivalent(opened[0], GetSpyLogPath().ToUtf8()));
  EXPECT_TRUE(IsWindow(about.m_hWnd));
  about.DestroyWindow();
  opened.clear();
  CSplashAbout splash(CSplashAbout::kSplash, nullptr);
  ASSERT_TRUE(splash.CreateSplash());
  Show(splash);
  SendKey(&splash, VK_F5);
  EXPECT_TRUE(opened.empty());
  splash.DestroyWindow();
  SetFileOpenerForTesting(nullptr);
}
