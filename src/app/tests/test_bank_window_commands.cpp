// The bank window's row commands in the running program: rename through the renaming dialog, delete
// (with its keys and the question for an item still in use) and recall, each refused where the
// document or the user mode does not allow editing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "BankItem.h"
#include "DialogServices.h"
#include "KXView.h"
#include "MainFrame.h"
#include "Reserve.h"
#include "DialogTestKit.h"
#include "FloatingBankWnd.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Operator.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"

namespace bank_window_test {

// A check the rest of a body depends on: the child ends at once with a failure when it does not hold.
void Require(bool bCondition, const char* what) {
  if (bCondition) return;
  std::fprintf(stderr, "required: %s\n", what);
  std::_Exit(1);
}

std::vector<CString> g_boxes;
int g_nAnswer = IDYES;
int Answer(const CString& text, UINT, UINT) {
  g_boxes.push_back(text);
  return g_nAnswer;
}

// A bank of the three surfaces "A", "B", "C", the first row current.
CKXDocument* FillBank(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  doc->m_Bank.DeleteAll();
  doc->m_nNextBankId = 1;
  for (const char16_t* name : {u"A", u"B", u"C"})
    doc->AddToBank(nullptr, program_child::Filled(new CKXMatrix16(8, 8), name), FALSE);
  doc->UpdateViewsAndBars(nullptr, HINT_BANK, nullptr);
  GetMainFrame()->GetBankWnd()->SelectItemAt(0);
  return doc;
}

std::string Names(CKXDocument* doc) {
  std::string s;
  for (POSITION pos = doc->m_Bank.GetHeadPosition(); pos;)
    s += doc->m_Bank.GetNext(pos)->m_pStudiable->GetName().ToUtf8();
  return s;
}

void DeleteTable(CApplication& app) {
  CFloatingBankWnd* bank = GetMainFrame()->GetBankWnd();
  struct Case {
    const char* what;
    int row;
    BOOL locked, master, used;
    int answer;
    UINT how;  // a command, or a key sent to the window
    const char* left;
    size_t questions;
  };
  for (const Case c : {Case{"command", 1, FALSE, FALSE, FALSE, IDYES, ID_DELETE_STUDIABLE, "AC", 0},
                       Case{"Delete key", 2, FALSE, FALSE, FALSE, IDYES, VK_DELETE, "AB", 0},
                       Case{"Backspace", 0, FALSE, FALSE, FALSE, IDYES, VK_BACK, "BC", 0},
                       Case{"locked", 1, TRUE, FALSE, FALSE, IDYES, ID_DELETE_STUDIABLE, "ABC", 0},
                       Case{"master page", 1, FALSE, TRUE, FALSE, IDYES, ID_DELETE_STUDIABLE, "ABC", 0},
                       Case{"in use, No", 0, FALSE, FALSE, TRUE, IDNO, ID_DELETE_STUDIABLE, "ABC", 1},
                       Case{"in use, Yes", 0, FALSE, FALSE, TRUE, IDYES, ID_DELETE_STUDIABLE, "C", 1}}) {
    CKXDocument* doc = FillBank(app);
    // "B" lists "A" among its sources: "A" is in use, and goes with it.
    if (c.used) doc->m_Bank.GetItemAt(1)->m_SourceIds.Add(1);
    doc->m_bLocked = c.locked;
    doc->m_bMasterPageMode = c.master;
    bank->SelectItemAt(c.row);
    g_boxes.clear();
    g_nAnswer = c.answer;
    if (c.how == VK_DELETE || c.how == VK_BACK)
      bank->SendMessage(WM_KEYDOWN, c.how, 0);
    else
      bank->SendMessage(WM_COMMAND, c.how, 0);
    doc->m_bLocked = FALSE;
    doc->m_bMasterPageMode = FALSE;
    EXPECT_EQ(Names(doc), c.left) << c.what;
    EXPECT_EQ(g_boxes.size(), c.questions) << c.what;
    if (!g_boxes.empty()) {
      EXPECT_EQ(g_boxes[0].Left(31), CString(u"This studiable is still in use.")) << c.what;
    }
  }
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

void RenameAndRecall(CApplication& app) {
  CFloatingBankWnd* bank = GetMainFrame()->GetBankWnd();
  CKXDocument* doc = FillBank(app);
  // A refilled list keeps the document's current item as its row, so that the commands that go
  // through the window act on it.
  doc->m_pCurrentStudiable = doc->m_Bank.GetItemAt(1)->m_pStudiable;
  bank->RefreshList(TRUE);
  EXPECT_EQ(bank->GetCurrentRow(), 1);
  EXPECT_EQ(bank->GetList().GetSelectedIndex(), 1);
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Type(IDC_RENAME_NEW_NAME, u"Mine").Click(IDOK));
    bank->SendMessage(WM_COMMAND, ID_RENAME_STUDIABLE, 0);
    EXPECT_EQ(runner.m_shownTemplates, std::vector<UINT>{IDD_RENAMING});
  }
  EXPECT_EQ(Names(doc), "AMineC");
  EXPECT_EQ(bank->GetList().GetItemText(1, 0), CString(u"2 : Mine"));
  {
    // Locked: no dialog at all.
    CDialogScriptRunner runner;
    doc->m_bLocked = TRUE;
    EXPECT_EQ(bank->RenameCurrentStudiable(), 0);
    doc->m_bLocked = FALSE;
    EXPECT_TRUE(runner.m_shownTemplates.empty());
  }
  // A source has no operator to recall.
  EXPECT_FALSE(bank->RecallCurrentOperator());
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

// Define offsets: the dialog on a copy of the row's matrix, offsets editable; OK puts the copy in
// the item's place, Cancel leaves the item's own matrix untouched.
void DefineOffsets(CApplication& app) {
  CFloatingBankWnd* bank = GetMainFrame()->GetBankWnd();
  CKXDocument* doc = FillBank(app);
  bank->SelectItemAt(1);
  CBankItem* item = doc->m_Bank.GetItemAt(1);
  CKXObject* before = item->m_pStudiable;
  bool editable = false;
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Do([&](CDialog* p) { editable = p->GetDlgItem(IDC_AAX_X_OFFSET)->IsWindowEnabled() != FALSE; })
                    .Type(IDC_AAX_X_OFFSET, u"4.5")
                    .ClickBox(IDC_AAX_Z_ABSOLUTE)
                    .Click(IDCANCEL));
    bank->SendMessage(WM_COMMAND, ID_DEFINE_OFFSETS, 0);
    EXPECT_EQ(runner.m_shownTemplates, std::vector<UINT>{IDD_ABSOLUTE_AXES});
  }
  EXPECT_TRUE(editable);
  EXPECT_EQ(item->m_pStudiable, before);
  EXPECT_DOUBLE_EQ(static_cast<CKXMatrix16*>(before)->GetAxisOffset(AXIS_X), 0.0);
  EXPECT_FALSE(static_cast<CKXMatrix16*>(before)->m_bZAbsolute);
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Type(IDC_AAX_X_OFFSET, u"4.5").ClickBox(IDC_AAX_Z_ABSOLUTE).Click(IDOK));
    bank->SendMessage(WM_COMMAND, ID_DEFINE_OFFSETS, 0);
  }
  auto* now = dynamic_cast<CKXMatrix16*>(item->m_pStudiable);
  Require(now != nullptr, "a matrix in the item");
  EXPECT_NE(static_cast<CKXObject*>(now), before);
  EXPECT_DOUBLE_EQ(now->GetAxisOffset(AXIS_X), 4.5);
  EXPECT_TRUE(now->m_bZAbsolute);
  EXPECT_EQ(Names(doc), "ABC");
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

// The entries of the popup, a greyed one marked with "~".
std::string Entries(CKXMenu* popup) {
  std::string s;
  for (int i = 0; popup && i < popup->GetItemCount(); ++i) {
    const UINT id = popup->GetMenuItemID(i);
    if (!s.empty()) s += "|";
    if (id == 0) {
      s += "-";
      continue;
    }
    CString text;
    popup->GetItemText(static_cast<UINT>(i), text, MF_BYPOSITION);
    if (popup->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) s += "~";
    s += text.Left(text.Find(u'\t') >= 0 ? text.Find(u'\t') : text.GetLength()).ToUtf8();
  }
  return s;
}

void ContextMenu(CApplication& app) {
  CFloatingBankWnd* bank = GetMainFrame()->GetBankWnd();
  CKXDocument* doc = FillBank(app);
  // "C" becomes a derived item of "A".
  CBankItem* derived = doc->m_Bank.GetItemAt(2);
  derived->m_SourceIds.Add(1);
  struct Case {
    int row;
    BOOL locked;
    const char* entries;
  };
  for (const Case c : {Case{0, FALSE, "Reload Current Studiable...|-|Save the surface...|-|Rename Current Studiable...|"
                                      "Delete Current Studiable..."},
                       Case{2, FALSE, "Recall the Operator...|-|Save the surface...|-|Rename Current Studiable...|"
                                      "Delete Current Studiable..."},
                       Case{2, TRUE, "~Recall the Operator...|-|Save the surface...|-|~Rename Current Studiable...|"
                                     "~Delete Current Studiable..."}}) {
    bank->SelectItemAt(c.row);
    doc->m_pCurrentStudiable = doc->m_Bank.GetItemAt(c.row)->m_pStudiable;
    doc->m_bLocked = c.locked;
    CKXMenu menu;
    EXPECT_EQ(Entries(bank->BuildContextMenu(menu)), c.entries) << c.row << " locked " << c.locked;
  }
  doc->m_bLocked = FALSE;
  // No current studiable: no menu.
  doc->m_pCurrentStudiable = nullptr;
  CKXMenu none;
  EXPECT_EQ(bank->BuildContextMenu(none), nullptr);

  doc->m_pCurrentStudiable = doc->m_Bank.GetItemAt(0)->m_pStudiable;
  bank->SelectItemAt(0);
  SaveMainWindowPicture("bank-window.png");
  SaveNextPopupPicture("bank-context-menu.png");
  bank->ShowContextMenu(CPoint(40, 60));
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}


std::vector<UINT> g_topics;
void NoteTopic(UINT nId) { g_topics.push_back(nId); }

int FramesOf(CKXDocument* doc, int nPosition) {
  int n = 0;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;)
    if (doc->m_Reserves.GetNext(pos)->m_nBankPosition == nPosition) ++n;
  return n;
}

// A row's double click, the help messages, a menu character and the caption's double click.
void RowAndCaption(CApplication& app) {
  CFloatingBankWnd* bank = GetMainFrame()->GetBankWnd();
  CKXDocument* doc = FillBank(app);
  const int before = FramesOf(doc, 1);
  // Locked: nothing; then a frame for the row, and a second double click only shows it again.
  doc->m_bLocked = TRUE;
  bank->DoubleClickRow(1);
  doc->m_bLocked = FALSE;
  EXPECT_EQ(FramesOf(doc, 1), before);
  bank->DoubleClickRow(1);
  EXPECT_EQ(FramesOf(doc, 1), before + 1);
  bank->DoubleClickRow(1);
  EXPECT_EQ(FramesOf(doc, 1), before + 1);

  SetHelpTopicHandler(&NoteTopic);
  HELPINFO info{};
  info.cbSize = sizeof(info);
  EXPECT_EQ(bank->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), 1);
  EXPECT_EQ(bank->SendMessage(WM_COMMANDHELP, 0, 0), 1);
  EXPECT_EQ(g_topics, (std::vector<UINT>{100506, 100506}));
  SetHelpTopicHandler(nullptr);

  // The menu character closes the window's (absent) menu: the main frame opens its own.
  EXPECT_EQ(bank->SendMessage(WM_MENUCHAR, MAKEWPARAM('b', 0), 0), MAKELONG(0, MNC_CLOSE));

  const CRect target = bank->ComputeDefaultRect();
  Require(!target.IsRectEmpty(), "a default rectangle");
  EXPECT_GE(target.Width(), 200);
  EXPECT_GE(target.left, 0);
  EXPECT_LE(target.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(bank->SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, 0), 1);
  EXPECT_EQ(bank->GetBarSize().cx, target.Width());
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

}  // namespace bank_window_test

TEST(BankWindowProgram, DeleteAsksForItemsInUseAndIsRefusedWhereEditingIsNot) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-bank-window-", "delete");
  EXPECT_EXIT(program_child::RunProgram(registry, bank_window_test::DeleteTable, {"quorlands"}, &bank_window_test::Answer),
              testing::ExitedWithCode(0), "");
}

TEST(BankWindowProgram, RenameOpensTheDialogAndTheRowFollows) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-bank-window-", "rename");
  EXPECT_EXIT(program_child::RunProgram(registry, bank_window_test::RenameAndRecall), testing::ExitedWithCode(0), "");
}

TEST(BankWindowProgram, ContextMenuOffersWhatTheRowAllows) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-bank-window-", "menu");
  EXPECT_EXIT(program_child::RunProgram(registry, bank_window_test::ContextMenu), testing::ExitedWithCode(0), "");
}

TEST(BankWindowProgram, RowDoubleClickHelpMenuCharacterAndCaption) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-bank-window-", "extras");
  EXPECT_EXIT(program_child::RunProgram(registry, bank_window_test::RowAndCaption), testing::ExitedWithCode(0), "");
}

TEST(BankWindowProgram, DefineOffsetsReplacesTheItemAfterOk) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-bank-window-", "offsets");
  EXPECT_EXIT(program_child::RunProgram(registry, bank_window_test::DefineOffsets), testing::ExitedWithCode(0), "");
}
