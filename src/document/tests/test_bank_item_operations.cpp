// Making a bank item current, whether an item is still needed, and renaming an item's studiable
// through the renaming dialog.
#include <filesystem>

#include "AppGui.h"
#include "DialogTestKit.h"
#include "DocumentDialogsHost.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "MessageBoxes.h"
#include "RenamingDlg.h"
#include "VelkBridge.h"
#include "doc_fixture.h"
#include "resource.h"

using namespace doc_test;

namespace {
// A copy operator whose results the bank treats as those of an add-on.
class CAddonCopyOperator : public CCopyOperator {
 public:
  using CCopyOperator::CCopyOperator;
  BOOL IsAddonOperator() const override { return TRUE; }
};

// Page-view windows that record the rows the bank window is asked to select.
class CSelectingWindows : public CTestWindows {
 public:
  void BankSelectItem(int nIndex) override { m_selected.push_back(nIndex); }
  std::vector<int> m_selected;
};

class BankItemOperationsTest : public DocumentTest {
 protected:
  // The renaming dialog, installed as the program installs it.
  BankItemOperationsTest() { InstallDocumentDialogs(TRUE); }
  ~BankItemOperationsTest() override { InstallDocumentDialogs(FALSE); }
  POSITION PosOf(int id) const { return m_doc->m_Bank.FindPositionById(id); }
  CString NameOf(int id) const { return m_doc->m_Bank.FindStudiableById(id)->GetName(); }
  // Adds the results of the operator, one item each, named from their inputs.
  CCopyOperator* AddResults(CCopyOperator* op) {
    op->BindDocument(m_doc.get());
    op->RunOperator();
    for (INT_PTR i = 0; i < op->m_lstResults.GetSize(); ++i) m_doc->AddToBank(op, op->m_lstResults[i], FALSE);
    op->NameResults();
    for (POSITION pos = m_doc->m_Bank.GetHeadPosition(); pos;) m_doc->m_Bank.GetNext(pos)->RebuildName();
    return op;
  }
  CCopyOperator* Derive(std::vector<UINT> inputs) { return AddResults(new CCopyOperator(m_doc.get(), inputs)); }
};

// A step that checks what the dialog's two name fields show as it opens.
CDialogScript::Step Shows(const char16_t* defaultName, const char16_t* ownName) {
  return [defaultName, ownName](CDialog* dlg) {
    CString def, own;
    dlg->GetDlgItemText(IDC_RENAME_DEFAULT_NAME, def);
    dlg->GetDlgItemText(IDC_RENAME_NEW_NAME, own);
    EXPECT_EQ(def, CString(defaultName));
    EXPECT_EQ(own, CString(ownName));
    EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_RENAME_OWN));
  };
}

std::vector<CString> g_boxes;
int RecordBox(const CString& text, UINT, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}

std::string PicturePath(const char* name) {
  std::filesystem::create_directories(Q_DIALOG_PICTURES);
  return std::string(Q_DIALOG_PICTURES) + "/" + name;
}
}  // namespace

TEST_F(BankItemOperationsTest, IsBankItemUsedTable) {
  // 1 A, 2 B, 3 C from A, 4 and 5 the two results of an add-on on B, 6 D; a frame shows D.
  AddSource(4, 4, 0, u"A");
  AddSource(4, 4, 10, u"B");
  AddDerived({1});
  AddResults(new CAddonCopyOperator(m_doc.get(), {2}, 2));
  AddSource(4, 4, 20, u"D");
  ASSERT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // The new source went before the derived items: D is id 3 now.
  auto* frame = new CTestFrame(CRect(10, 10, 100, 100), 2);
  m_doc->AddReserve(frame, 0);
  struct Case {
    int id;
    BOOL used;
    const char* why;
  };
  for (const Case c : {Case{1, TRUE, "a later item derives from it"}, Case{2, TRUE, "the add-on derives from it"},
                       Case{3, TRUE, "a frame shows it"}, Case{4, FALSE, "nothing derives from it"},
                       Case{5, TRUE, "its add-on has another item"}, Case{6, TRUE, "its add-on has another item"}})
    EXPECT_EQ(m_doc->IsBankItemUsed(PosOf(c.id)), c.used) << c.id << ": " << c.why;
  EXPECT_FALSE(m_doc->IsBankItemUsed(nullptr));
}

TEST_F(BankItemOperationsTest, IsBankItemUsedSeesSourcesListedByTheItemItself) {
  AddSource(4, 4, 0, u"A");
  AddDerived({1});
  // An item that names itself among its sources keeps itself.
  Item(2)->m_SourceIds.Add(2);
  EXPECT_TRUE(m_doc->IsBankItemUsed(PosOf(2)));
  Item(2)->m_SourceIds.RemoveAt(1);
  EXPECT_FALSE(m_doc->IsBankItemUsed(PosOf(2)));
}

TEST_F(BankItemOperationsTest, BankCommandsSelectByIndexAndNoneBeyondTheLast) {
  CSelectingWindows windows;
  WindowsScope scope(&windows);
  CKXMatrix16* a = AddSource(4, 4, 0, u"A");
  CKXMatrix16* b = AddSource(4, 4, 10, u"B");
  struct Case {
    UINT command;
    CKXObject* current;
    BOOL found;
    int row;
  };
  for (const Case c : {Case{ID_BANK_EMPTY, a, TRUE, 0}, Case{ID_BANK_EMPTY + 1, b, TRUE, 1},
                       Case{ID_BANK_EMPTY + 2, nullptr, FALSE, -1}, Case{ID_BANK_EMPTY, a, TRUE, 0}}) {
    windows.m_selected.clear();
    EXPECT_EQ(m_doc->SelectBankItemByCommand(c.command), c.found) << c.command;
    EXPECT_EQ(m_doc->m_pCurrentStudiable, c.current) << c.command;
    EXPECT_EQ(windows.m_selected, std::vector<int>{c.row}) << c.command;
  }
}

TEST_F(BankItemOperationsTest, SetCurrentBankItemSelectsTheRowOnlyWithAPageView) {
  CSelectingWindows windows;
  WindowsScope scope(&windows);
  CKXMatrix16* a = AddSource(4, 4, 0, u"A");
  AddSource(4, 4, 10, u"B");
  m_doc->SetCurrentBankItem(PosOf(1));
  EXPECT_EQ(m_doc->m_pCurrentStudiable, a);
  EXPECT_TRUE(windows.m_selected.empty());  // no page view

  windows.m_pView = &m_view;
  m_doc->SetCurrentBankItem(PosOf(2));
  EXPECT_EQ(m_doc->m_pCurrentStudiable, Item(2)->m_pStudiable);
  m_doc->SetCurrentBankItem(nullptr);  // the current item stays, the row is cleared
  EXPECT_EQ(m_doc->m_pCurrentStudiable, Item(2)->m_pStudiable);
  EXPECT_EQ(windows.m_selected, (std::vector<int>{1, -1}));
}

TEST_F(BankItemOperationsTest, RenamingASourceToAnOwnNameAndBackRestoresItsName) {
  QEnsureApplication();
  AddSource(4, 4, 0, u"A");
  Derive({1});
  Derive({2});
  ASSERT_EQ(NameOf(3), CString(u"A > Copy > Copy"));
  m_doc->SetModifiedFlag(FALSE);

  CDialogScriptRunner runner;
  runner.Then(CDialogScript()
                  .Do(Shows(u"A", u""))
                  .Type(IDC_RENAME_NEW_NAME, u"Mine")
                  .Grab(PicturePath("renaming.png"))
                  .Do([](CDialog* dlg) { EXPECT_EQ(DialogLooksProblems(dlg), std::vector<std::string>{}); })
                  .Click(IDOK));
  m_doc->RenameBankItem(PosOf(1));
  EXPECT_TRUE(m_doc->IsModified());
  EXPECT_EQ(NameOf(1), CString(u"Mine"));
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(1)->GetSecondText(), CString(u"A"));
  // The chained names follow.
  EXPECT_EQ(NameOf(3), CString(u"Mine > Copy > Copy"));
  EXPECT_EQ(Item(1)->m_strName, CString(u"1 : Mine"));

  // Opened again, the own name is in its field and the saved default name is offered.
  runner.Then(CDialogScript()
                  .Do(Shows(u"A", u"Mine"))
                  .ClickRadio(IDC_RENAME_DEFAULT)
                  .Click(IDOK));
  m_doc->RenameBankItem(PosOf(1));
  EXPECT_EQ(NameOf(1), CString(u"A"));
  EXPECT_TRUE(m_doc->m_Bank.FindStudiableById(1)->GetSecondText().IsEmpty());
  EXPECT_EQ(NameOf(3), CString(u"A > Copy > Copy"));
  EXPECT_EQ(runner.m_nUnscripted + runner.m_nLeftOpen, 0);
}

TEST_F(BankItemOperationsTest, RenamingADerivedItemGoesThroughItsOperator) {
  QEnsureApplication();
  AddSource(4, 4, 0, u"A");
  CCopyOperator* op = Derive({1});
  Derive({2});
  CDialogScriptRunner runner;
  runner.Then(CDialogScript()
                  .Do(Shows(u"Copy", u""))
                  .Type(IDC_RENAME_NEW_NAME, u"Levelled")
                  .Click(IDOK));
  m_doc->RenameBankItem(PosOf(2));
  EXPECT_EQ(NameOf(2), CString(u"Levelled"));
  EXPECT_EQ(op->GetStoredResultName(m_doc->m_Bank.FindStudiableById(2)), CString(u"Levelled"));
  EXPECT_EQ(NameOf(3), CString(u"Levelled > Copy"));
}

TEST_F(BankItemOperationsTest, AnEmptyOwnNameFallsBackToTheDefaultAndCancelChangesNothing) {
  QEnsureApplication();
  AddSource(4, 4, 0, u"A");
  CMessageBoxRecorder boxes;
  CDialogScriptRunner runner;
  runner.Then(CDialogScript()
                  .Type(IDC_RENAME_NEW_NAME, u"x")
                  .Key(VK_BACK)  // emptied, and OK pressed before the edit's pause ends
                  .Click(IDOK)
                  .Do([](CDialog* dlg) {
                    EXPECT_NE(dlg->m_hWnd, nullptr);  // still open, on the default name
                    EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_RENAME_DEFAULT));
                  })
                  .Click(IDOK));
  m_doc->RenameBankItem(PosOf(1));
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"The edited name is invalid.\nThe default name will be displayed."));
  EXPECT_EQ(NameOf(1), CString(u"A"));
  EXPECT_TRUE(m_doc->m_Bank.FindStudiableById(1)->GetSecondText().IsEmpty());

  m_doc->SetModifiedFlag(FALSE);
  runner.Then(CDialogScript().Type(IDC_RENAME_NEW_NAME, u"Other").Click(IDCANCEL));
  m_doc->RenameBankItem(PosOf(1));
  EXPECT_EQ(NameOf(1), CString(u"A"));
  EXPECT_FALSE(m_doc->IsModified());
}

TEST_F(BankItemOperationsTest, DeleteUnusedStudiablesTable) {
  // Sources go before derived items: 0 A, 1 D, 2 B from A, 3 C from B.
  struct Case {
    const char* what;
    std::vector<int> shown;  // bank positions the page's frames show
    int current;             // bank position of the current item before
    BOOL deleted;
    const char* kept;        // names of the items that stay
    int currentAfter;        // bank position of the current item after, -1 none
  };
  for (const Case c : {Case{"nothing shown: the whole chain goes in one call", {}, 3, TRUE, "", -1},
                       Case{"C shown: its chain stays, D goes and A becomes current", {3}, 1, TRUE, "ABC", 0},
                       Case{"C and D shown: nothing goes", {3, 1}, 1, FALSE, "ADBC", 1}}) {
    SCOPED_TRACE(c.what);
    m_doc->m_Reserves.DeleteAll();
    m_doc->m_Bank.DeleteAll();
    m_doc->m_nNextBankId = 1;
    AddSource(4, 4, 0, u"A");
    AddDerived({1})->m_lstResults[0]->SetName(u"B");
    AddDerived({2})->m_lstResults[0]->SetName(u"C");
    AddSource(4, 4, 30, u"D");
    for (int at : c.shown) m_doc->AddReserve(new CTestFrame(CRect(0, 0, 50, 50), at), 0);
    m_doc->m_pCurrentStudiable = m_doc->m_Bank.GetItemAt(c.current)->m_pStudiable;
    m_view.m_hints.clear();
    EXPECT_EQ(m_doc->DeleteUnusedStudiables(), c.deleted);
    std::string kept;
    for (POSITION pos = m_doc->m_Bank.GetHeadPosition(); pos;) kept += m_doc->m_Bank.GetNext(pos)->m_pStudiable->GetName().ToUtf8();
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(m_view.Hints(), c.deleted ? std::vector<int>{HINT_BANK} : std::vector<int>{});
    const CBankItem* current = c.currentAfter >= 0 ? m_doc->m_Bank.GetItemAt(c.currentAfter) : nullptr;
    EXPECT_EQ(m_doc->m_pCurrentStudiable, current ? current->m_pStudiable : nullptr);
  }
}

TEST_F(BankItemOperationsTest, ReloadReadsTheSourceAgainAndReRunsItsDependants) {
  PFN_MESSAGE_BOX previous = SetMessageBoxHook(RecordBox);
  const CString path = CString::FromUtf8((m_root / "a.vlk").string());
  CKXMatrix16* a = AddSource(4, 4, 0, u"A");
  ASSERT_TRUE(SaveVelkObject(path, a));
  a->SetFilePath(path);
  AddDerived({1});
  AddSource(4, 4, 0, u"no file");
  // The file changes on disk: the reload brings its samples, and the derived item follows.
  std::unique_ptr<CKXMatrix16> changed(MakeMatrix(4, 4, 700, u"A"));
  ASSERT_TRUE(SaveVelkObject(path, changed.get()));
  g_boxes.clear();
  struct Case {
    int index;
    BOOL done;
    size_t boxes;
  };
  // Index 1 is "no file" (sources go before derived items), 2 the derived one.
  for (const Case c : {Case{0, TRUE, 0}, Case{2, FALSE, 0}, Case{1, FALSE, 1}, Case{5, FALSE, 1}})
    EXPECT_EQ(m_doc->ReloadBankItem(c.index), c.done) << c.index;
  EXPECT_EQ(g_boxes.size(), 1u);
  // What the file holds, as any load of it reads it.
  CLoadingStudiableParams params(0);
  CObArray fromFile;
  ASSERT_EQ(LoadStudiablesFromFile(path, fromFile, TRUE, TRUE, 0, params), 1);
  const LONG expected = static_cast<CKXMatrix16*>(fromFile[0])->GetSamples()[0];
  for (INT_PTR i = 0; i < fromFile.GetSize(); ++i) delete fromFile[i];
  EXPECT_NE(expected, 0);
  EXPECT_EQ(FirstSample(1), expected);
  EXPECT_EQ(FirstSample(3), expected);
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(1)->GetName(), CString(u"A"));
  EXPECT_TRUE(m_doc->IsModified());
  SetMessageBoxHook(previous);
}
