// Commands on the whole document: the lock password, the user-mode switch with its hashed password,
// and pages appended, inserted, removed and reached, with their frames and page records.
#include <string>
#include <vector>

#include "DialogTestKit.h"
#include "DocPagesInfo.h"
#include "PasswordHash.h"
#include "ProfileAccess.h"
#include "TextHelpers.h"
#include "resource.h"
#include "view_fixture.h"

using namespace view_test;

namespace {

// Texts fit their controls in the dialog font; no two controls overlap.
void Fits(CDialog* dlg) { EXPECT_EQ(DialogLooksProblems(dlg), std::vector<std::string>{}); }

// The fixture drives the document as the menus do, with commands sent to the frame window, and
// then reads the document's state directly. Its list helpers all walk the reserves from head to
// tail, so their results can be compared position by position.
class DocumentCommandsTest : public PageViewTest {
 protected:
  // SendMessage returns only when the handler has finished, modal dialogs included. A test must
  // therefore queue its dialog script before calling this, and may check the results right after.
  void Command(UINT nID) { m_frame->SendMessage(WM_COMMAND, nID, 0); }
  std::string Png(const char* name) { return PngPath(name).string(); }
  static BOOL Visible(CDialog* dlg, UINT nID) { return dlg->GetDlgItem(nID)->IsWindowVisible(); }
  static BOOL Enabled(CDialog* dlg, UINT nID) { return dlg->GetDlgItem(nID)->IsWindowEnabled(); }
  static CString Text(CDialog* dlg, UINT nID) {
    CString s;
    dlg->GetDlgItemText(nID, s);
    return s;
  }
  // Where each frame's top lies, counted in pages (the frames start 100 pixels below a page top).
  std::vector<int> Tops() const {
    std::vector<int> tops;
    const int h = m_doc->m_nPageHeight;
    for (POSITION pos = m_doc->m_Reserves.GetHeadPosition(); pos;) {
      // With a page height of 1000, a frame on the second page has top 1100; less 100 that is
      // 1000, which gives 1. A frame at any other height gives -1, so a shift by the wrong
      // distance cannot pass as a page number.
      const int top = m_doc->m_Reserves.GetNext(pos)->m_rect.top - 100;
      tops.push_back(top % h == 0 ? top / h : -1);
    }
    return tops;
  }
  // The page number stored in a frame is separate from its rectangle, so the tests compare both: a
  // command could move a frame and leave its number behind.
  std::vector<int> Pages() const {
    std::vector<int> pages;
    for (POSITION pos = m_doc->m_Reserves.GetHeadPosition(); pos;) pages.push_back(m_doc->m_Reserves.GetNext(pos)->m_nPage);
    return pages;
  }
  // Page records are numbered from 1. The loop runs to the records' own count and not to the
  // document's page count, so a surplus or lost record shows as a different length.
  std::vector<CString> Records() const {
    std::vector<CString> names;
    for (int i = 1; i <= m_doc->m_pPagesInfo->GetCount(); ++i) names.push_back(m_doc->m_pPagesInfo->GetPageInfo(i)->GetName());
    return names;
  }
  // One frame at the top of each page, and a record per page named after the frame's letter.
  void OneFramePerPage(int nPages) {
    // The count is set before the extent is recalculated and the records are created, since the
    // loop below asks for a record for each page up to nPages without adding one itself.
    m_doc->m_nPageCount = nPages;
    m_doc->RecalcPageExtent(nullptr);
    // The pointer is overwritten without a delete, so a test that calls this more than once must
    // free the old records first.
    m_doc->m_pPagesInfo = new CDocPagesInfo(m_doc.get());
    const int h = m_doc->m_nPageHeight;
    for (int p = 1; p <= nPages; ++p) {
      CPlainFrame* f = AddFrame(CRect(50, (p - 1) * h + 100, 300, (p - 1) * h + 300));
      f->m_nPage = p;
      // Page 1 gets "A", page 3 gets "C". The letters let a test tell a record that moved from one
      // that was newly made.
      m_doc->m_pPagesInfo->GetPageInfo(p)->SetName(CString(static_cast<WCHAR>(u'A' + p - 1)));
    }
    // Cleared last, so that a modified flag seen later comes from the command under test and not
    // from this setup.
    m_doc->SetModifiedFlag(FALSE);
  }
};

// The rows share one document and run as a chain: the first sets the password, the second fails to
// unlock, the third unlocks, the fourth starts unlocked with a password already stored. Moving or
// dropping a row changes what the next one meets.
TEST_F(DocumentCommandsTest, LockTable) {
  struct Row {
    const char* what;
    CDialogScript script;
    BOOL locked;
    // Typed as "Sesame" but expected as "sesame": the document keeps the password in lower case.
    CString password;
    // A running total and not a count for the row, because one recorder serves the whole table.
    size_t boxes;
  };
  // With no password stored yet there is nothing to check an old one against, so the field for it
  // must be disabled while both new-password fields show.
  auto opensForNewPasswordOnly = [](CDialog* dlg) {
    EXPECT_FALSE(Enabled(dlg, IDC_PASSWORD_TYPED));
    EXPECT_TRUE(Visible(dlg, IDC_PASSWORD_NEW));
    EXPECT_TRUE(Visible(dlg, IDC_PASSWORD_CONFIRM));
    EXPECT_EQ(Text(dlg, IDC_PASSWORD_PROMPT), CString(u"Please enter a password to lock the document :"));
  };
  auto unlockPrompt = [](CDialog* dlg) {
    EXPECT_FALSE(Visible(dlg, IDC_PASSWORD_CHANGE));
    // the new-password area lies below the shortened window
    CRect client, fresh;
    dlg->GetClientRect(&client);
    dlg->GetDlgItem(IDC_PASSWORD_NEW)->GetWindowRect(&fresh);
    // GetWindowRect answers in screen coordinates and GetClientRect in client ones, so the
    // control's rectangle is converted before the two are compared.
    dlg->ScreenToClient(&fresh);
    EXPECT_GE(fresh.top, client.bottom);
    EXPECT_EQ(Text(dlg, IDC_PASSWORD_PROMPT), CString(u"Please enter the password to unlock the document :"));
  };
  Row rows[] = {
      {"a first lock asks a new password",
       CDialogScript().Do(opensForNewPasswordOnly).Do(Fits).Grab(Png("password_new")).Type(IDC_PASSWORD_NEW, u"Sesame")
           .Type(IDC_PASSWORD_CONFIRM, u"Sesame").Click(IDOK),
       TRUE, u"sesame", 0},
      {"a wrong password keeps the lock",
       CDialogScript().Do(unlockPrompt).Grab(Png("password_unlock")).Type(IDC_PASSWORD_TYPED, u"sesam").Click(IDOK),
       TRUE, u"sesame", 1},
      {"the exact password unlocks", CDialogScript().Type(IDC_PASSWORD_TYPED, u"Sesame").Click(IDOK), FALSE, u"sesame", 1},
      {"cancel changes nothing", CDialogScript().Type(IDC_PASSWORD_TYPED, u"Sesame").Click(IDCANCEL), FALSE, u"sesame", 1},
      {"the change button sets a new one without the old",
       CDialogScript()
           .Do([](CDialog* dlg) { EXPECT_TRUE(Visible(dlg, IDC_PASSWORD_CHANGE)); })
           .Click(IDC_PASSWORD_CHANGE)
           .Do(Fits)
           .Grab(Png("password_change"))
           .Type(IDC_PASSWORD_NEW, u"Other")
           .Type(IDC_PASSWORD_CONFIRM, u"Other")
           .Click(IDOK),
       TRUE, u"other", 1},
  };
  CMessageBoxRecorder boxes;
  for (Row& row : rows) {
    // A fresh runner for each row keeps a script and its count of open dialogs from carrying over
    // to the next row.
    CDialogScriptRunner runner;
    runner.Then(row.script);
    Command(ID_ALLOW_EDITING);
    EXPECT_EQ(m_doc->m_bLocked, row.locked) << row.what;
    EXPECT_EQ(m_doc->m_strPassword, row.password) << row.what;
    EXPECT_EQ(boxes.m_boxes.size(), row.boxes) << row.what;
    EXPECT_EQ(runner.m_nLeftOpen, 0) << row.what;
  }
  // The wrong password of the second row raises the single box of the run; later rows leave the
  // total at 1.
  EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"Incorrect password!"));
}

// The profile value passes from row to row: the first clears it and stores a hash, the next two
// use that hash, the fourth replaces it with a scrambled value, and the fifth uses the hash which
// the fourth switch left.
TEST_F(DocumentCommandsTest, UserModeSwitchKeepsAHashOfItsPassword) {
  const WCHAR* section = u"Group\\User";
  const WCHAR* entry = u"pUserString";
  struct Row {
    const char* what;
    int mode;
    BOOL screen;
    // A lone "=" leaves the profile as the previous row left it; any other text is written before
    // the command.
    CString stored;  // "" none, else what the profile holds before
    CString typed;
    int newMode;
    CString prompt, message;
  } rows[] = {
      {"the first switch stores the password", 1, FALSE, u"", u"Key1", 2,
       u"Please, enter the password allowing to switch between the Normal and the Production mode:",
       u"The application is now in the Production mode. It allows you to use predefined documents, but not to modify them."},
      {"back to normal with it", 2, FALSE, u"=", u"Key1", 1,
       u"Please, enter the password allowing to switch to the Normal mode:",
       u"The application is now back in the Normal mode, allowing to use all functionalities."},
      {"a wrong one changes nothing", 1, FALSE, u"=", u"key2", 1,
       u"Please, enter the password allowing to switch to the Production mode:", u"Incorrect password!"},
      {"an older scrambled value is accepted once", 1, FALSE, ScrambleText(u"Key1", 1), u"Key1", 2,
       u"Please, enter the password allowing to switch to the Production mode:",
       u"The application is now in the Production mode. It allows you to use predefined documents, but not to modify them."},
      {"screen author to production stores the base layout", 6, TRUE, u"=", u"Key1", 5,
       u"Please, enter the password allowing to switch to the Production mode:",
       u"The application is now in the Production mode. It allows you to use predefined documents, but not to modify them."},
  };
  CPlainFrame* frame = AddFrame(CRect(40, 50, 240, 150));
  for (const Row& row : rows) {
    if (row.stored.IsEmpty())
      ShellWriteProfileString(section, entry, u"");
    else if (row.stored != u"=")
      ShellWriteProfileString(section, entry, row.stored);
    m_host.m_nMode = row.mode;
    m_host.m_bScreen = row.screen;
    // Emptied for each row, so a match with the frame's rectangle can only come from this row's
    // switch. The frame itself is 200 by 100 and never equals an empty rectangle.
    frame->m_rectReference.SetRectEmpty();
    CMessageBoxRecorder boxes;
    CDialogScriptRunner runner;
    // The prompt is copied out from inside the script, because the dialog's controls can be read
    // only while it is open.
    CString prompt;
    runner.Then(CDialogScript()
                    .Do([&](CDialog* dlg) { prompt = Text(dlg, IDC_PASSWORD_PROMPT); })
                    .Type(IDC_PASSWORD_TYPED, row.typed)
                    .Click(IDOK));
    Command(ID_SWITCH_USER_MODE);
    EXPECT_EQ(m_host.m_nMode, row.newMode) << row.what;
    EXPECT_EQ(prompt, row.prompt) << row.what;
    // An assertion and not an expectation, since the next line reads the first box and needs one
    // to exist.
    ASSERT_EQ(boxes.m_boxes.size(), 1u) << row.what;
    EXPECT_EQ(boxes.m_boxes[0].strText, row.message) << row.what;
    // Never the password itself: a salted hash that only the right text matches.
    const CString kept = ShellGetProfileString(section, entry, u"");
    // This holds for the refused row too, where the earlier hash must survive, and for the
    // scrambled row, where a successful switch must have put a hash in its place.
    EXPECT_TRUE(IsPasswordHash(kept)) << row.what;
    // The rows that switch type "Key1", yet "key1" matches the hash: letter case does not count.
    EXPECT_TRUE(VerifyPasswordHash(u"key1", kept)) << row.what;
    EXPECT_FALSE(VerifyPasswordHash(u"key2", kept)) << row.what;
    // Only the switch from mode 6 to 5 copies the rectangle into the reference; the rows that end
    // in mode 1 or 2 must leave it empty.
    EXPECT_EQ(frame->m_rectReference == frame->m_rect, row.newMode == 5) << row.what;
  }
  // Mode 4 has no switch: no dialog comes.
  m_host.m_nMode = 4;
  m_host.m_bScreen = FALSE;
  // This runner has no script on purpose: it is there to record the template of a dialog, should
  // one appear.
  CDialogScriptRunner runner;
  Command(ID_SWITCH_USER_MODE);
  EXPECT_TRUE(runner.m_shownTemplates.empty());
  EXPECT_EQ(m_host.m_nMode, 4);
}

// Frames A, B and C start on pages 1 to 3. The new page becomes page 3 with the default name "Page
// 3", and C moves to page 4 with its frame and record.
TEST_F(DocumentCommandsTest, InsertingAfterPageTwoMovesWhatLiesBelowOnePageDown) {
  OneFramePerPage(3);
  ScrollTo(m_doc->m_nPageHeight);
  // The insertion is relative to the current page, so the expected lists below make sense only if
  // the scroll really reached page 2.
  ASSERT_EQ(m_view->GetCurrentPage(), 2);
  CDialogScriptRunner runner;
  runner.Then(CDialogScript().Grab(Png("insert_page")).ClickRadio(IDC_PAGE_AFTER).Click(IDOK));
  Command(ID_INSERT_PAGE);
  EXPECT_EQ(m_doc->m_nPageCount, 4);
  EXPECT_EQ(Tops(), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(Pages(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(Records(), (std::vector<CString>{u"A", u"B", u"Page 3", u"C"}));
  EXPECT_TRUE(m_doc->IsModified());
}

TEST_F(DocumentCommandsTest, RemovingPagesTakesTheirFramesAndRecords) {
  struct Row {
    const char* what;
    UINT command;
    // A zero in from marks the command that works on the current page without asking for a range.
    int from, to;  // typed in the dialog (0: no dialog)
    int answer;    // to "There are some reserves in the page."
    std::vector<int> tops, pages;
    std::vector<CString> records;
  } rows[] = {
      {"pages 2 to 3 of 5", ID_REMOVE_PAGES, 2, 3, IDOK, {0, 1, 2}, {1, 2, 3}, {u"A", u"D", u"E"}},
      {"cancelled at the question", ID_REMOVE_PAGES, 2, 3, IDCANCEL, {0, 1, 2, 3, 4}, {1, 2, 3, 4, 5},
       {u"A", u"B", u"C", u"D", u"E"}},
      {"this page (the second)", ID_REMOVE_THIS_PAGE, 0, 0, IDOK, {0, 1, 2, 3}, {1, 2, 3, 4},
       {u"A", u"C", u"D", u"E"}},
  };
  for (Row& row : rows) {
    // Each row removes pages, so the five pages are rebuilt from nothing; without this the frames
    // of the previous row would stay in the list.
    m_doc->m_Reserves.DeleteAll();
    delete m_doc->m_pPagesInfo;
    // Set to null as well as freed, because OneFramePerPage recalculates the extent before it
    // installs the new records, and the document must not hold a dangling pointer meanwhile.
    m_doc->m_pPagesInfo = nullptr;
    OneFramePerPage(5);
    // Puts the view on page 2, the page that the row without a dialog removes.
    ScrollTo(m_doc->m_nPageHeight);
    CMessageBoxRecorder boxes(row.answer);
    CDialogScriptRunner runner;
    if (row.from)
      runner.Then(CDialogScript()
                      .Grab(Png("delete_pages"))
                      .Type(IDC_PAGE_FROM, CString::FromUtf8(std::to_string(row.from)))
                      .Type(IDC_PAGE_TO, CString::FromUtf8(std::to_string(row.to)))
                      .Click(IDOK));
    Command(row.command);
    // For pages 2 to 3 of 5, the frames of pages 4 and 5 move up by two pages: tops 3 and 4 become
    // 1 and 2, while A stays at 0.
    EXPECT_EQ(Tops(), row.tops) << row.what;
    EXPECT_EQ(Pages(), row.pages) << row.what;
    EXPECT_EQ(Records(), row.records) << row.what;
    // One question for the whole range, even when two pages with a frame each are removed.
    ASSERT_EQ(boxes.m_boxes.size(), 1u) << row.what;
    EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"There are some reserves in the page.\nDo you really want to remove them ?"));
  }
}

TEST_F(DocumentCommandsTest, AppendingReachingAndTheLastPage) {
  m_doc->SetModifiedFlag(FALSE);
  Command(ID_APPEND_PAGE);
  EXPECT_EQ(m_doc->m_nPageCount, 4);
  // Appending an empty page does not count as a change to the document, unlike inserting one in
  // the test above.
  EXPECT_FALSE(m_doc->IsModified());
  const int h = m_doc->m_nPageHeight;
  // The view goes to the new page 4, whose top lies at 3 * h, and stops 50 pixels above it. Going
  // to page 2 below follows the same rule with h - 50.
  EXPECT_EQ(m_view->GetDeviceScrollPosition().y, 3 * h - 50);

  CDialogScriptRunner runner;
  runner.Then(CDialogScript().Grab(Png("goto_page")).Type(IDC_GOTO_PAGE, u"2").Click(IDOK));
  Command(ID_GOTO_PAGE);
  EXPECT_EQ(m_view->GetDeviceScrollPosition().y, h - 50);

  // A locked document and a single page keep their pages, whatever sends the command.
  m_doc->m_bLocked = TRUE;
  // The command is sent straight to the window, so the handler itself has to refuse it; a greyed
  // menu item would not stop it.
  Command(ID_APPEND_PAGE);
  EXPECT_EQ(m_doc->m_nPageCount, 4);
  m_doc->m_bLocked = FALSE;
  m_doc->m_nPageCount = 1;
  // The count was changed directly, so the extent is recalculated to agree with one page before
  // the command runs.
  m_doc->RecalcPageExtent(nullptr);
  Command(ID_REMOVE_THIS_PAGE);
  EXPECT_EQ(m_doc->m_nPageCount, 1);
}

}  // namespace
