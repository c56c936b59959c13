// The password dialog on its own: lower-case typing, the OK rules of each mode, the short and grown
// heights, the help topic of each purpose, and no typed text left behind.
#include <QImage>
#include <QWidget>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DialogServices.h"
#include "DialogTestKit.h"
#include "PasswordDlg.h"
#include "SpyLog.h"
#include "TextHelpers.h"
#include "resource.h"
#include "view_fixture.h"

using namespace view_test;

namespace {

// RecordTopic is installed as a plain function, which cannot capture a local, so the topic travels
// through this global. 0 means that no topic has arrived.
UINT g_nTopic = 0;
void RecordTopic(UINT nId) { g_nTopic = nId; }

// The window's height with its caption and frames, as the dialog sets it.
int WindowHeight(CDialog* dlg) {
  CRect r;
  dlg->GetClientRect(&r);
  return r.Height() + CPasswordDlg::CaptionAndFrames();
}

// GetWindowRect answers in screen coordinates, so the rectangle is converted before its bottom is
// read. The result counts from the top of the client area, while WindowHeight also includes the
// caption and frames. The control must exist, as the pointer is used unchecked.
int ClientBottom(CDialog* dlg, UINT nID) {
  CRect r;
  dlg->GetDlgItem(nID)->GetWindowRect(&r);
  dlg->ScreenToClient(&r);
  return r.bottom;
}

BOOL Enabled(CDialog* dlg, UINT nID) { return dlg->GetDlgItem(nID)->IsWindowEnabled(); }

class PasswordDialogTest : public PageViewTest {
 protected:
  std::string Png(const std::string& name) { return PngPath(name).string(); }
};

TEST_F(PasswordDialogTest, TypedLettersArriveInLowerCaseAndOkFollowsTheMode) {
  struct Row {
    const char* what;
    int purpose;
    BOOL newOnly;
    // An empty string means that the field is left untouched. The confirmation is typed only when
    // fresh is not empty.
    const char16_t *typed, *fresh, *confirmation;
    BOOL okEnabled;
  } rows[] = {
      {"a password enables OK", CPasswordDlg::PURPOSE_LOCK, FALSE, u"AbC", u"", u"", TRUE},
      {"nothing typed", CPasswordDlg::PURPOSE_USER_MODE, FALSE, u"", u"", u"", FALSE},
      {"change mode: equal new passwords", CPasswordDlg::PURPOSE_CALIBRATION, TRUE, u"", u"NeW", u"new", TRUE},
      {"change mode: different ones", CPasswordDlg::PURPOSE_CALIBRATION, TRUE, u"", u"new", u"neu", FALSE},
      {"change mode: empty ones", CPasswordDlg::PURPOSE_LOCK, TRUE, u"", u"", u"", FALSE},
  };
  // In the third row "NeW" and "new" differ as typed and match only once both are in lower case,
  // so that row covers the comparison as well as the folding.
  for (const Row& row : rows) {
    CPasswordDlg dlg(nullptr, row.purpose);
    dlg.m_bShowChangeButton = TRUE;
    dlg.m_bNewPasswordOnly = row.newOnly;
    // Set while the dialog is still open, because the button cannot be asked after RunScripted has
    // returned. The lambdas hold references, so these locals must outlive the run.
    BOOL ok = FALSE;
    CString fields[3];
    CDialogScript script;
    if (*row.typed) script.Type(IDC_PASSWORD_TYPED, row.typed);
    if (*row.fresh) script.Type(IDC_PASSWORD_NEW, row.fresh).Type(IDC_PASSWORD_CONFIRM, row.confirmation);
    script.Do([&](CDialog* d) {
      ok = Enabled(d, IDOK);
      d->GetDlgItemText(IDC_PASSWORD_TYPED, fields[0]);
    });
    // A WM_COMMAND sent straight to the dialog does not pass through the button, so a disabled OK
    // would not hold it back. The step therefore chooses by the state read just before, and either
    // way the dialog gets a command to close.
    script.Do([&](CDialog* d) {
      if (ok) d->SendMessage(WM_COMMAND, IDOK, 0);
      else d->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    const INT_PTR result = RunScripted(dlg, script);
    EXPECT_EQ(ok, row.okEnabled) << row.what;
    EXPECT_EQ(result, row.okEnabled ? IDOK : IDCANCEL) << row.what;
    if (result == IDOK) {
      // Typed "AbC" must come back as "abc". In change mode nothing is typed here, so an empty
      // string is expected.
      EXPECT_EQ(dlg.m_strPassword, CString(row.typed).MakeLower()) << row.what;
      EXPECT_EQ(dlg.m_strNewPassword, CString(row.fresh).MakeLower()) << row.what;
      EXPECT_EQ(dlg.m_bNewPasswordEntered, row.newOnly) << row.what;
    }
  }
}

TEST_F(PasswordDialogTest, ShortAndGrownHeightsAndPictures) {
  for (int purpose : {CPasswordDlg::PURPOSE_CALIBRATION, CPasswordDlg::PURPOSE_LOCK, CPasswordDlg::PURPOSE_USER_MODE}) {
    CPasswordDlg dlg(nullptr, purpose);
    dlg.m_bShowChangeButton = TRUE;
    dlg.m_strPrompt = u"Please enter the calibration password:";
    int shortHeight = 0, grownHeight = 0, okBottom = 0, confirmBottom = 0;
    // Both start as TRUE so that the checks below fail if the step after the Change click never
    // runs.
    BOOL okAfterChange = TRUE, typedAfterChange = TRUE;
    std::vector<std::string> problems;
    const std::string name = "password_" + std::to_string(purpose);
    // The order matters: the short form is measured and grabbed first, since the click on Change
    // grows the dialog and the later step measures that state.
    RunScripted(dlg, CDialogScript()
                         .Do([&](CDialog* d) {
                           shortHeight = WindowHeight(d);
                           okBottom = ClientBottom(d, IDOK);
                           problems = DialogLooksProblems(d);
                         })
                         .Grab(Png(name + "_short"))
                         .Click(IDC_PASSWORD_CHANGE)
                         .Do([&](CDialog* d) {
                           grownHeight = WindowHeight(d);
                           confirmBottom = ClientBottom(d, IDC_PASSWORD_CONFIRM_LABEL);
                           okAfterChange = Enabled(d, IDOK);
                           typedAfterChange = Enabled(d, IDC_PASSWORD_TYPED);
                           // Appended rather than assigned, so that findings from the short form
                           // are kept.
                           for (const std::string& p : DialogLooksProblems(d)) problems.push_back(p);
                         })
                         .Grab(Png(name + "_grown"))
                         .Click(IDCANCEL));
    // The left side is a window height and the right side a client coordinate, so the 40 covers
    // caption, frames and the gap below the lowest control. A bottom of 150 would need a height of
    // 190.
    EXPECT_EQ(shortHeight, okBottom + 40) << purpose;
    EXPECT_EQ(grownHeight, confirmBottom + 40) << purpose;
    EXPECT_FALSE(okAfterChange);
    EXPECT_FALSE(typedAfterChange);
    EXPECT_EQ(problems, std::vector<std::string>{}) << purpose;
  }
}

TEST_F(PasswordDialogTest, EachPurposeOpensItsHelpTopic) {
  // The earlier handler is kept for the end of the test. The checks in between are EXPECTs, which
  // carry on after a failure, so the restoring call is still reached; an ASSERT would return
  // before it.
  const PFN_SHOW_HELP_TOPIC previous = SetHelpTopicHandler(&RecordTopic);
  const struct {
    int purpose;
    UINT topic;
  } rows[] = {{CPasswordDlg::PURPOSE_CALIBRATION, 100508},
              {CPasswordDlg::PURPOSE_LOCK, 100509},
              {CPasswordDlg::PURPOSE_USER_MODE, 100507}};
  for (const auto& row : rows) {
    for (bool key : {false, true}) {
      // Cleared for each run, or the topic of the button run would let a silent F1 run pass.
      g_nTopic = 0;
      CPasswordDlg dlg(nullptr, row.purpose);
      RunScripted(dlg, CDialogScript()
                           .Do([&](CDialog* d) {
                             if (key) d->SendMessage(WM_HELP, 0, 0);
                             else d->SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, BN_CLICKED), 0);
                           })
                           .Click(IDCANCEL));
      EXPECT_EQ(g_nTopic, row.topic) << row.purpose << (key ? " F1" : " button");
    }
  }
  SetHelpTopicHandler(previous);
}

// Locked by an earlier build with upper-case letters: lower-case typing unlocks; and the trace log
// never holds what was typed.
TEST_F(PasswordDialogTest, UpperCaseDocumentPasswordUnlocksAndNothingTypedIsLogged) {
  m_doc->m_strPassword = u"XyLoK9";
  m_doc->m_bLocked = TRUE;
  CMessageBoxRecorder boxes;
  CDialogScriptRunner runner;
  // Queued before the command, because SendMessage does not return until the command has been
  // handled.
  runner.Then(CDialogScript().Type(IDC_PASSWORD_TYPED, u"xylok9").Click(IDOK));
  m_frame->SendMessage(WM_COMMAND, ID_ALLOW_EDITING, 0);
  EXPECT_FALSE(m_doc->m_bLocked);
  EXPECT_TRUE(boxes.m_boxes.empty());
  // The document is unlocked by now, so the same command locks it this time, with the new
  // password.
  runner.Then(CDialogScript().Click(IDC_PASSWORD_CHANGE).Type(IDC_PASSWORD_NEW, u"Zq7Secret")
                  .Type(IDC_PASSWORD_CONFIRM, u"Zq7Secret").Click(IDOK));
  m_frame->SendMessage(WM_COMMAND, ID_ALLOW_EDITING, 0);
  EXPECT_TRUE(m_doc->m_bLocked);
  EXPECT_EQ(m_doc->m_strPassword, CString(u"zq7secret"));
  std::ifstream log(GetSpyLogPath().ToUtf8(), std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  // The search is case-sensitive, so each password is looked for both in capitals and in lower
  // case.
  for (const char* secret : {"xylok9", "XyLoK9", "zq7secret", "Zq7Secret"})
    EXPECT_EQ(text.str().find(secret), std::string::npos) << secret;
}

}  // namespace
