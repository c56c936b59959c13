// The status bar's lock and user-mode icons follow the lock command and the user-mode switch at once,
// before any idle time.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXStatusBar.h"
#include "Controls.h"
#include "program_child.h"
#include "resource.h"

namespace mode_icon_programs_test {

// Both icon handles are taken before anything changes, then compared straight after the commands.
// SendMessage returns once a command is handled and nothing here pumps messages afterwards, so an
// icon left to the next idle time would still equal its old handle and print 0.
void LockAndSwitch(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXStatusBar& bar = frame->GetStatusBar();
  const HICON lock = bar.GetLockStatic()->GetIcon(), mode = bar.GetUserModeStatic()->GetIcon();
  {
    CDialogScriptRunner runner;
    // The script is queued before the command goes out, because SendMessage does not return until
    // the dialog it opened has closed.
    runner.Then(CDialogScript().Type(IDC_PASSWORD_NEW, u"Key").Type(IDC_PASSWORD_CONFIRM, u"Key").Click(IDOK));
    frame->SendMessage(WM_COMMAND, ID_ALLOW_EDITING, 0);
  }
  const HICON locked = bar.GetLockStatic()->GetIcon();
  {
    CMessageBoxRecorder boxes;
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Type(IDC_PASSWORD_TYPED, u"Mode").Click(IDOK));
    frame->SendMessage(WM_COMMAND, ID_SWITCH_USER_MODE, 0);
  }
  std::fprintf(stderr, "locked=%d lock icon changed=%d mode=%d mode icon changed=%d\n", app.GetActiveDocument()->m_bLocked,
               locked != lock, app.m_nUserMode, bar.GetUserModeStatic()->GetIcon() != mode);
}

}  // namespace mode_icon_programs_test

TEST(ModeIconPrograms, LockAndUserModeIconsFollowAtOnce) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-mode-icons-", "lock");
  // RunProgram runs in the child process, so the result can come back only as exit code and stderr
  // text.
  EXPECT_EXIT(program_child::RunProgram(registry, mode_icon_programs_test::LockAndSwitch), testing::ExitedWithCode(0),
              "locked=1 lock icon changed=1 mode=2 mode icon changed=1\n");
  std::filesystem::remove_all(registry);
}
