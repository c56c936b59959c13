// "Table of results": the frame's entries shown (vanished results left out), a study's results or
// single values added with their trackers, blank lines before or after, removal, the mode change
// question, and the frame's list refilled on OK only.
#include <gtest/gtest.h>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "ResultsSpreadSheetDlg.h"
#include "ResultsTestEnv.h"
#include "StyleBarView.h"
#include "Wnd.h"
#include "resource.h"

namespace {

// Two studies are enough for the tests: number 3 with two values, and number 5 with the single
// value -8888, which the dialog shows as "*****".
class SpreadSheetDialog : public ResultsTest {
 protected:
  void SetUp() override {
    ResultsTest::SetUp();
    m_results.RegisterTitle(3, u"[3] Parameters");
    m_results.AddResult(3, u"Sa", u"µm", 1.5, u"");
    m_results.AddResult(3, u"Sq", u"µm", 2.5, u"");
    m_results.RegisterTitle(5, u"[5] Roughness");
    m_results.AddResult(5, u"Ra", u"µm", -8888, u"");
  }
  // The tests use the returned pointer without checking it, so ask for names registered in SetUp.
  CResultHolder* Holder(int owner, const char16_t* name) { return m_results.FindResultByName(owner, name); }
};

// Sets the owner and the name and leaves the style at its default. Nothing checks that such a
// result exists, which lets a test make an entry for a vanished one.
std::unique_ptr<CSpreadSheetListInfo> Info(int owner, const char16_t* name) {
  auto e = std::make_unique<CSpreadSheetListInfo>();
  e->m_nOwnerId = owner;
  e->m_strResultName = name;
  return e;
}

// The tree item whose text starts with the text.
void SelectTreeItem(CDialog* p, const char16_t* start) {
  auto* tree = static_cast<CTreeCtrl*>(p->GetDlgItem(IDC_SHEET_AVAILABLE));
  // Looks at a root, then at its children, before the next root, and the first match wins. A
  // prefix is compared, so "[3]" is enough to find "[3] Parameters". Deeper levels are not
  // searched.
  for (HTREEITEM root = tree->GetRootItem(); root; root = tree->GetNextSiblingItem(root)) {
    if (tree->GetItemText(root).Left(CString(start).GetLength()) == start) {
      tree->SelectItem(root);
      return;
    }
    for (HTREEITEM c = tree->GetChildItem(root); c; c = tree->GetNextSiblingItem(c))
      if (tree->GetItemText(c).Left(CString(start).GetLength()) == start) {
        tree->SelectItem(c);
        return;
      }
  }
  // Records the failure without throwing, so the script goes on and can still close the dialog.
  ADD_FAILURE() << "no tree item " << CString(start).ToUtf8();
}

std::vector<std::string> Entries(CDialog* p) {
  auto* list = static_cast<CListBox*>(p->GetDlgItem(IDC_SHEET_ENTRIES));
  std::vector<std::string> out;
  for (int i = 0; i < list->GetCount(); ++i) {
    CString s;
    list->GetText(i, s);
    out.push_back((list->GetSel(i) > 0 ? "*" : "") + s.ToUtf8());
  }
  return out;
}

// Leaves row n as the sole selection; a number outside the list clears it. The notification is
// sent by hand because SetSel does not send one.
void SelectEntry(CDialog* p, int n) {
  auto* list = static_cast<CListBox*>(p->GetDlgItem(IDC_SHEET_ENTRIES));
  for (int i = 0; i < list->GetCount(); ++i) list->SetSel(i, i == n);
  p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SHEET_ENTRIES, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
}

}  // namespace

TEST_F(SpreadSheetDialog, AStudysResultsReplaceTheEntriesAndOKHandsThemBack) {
  TSpreadSheetList frameList;
  // Three kinds of entry: a live result, a blank line written as "<br>" with owner 0, and a result
  // of study 9, which does not exist. The last is left out, so the dialog opens with two rows.
  frameList.push_back(Info(3, u"Sq"));
  frameList.push_back(Info(0, u"<br>"));
  frameList.push_back(Info(9, u"Gone"));
  CResultsSpreadSheetDlg dlg(&m_results);
  // The dialog works on the caller's list through this pointer, so the list must outlive it.
  dlg.m_pEntries = &frameList;
  // The id that the results' holders record as their tracker, checked with HasItem at the end.
  dlg.m_nFrameId = 20;
  std::vector<std::vector<std::string>> seen;
  CString selectText;
  std::vector<std::string> problems;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    seen.push_back(Entries(p));
    p->GetDlgItemText(IDC_SHEET_SELECT, selectText);
    problems = DialogLooksProblems(p);
    SelectTreeItem(p, u"[3]");
  });
  script.Grab(DialogPicture("results-table"));
  script.Click(IDC_SHEET_SELECT).Do([&](CDialog* p) { seen.push_back(Entries(p)); }).Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(selectText, CString(u"Select Study's Results"));
  using V = std::vector<std::string>;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (V{"Sq = 2.5 µm", "< blank line >"}));
  // The study's results replace what was there, blank line included, and the last one added is
  // selected.
  EXPECT_EQ(seen[1], (V{"Sa = 1.5 µm", "*Sq = 2.5 µm"}));
  EXPECT_EQ(dlg.m_nChosenStudy, 3);
  ASSERT_EQ(frameList.size(), 2u);
  EXPECT_EQ(frameList[0]->m_strResultName, CString(u"Sa"));
  // Entries added by the dialog come out with both alignments at 2, although no style was set in
  // the test.
  EXPECT_EQ(frameList[0]->m_Style.m_nHorzAlign, 2);
  EXPECT_EQ(frameList[0]->m_Style.m_nVertAlign, 2);
  for (const char16_t* name : {u"Sa", u"Sq"}) EXPECT_TRUE(Holder(3, name)->HasItem(20));
  EXPECT_TRUE(m_results.FindHolderContaining(20) != nullptr);
}

TEST_F(SpreadSheetDialog, ValuesOneByOneBlankLinesRemovalAndTheModeQuestion) {
  // Both rounds share m_results. The first answers no and leaves frame 21 tracked by "Ra"; the
  // second answers yes and must clear it, so the order of the answers makes the last tracker check
  // stricter.
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    TSpreadSheetList frameList;
    frameList.push_back(Info(3, u"Sq"));
    CResultsSpreadSheetDlg dlg(&m_results);
    dlg.m_pEntries = &frameList;
    dlg.m_nFrameId = 21;
    dlg.m_nMode = 1;
    CMessageBoxRecorder boxes(answer);
    // Takes away beeps left from earlier, so that the count below covers just the double-click.
    QTakeMessageBeeps();
    std::vector<std::vector<std::string>> seen;
    std::vector<UINT> beeps;
    auto look = [&](CDialog* p) { seen.push_back(Entries(p)); };
    CDialogScript script;
    script
        .Do([&](CDialog* p) {
          // a study double-clicked in the values mode: a beep, nothing added
          SelectTreeItem(p, u"[5]");
          CWnd* tree = p->GetDlgItem(IDC_SHEET_AVAILABLE);
          // The header can be a local variable because SendMessage returns after the dialog has
          // handled it.
          NMHDR hdr{tree->m_hWnd, IDC_SHEET_AVAILABLE, static_cast<UINT>(NM_DBLCLK)};
          p->SendMessage(WM_NOTIFY, IDC_SHEET_AVAILABLE, reinterpret_cast<LPARAM>(&hdr));
          beeps = QTakeMessageBeeps();
        })
        .Do([&](CDialog* p) { SelectTreeItem(p, u"Ra"); })
        .Click(IDC_SHEET_SELECT)
        .Do(look)
        .Click(IDC_SHEET_BEFORE)
        .Click(IDC_SHEET_INSERT_BLANK)
        .Do(look)
        .Do([&](CDialog* p) { SelectEntry(p, 0); })
        .Click(IDC_SHEET_REMOVE)
        .Do(look)
        .Click(IDC_SHEET_STUDY_MODE)
        .Do(look)
        .Click(IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
    EXPECT_EQ(beeps.size(), 1u);
    using V = std::vector<std::string>;
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], (V{"Sq = 2.5 µm", "*Ra = ***** µm"}));
    // The blank line goes in at row 1, before the selected "Ra", and the selection stays on "Ra"
    // rather than moving to the new line.
    EXPECT_EQ(seen[1], (V{"Sq = 2.5 µm", "< blank line >", "*Ra = ***** µm"}));
    // Removing row 0 selects no other row in its place.
    EXPECT_EQ(seen[2], (V{"< blank line >", "Ra = ***** µm"}));
    // Yes empties the list; no leaves it as it was after the removal.
    EXPECT_EQ(seen[3], answer == IDYES ? V{} : seen[2]);
    // One box in the whole run: removing an entry does not ask, changing the mode does.
    ASSERT_EQ(boxes.m_boxes.size(), 1u);
    EXPECT_EQ(boxes.m_boxes[0].strText,
              CString(u"All previously selected parameters will be removed. Do you want to continue?"));
    // trackers change at once, also when the dialog is cancelled; the frame's list does not
    EXPECT_EQ(Holder(5, u"Ra")->HasItem(21), answer == IDNO);
    ASSERT_EQ(frameList.size(), 1u);
    EXPECT_EQ(frameList[0]->m_strResultName, CString(u"Sq"));
  }
}

TEST_F(SpreadSheetDialog, TheStyleBarStylesTheSelectedEntriesCentred) {
  TSpreadSheetList frameList;
  for (const char16_t* name : {u"Sa", u"Sq"}) {
    frameList.push_back(Info(3, name));
    // Different from the 2 that the dialog applies, so a styled entry can be told from an
    // untouched one.
    frameList.back()->m_Style.m_nHorzAlign = 3;
  }
  CResultsSpreadSheetDlg dlg(&m_results);
  dlg.m_pEntries = &frameList;
  dlg.m_nFrameId = 22;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    SelectEntry(p, 1);
    // the bar's own change notification, after a user set bold red 14-point Courier in it
    CStyleBarView* bar = nullptr;
    // Walks the direct child windows and stops at the first that is a style bar, so no control id
    // is needed.
    for (CWnd* child = p->GetWindow(GW_CHILD); child && !bar; child = child->GetWindow(GW_HWNDNEXT))
      bar = dynamic_cast<CStyleBarView*>(child);
    ASSERT_NE(bar, nullptr);
    CStyleDescriptor s;
    s.Set(u"Courier", 14, 32, TRUE, FALSE, TRUE, 1, 4);
    bar->SetStyle(s);
    // Sent by hand in place of the user's change in the bar; the dialog then reads the style from
    // the bar.
    p->SendMessage(WM_KX_STYLE_CHANGED, 1, 0);
  });
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  ASSERT_EQ(frameList.size(), 2u);
  EXPECT_EQ(frameList[0]->m_Style.m_nHorzAlign, 3);  // not selected: as it was
  const CStyleDescriptor& s = frameList[1]->m_Style;
  EXPECT_EQ(s.m_nFontSize, 14);
  EXPECT_EQ(s.m_nFontColor, 32);
  EXPECT_TRUE(s.m_bBold);
  EXPECT_TRUE(s.m_bUnderlined);
  // The font settings come from the bar but the alignments do not: the entry had 3, the bar's
  // style ended in 1 and 4, and the result is 2 for both.
  EXPECT_EQ(s.m_nHorzAlign, 2);
  EXPECT_EQ(s.m_nVertAlign, 2);
}
