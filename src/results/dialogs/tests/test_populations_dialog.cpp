// "Definition of populations": groups named and numbered, documents added by their extension, moved
// and removed, renamed with the name check, and the groups written to the population file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DialogPictures.h"
#include "DialogServices.h"
#include "DialogTestKit.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "ResultManager.h"
#include "ShellTestEnv.h"
#include "StatsFileGroupListDialog.h"
#include "TestInput.h"
#include "resource.h"

namespace {

// Paths that Answer hands over in place of a file picker. The same list serves for adding
// documents and for naming the population file, so a test must fill it before the click that opens
// the picker.
std::vector<CString> g_answer;
// An empty list returns FALSE, so a test that sets no answer behaves like a user who cancels the
// picker. The flags argument is left as it came.
BOOL Answer(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files = g_answer;
  return !files.empty();
}

// The uid is taken as given and the manager's m_nNextGroupUid does not move, so a test that adds
// groups sets that counter above the uids used here.
std::unique_ptr<TStatFileGroup> Group(const char16_t* name, int uid, std::initializer_list<const char16_t*> files) {
  auto g = std::make_unique<TStatFileGroup>();
  g->m_strName = name;
  g->m_nUid = uid;
  for (const char16_t* f : files) g->m_Files.AddTail(CString(f));
  return g;
}

// Reads the rows top to bottom and puts "*" before a selected one, so one comparison covers both
// order and selection. GetSel returns a negative value on error, hence the test for more than 0.
std::vector<std::string> Names(CDialog* p, UINT nList) {
  auto* list = static_cast<CListBox*>(p->GetDlgItem(static_cast<int>(nList)));
  std::vector<std::string> out;
  for (int i = 0; i < list->GetCount(); ++i) {
    CString s;
    list->GetText(i, s);
    out.push_back((list->GetSel(i) > 0 ? "*" : "") + s.ToUtf8());
  }
  return out;
}

// Replaces the whole selection: rows not listed are deselected. SetSel from code does not notify
// the parent, so LBN_SELCHANGE is sent by hand; without it the dialog would not learn of the new
// selection.
void Select(CDialog* p, UINT nList, std::initializer_list<int> items) {
  auto* list = static_cast<CListBox*>(p->GetDlgItem(static_cast<int>(nList)));
  for (int i = 0; i < list->GetCount(); ++i) list->SetSel(i, std::find(items.begin(), items.end(), i) != items.end());
  p->SendMessage(WM_COMMAND, MAKEWPARAM(nList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
}

class PopulationsDialog : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    CFileDialog::s_pfnAnswer = &Answer;
    g_answer.clear();
  }
  void TearDown() override {
    // The hook is static and would otherwise still answer for dialogs in tests that run later in
    // the same process.
    CFileDialog::s_pfnAnswer = nullptr;
    ShellTest::TearDown();
  }
};

}  // namespace

TEST_F(PopulationsDialog, AnEmptyListStartsWithOneFreshGroup) {
  CKXDocument doc;
  doc.m_pResultManager->m_nNextGroupUid = 5;
  TStatFileGroupList groups;
  CStatsFileGroupListDialog dlg(&doc, &groups);
  std::vector<std::string> names;
  CString path;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    names = Names(p, IDC_POP_GROUPS);
    p->GetDlgItemText(IDC_POP_FILE_PATH, path);
  });
  EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
  // The group's number does not come from the uid counter, which stood at 5: the first name in an
  // empty list is "population 1".
  EXPECT_EQ(names, (std::vector<std::string>{"*population 1"}));
  EXPECT_EQ(path, CString(u"Untitled"));
  // The fresh group used up uid 5, and cancelling does not give it back.
  EXPECT_EQ(doc.m_pResultManager->m_nNextGroupUid, 6);
}

TEST_F(PopulationsDialog, GroupsDocumentsAndNames) {
  CKXDocument doc;
  // Above the uids 3 and 4 in use. One group is added below, so the counter must end at 10.
  doc.m_pResultManager->m_nNextGroupUid = 9;
  TStatFileGroupList groups;
  groups.push_back(Group(u"population 2", 3, {u"/data/a.qrl", u"/data/b.qrl"}));
  groups.push_back(Group(u"population 3", 4, {u"/data/c.qrl"}));
  CStatsFileGroupListDialog dlg(&doc, &groups);
  CMessageBoxRecorder boxes(IDOK);
  std::vector<std::vector<std::string>> seen;
  std::vector<std::string> problems;
  // Starts as true so that the false expected at the end has to come from the dialog.
  bool docButtonsOnTwo = true;
  // Makes a script step that records one list. The list id is captured by copy because the step
  // runs after this call has returned; the order of the look steps fixes the indexes into seen.
  auto look = [&](UINT list) { return [&, list](CDialog* p) { seen.push_back(Names(p, list)); }; };
  CDialogScript script;
  script.Do([&](CDialog* p) { problems = DialogLooksProblems(p); })
      .Grab(DialogPicture("populations-two-groups"))
      .Do(look(IDC_POP_DOCUMENTS))
      .Do([&](CDialog* p) {
        // With two groups selected there is no single target for new documents, so the add button
        // must be disabled.
        Select(p, IDC_POP_GROUPS, {0, 1});
        docButtonsOnTwo = p->GetDlgItem(IDC_POP_ADD_DOCUMENTS)->IsWindowEnabled();
      })
      .Click(IDC_POP_ADD_GROUP)
      .Do(look(IDC_POP_GROUPS))
      // documents: only analysis documents come in, whatever the case of their extension
      .Do([&](CDialog*) { g_answer = {u"/data/d.QRL", u"/data/e.txt", u"/data/f.qrl"}; })
      .Click(IDC_POP_ADD_DOCUMENTS)
      .Do(look(IDC_POP_DOCUMENTS))
      .Do([&](CDialog* p) { Select(p, IDC_POP_DOCUMENTS, {0, 1}); })
      .Click(IDC_POP_DOCUMENT_UP)  // bunched at the top: they stay
      .Click(IDC_POP_DOCUMENT_DOWN)
      .Do(look(IDC_POP_DOCUMENTS))
      .Do([&](CDialog* p) { Select(p, IDC_POP_DOCUMENTS, {1}); })
      .Click(IDC_POP_DOCUMENT_UP)
      .Do(look(IDC_POP_DOCUMENTS))
      .Click(IDC_POP_DELETE_DOCUMENTS)
      .Do(look(IDC_POP_DOCUMENTS))
      // names: its own name is accepted, another group's refused
      .Do([&](CDialog*) {
        // Called on the dialog while it is open, so the next look step sees the effect in the
        // list. The empty name is refused without a message: the three boxes counted below belong
        // to other steps.
        EXPECT_TRUE(dlg.RenameGroup(0, u"population 2"));
        EXPECT_FALSE(dlg.RenameGroup(0, u"population 3"));
        EXPECT_FALSE(dlg.RenameGroup(0, u""));
        EXPECT_TRUE(dlg.RenameGroup(1, u"Lot B"));
      })
      .Do(look(IDC_POP_GROUPS))
      .Do([&](CDialog* p) { Select(p, IDC_POP_GROUPS, {1, 2}); })
      .Click(IDC_POP_GROUP_UP)
      .Do(look(IDC_POP_GROUPS))
      .Click(IDC_POP_DELETE_GROUP)
      .Do(look(IDC_POP_GROUPS))
      .Do([&](CDialog* p) { Select(p, IDC_POP_GROUPS, {0}); })
      .Do(look(IDC_POP_DOCUMENTS));
  EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
  // The text after << is evaluated only on failure, so front() is not called on an empty vector.
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_FALSE(docButtonsOnTwo);
  using V = std::vector<std::string>;
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen[0], (V{"/data/a.qrl", "/data/b.qrl"}));
  // The added group becomes the sole selection. It is third in the list with uid 9, yet is named
  // "population 4" because "population 3" is taken.
  EXPECT_EQ(seen[1], (V{"population 2", "population 3", "*population 4"}));
  EXPECT_EQ(seen[2], (V{"/data/d.QRL", "/data/f.qrl"}));
  EXPECT_EQ(seen[3], (V{"*/data/d.QRL", "*/data/f.qrl"}));  // all selected: nothing can move
  // The selection travels with the moved document, so repeated clicks keep moving the same one.
  EXPECT_EQ(seen[4], (V{"*/data/f.qrl", "/data/d.QRL"}));
  EXPECT_EQ(seen[5], (V{"/data/d.QRL"}));
  EXPECT_EQ(seen[6], (V{"population 2", "Lot B", "*population 4"}));
  // Rows 1 and 2 each went up one place, which pushes the unselected row 0 to the end.
  EXPECT_EQ(seen[7], (V{"*Lot B", "*population 4", "population 2"}));
  EXPECT_EQ(seen[8], (V{"*population 2"}));
  // Adding and removing documents in "population 4" left those of "population 2" alone.
  EXPECT_EQ(seen[9], (V{"/data/a.qrl", "/data/b.qrl"}));
  ASSERT_EQ(boxes.m_boxes.size(), 3u);
  EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"Are you sure that you want to remove these documents from the population?"));
  EXPECT_EQ(boxes.m_boxes[1].strText, CString(u"The name \"population 3\" is already used."));
  EXPECT_EQ(boxes.m_boxes[2].strText, CString(u"Are you sure that you want to delete the selected populations?"));
  EXPECT_EQ(doc.m_pResultManager->m_nNextGroupUid, 10);
}

TEST_F(PopulationsDialog, SaveAndAnalyzeWritesTheGroupsInListOrder) {
  const std::filesystem::path sts = m_root / "lots.sts";
  for (bool named : {true, false}) {
    SCOPED_TRACE(named);
    // Removes the file of the first round, so that its existence later proves this round wrote it.
    std::filesystem::remove(sts);
    CKXDocument doc;
    // In the named round g_answer is still empty, so a picker opened by mistake would count as
    // cancelled and no file would appear.
    if (named) doc.SetStatPopulationFile(CString::FromUtf8(sts.string()));
    else g_answer = {CString::FromUtf8(sts.string())};
    TStatFileGroupList groups;
    groups.push_back(Group(u"first", 1, {u"/data/a.qrl"}));
    groups.push_back(Group(u"second", 2, {u"/data/b.qrl", u"/data/c.qrl"}));
    CStatsFileGroupListDialog dlg(&doc, &groups);
    CDialogScript script;
    script.Do([&](CDialog* p) { Select(p, IDC_POP_GROUPS, {1}); }).Click(IDC_POP_GROUP_UP).Click(IDOK);
    EXPECT_EQ(RunScripted(dlg, script), IDOK);
    ASSERT_TRUE(std::filesystem::exists(sts));
    // OK hands the new order back to the caller's list, not just to the file.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->m_strName, CString(u"second"));
    EXPECT_EQ(groups[0]->m_Files.GetCount(), 2);
    EXPECT_EQ(doc.GetStatPopulationFile(), CString::FromUtf8(sts.string()));
    EXPECT_TRUE(doc.IsModified());
    std::ifstream in(sts, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_LT(text.str().find("second"), text.str().find("first"));
  }
}

TEST_F(PopulationsDialog, EachLinkClickedOpensItsHelpTopic) {
  // Static because a lambda used as a plain function pointer cannot capture locals. It is cleared
  // since it outlives a run of the test.
  static std::vector<UINT> topics;
  topics.clear();
  PFN_SHOW_HELP_TOPIC old = SetHelpTopicHandler([](UINT nId) { topics.push_back(nId); });
  CKXDocument doc;
  TStatFileGroupList groups;
  CStatsFileGroupListDialog dlg(&doc, &groups);
  CDialogScript script;
  script.Do([&](CDialog* p) {
    QTestClick(p->GetDlgItem(IDC_POP_LINK_POPULATION));
    QTestClick(p->GetDlgItem(IDC_POP_LINK_STATISTICS));
  });
  EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
  // Puts the former handler back, as the setting is shared beyond this test.
  SetHelpTopicHandler(old);
  EXPECT_EQ(topics, (std::vector<UINT>{IDD_STAT_POPULATIONS, 150025u}));
}
