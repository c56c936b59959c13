// The page dialogs: what they accept and refuse, and what "Pages information" hands back.
#include "AppGui.h"
#include "Controls.h"
#include "DocPagesInfo.h"
#include "MessageBoxes.h"
#include "PageDialogs.h"
#include "doc_fixture.h"
#include "resource.h"

using namespace doc_test;

namespace {
std::vector<CString> g_texts;
// Stands in for the real message box, which would block the test, and answers as if OK had been
// pressed.
int RecordBox(const CString& text, UINT, UINT) {
  g_texts.push_back(text);
  return IDOK;
}
// Installs the recorder for one scope and puts the previous hook back afterwards, even when an
// ASSERT leaves the test early. Clearing the list keeps messages of earlier tests out of the
// counts.
struct BoxRecorder {
  BoxRecorder() : m_previous(SetMessageBoxHook(RecordBox)) { g_texts.clear(); }
  ~BoxRecorder() { SetMessageBoxHook(m_previous); }
  PFN_MESSAGE_BOX m_previous;
};
// std::stoi throws on text that does not start with a number, so an empty field fails the test
// instead of reading as 0.
int IntOf(CDialog& dlg, int id) {
  CString s;
  dlg.GetDlgItemText(id, s);
  return std::stoi(s.ToUtf8());
}
}  // namespace

// 1..3 is well formed but would leave no page, so it has a message of its own. 2..3 keeps page 1
// and is accepted, as is the single page 1..1.
TEST(PageDialogs, DeletePagesRangeTable) {
  struct Case {
    int first, last;
    UINT refusal;
  };
  // Three pages.
  for (const Case c : {Case{1, 3, IDS_ONE_PAGE_AT_LEAST}, Case{2, 4, IDS_PAGE_NUMBERS_INVALID},
                       Case{0, 1, IDS_PAGE_NUMBERS_INVALID}, Case{3, 2, IDS_PAGE_NUMBERS_INVALID},
                       Case{2, 3, 0}, Case{1, 1, 0}})
    EXPECT_EQ(CDeletePageDlg::CheckRange(c.first, c.last, 3), c.refusal) << c.first << ".." << c.last;
}

TEST(PageDialogs, DeletePagesKeepsTheUserInTheDialogUntilTheRangeIsValid) {
  QEnsureApplication();
  BoxRecorder boxes;
  // The dialog is made modeless, so the test can press OK by calling OnOK and see from m_hWnd
  // whether it closed.
  CDeletePageDlg dlg(2, 3, nullptr);
  ASSERT_TRUE(dlg.Create(IDD_DELETE_PAGES, nullptr));
  EXPECT_EQ(IntOf(dlg, IDC_PAGE_FROM), 2);
  dlg.SetDlgItemText(IDC_PAGE_FROM, u"1");
  dlg.SetDlgItemText(IDC_PAGE_TO, u"3");
  dlg.OnOK();
  ASSERT_NE(dlg.m_hWnd, nullptr);  // still open
  ASSERT_EQ(g_texts.size(), 1u);
  EXPECT_EQ(g_texts[0], CString(u"A document must have at least one page"));
  // A refusal puts both fields back to the current page, 2, which is why only the upper field is
  // set before the second try.
  EXPECT_EQ(IntOf(dlg, IDC_PAGE_FROM), 2);
  EXPECT_EQ(IntOf(dlg, IDC_PAGE_TO), 2);
  dlg.SetDlgItemText(IDC_PAGE_TO, u"3");
  dlg.OnOK();
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.m_nFirst, 2);
  EXPECT_EQ(dlg.m_nLast, 3);
}

TEST(PageDialogs, GoToPageRefusesPagesOutsideTheDocument) {
  QEnsureApplication();
  BoxRecorder boxes;
  // The nearest values outside 1..5 on either side; the accepted value further down is the upper
  // bound itself.
  for (const char16_t* bad : {u"0", u"6"}) {
    CGotoPageDlg dlg(2, 5, nullptr);
    ASSERT_TRUE(dlg.Create(IDD_GOTO_PAGE, nullptr));
    CString range;
    dlg.GetDlgItemText(IDC_GOTO_RANGE, range);
    EXPECT_EQ(range, CString(u"Please, enter a value between 1 and 5"));
    dlg.SetDlgItemText(IDC_GOTO_PAGE, bad);
    dlg.OnOK();
    EXPECT_NE(dlg.m_hWnd, nullptr);
    EXPECT_EQ(IntOf(dlg, IDC_GOTO_PAGE), 2);
    dlg.SetDlgItemText(IDC_GOTO_PAGE, u"5");
    dlg.OnOK();
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_nPage, 5);
  }
  // One message for each bad value, and none for the accepted 5.
  EXPECT_EQ(g_texts.size(), 2u);
}

TEST(PageDialogs, InsertPageOffersBeforeAndAfterWithTheirPictures) {
  QEnsureApplication();
  CInsertPageDlg dlg(4, nullptr);
  ASSERT_TRUE(dlg.Create(IDD_INSERT_PAGE, nullptr));
  CString before, after;
  dlg.GetDlgItemText(IDC_PAGE_BEFORE, before);
  dlg.GetDlgItemText(IDC_PAGE_AFTER, after);
  EXPECT_EQ(before, CString(u"before page 4"));
  EXPECT_EQ(after, CString(u"after page 4"));
  // The dialog opens on "after", so choosing "before" below proves that OK reads the buttons and
  // does not return the initial choice.
  EXPECT_EQ(dlg.GetCheckedRadioButton(IDC_PAGE_BEFORE, IDC_PAGE_AFTER), IDC_PAGE_AFTER);
  EXPECT_NE(dlg.GetDlgItem(IDC_PICTURE_BEFORE), nullptr);
  EXPECT_NE(dlg.GetDlgItem(IDC_PICTURE_AFTER), nullptr);
  dlg.CheckRadioButton(IDC_PAGE_BEFORE, IDC_PAGE_AFTER, IDC_PAGE_BEFORE);
  dlg.OnOK();
  EXPECT_EQ(dlg.m_nChoice, 0);
}

TEST_F(DocumentTest, PagesInformationEditsACopyUntilOk) {
  QEnsureApplication();
  // Two entries whose names sort the other way round: the list keeps the bank order.
  CKXMatrix16* second = nullptr;
  AddSource(4, 4, 0, u"Zeta");
  second = AddSource(4, 4, 0, u"Alpha");
  m_doc->m_nPageCount = 12;
  m_doc->GetPagesInfo(TRUE);
  // Cleared after the setup, so the last check sees only what the dialog does.
  m_doc->SetModifiedFlag(FALSE);
  // The cancelled round must come first: it expects the old name to survive, and the second round
  // stores the new one in the same document.
  for (int round = 0; round < 2; ++round) {
    const bool bOk = round == 1;
    CDocPagesInfoDlg dlg(m_doc.get(), nullptr, nullptr);
    ASSERT_TRUE(dlg.Create(IDD_PAGES_INFO, nullptr));
    auto* pages = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_PAGE_LIST));
    auto* studiables = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_PAGE_STUDIABLE));
    ASSERT_EQ(pages->GetCount(), 12);
    CString text;
    pages->GetLBText(11, text);
    EXPECT_EQ(text, CString(u"12"));
    ASSERT_EQ(studiables->GetCount(), 2);
    studiables->GetLBText(0, text);
    EXPECT_EQ(text, CString(u"1 : Zeta"));
    // The fifth page: a name and the second studiable.
    pages->SetCurSel(4);
    // Selecting an entry from code sends no change notification, so the handler is called by hand,
    // as it is for the studiable.
    dlg.OnPageChanged();
    CString name;
    dlg.GetDlgItemText(IDC_PAGE_NAME, name);
    EXPECT_EQ(name, CString(u"Page 5"));
    dlg.SetDlgItemText(IDC_PAGE_NAME, u"Summary");
    dlg.OnNameChanged();
    studiables->SetCurSel(1);
    dlg.OnStudiableChanged();
    if (bOk)
      dlg.OnOK();
    else
      dlg.OnCancel();
    CDocPagesInfo* info = m_doc->GetPagesInfo(FALSE);
    EXPECT_EQ(info->GetPageName(5), CString(bOk ? u"Summary" : u"Page 5"));
    // After Cancel page 5 still has no studiable; after OK it has the one at list position 1.
    EXPECT_EQ(info->GetPageStudiable(5, m_doc.get()), bOk ? second : nullptr);
  }
  EXPECT_FALSE(m_doc->IsModified());  // OK does not mark the document modified
}
