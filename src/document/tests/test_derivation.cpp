// Derivations: rebuilding the derived entries of a file, re-runs after new data and recalls,
// template substitution and merged frames.
#include "MessageBoxes.h"
#include "Placeholders.h"
#include "doc_fixture.h"

using namespace doc_test;

namespace {

// Answers every box with a fixed button and counts them.
int g_nAnswer = IDOK;
int g_nBoxes = 0;
int AnswerBox(const CString&, UINT, UINT) {
  ++g_nBoxes;
  return g_nAnswer;
}
struct BoxScope {
  explicit BoxScope(int nAnswer) : m_previous(SetMessageBoxHook(AnswerBox)) {
    g_nAnswer = nAnswer;
    g_nBoxes = 0;
  }
  ~BoxScope() { SetMessageBoxHook(m_previous); }
  PFN_MESSAGE_BOX m_previous;
};

}  // namespace

class DerivationTest : public DocumentTest {
 protected:
  // The bank as a file leaves it: sources with studiables, derived entries with their operators and
  // kinds only.
  CCopyOperator* AddUnbuilt(std::vector<UINT> inputs, int nResults, int nKind = STUDIABLE_SURFACE) {
    auto* op = new CCopyOperator(m_doc.get(), inputs, nResults);
    for (int j = 0; j < nResults; ++j) {
      auto* item = new CBankItem;
      item->m_nId = m_doc->m_nNextBankId++;
      item->m_pOperator = op;
      item->m_nKind = nKind;
      item->m_SourceIds.Copy(op->m_aInputIds);
      m_doc->m_Bank.AddTail(item);
    }
    return op;
  }
};

TEST_F(DerivationTest, RebuildComputesEveryDerivedEntry) {
  AddSource(4, 4, 0, u"A");
  CCopyOperator* twin = AddUnbuilt({1}, 2);
  CCopyOperator* chain = AddUnbuilt({3}, 1);
  BOOL bContinue = TRUE;
  ASSERT_TRUE(m_doc->RebuildOperators(&bContinue));
  EXPECT_EQ(FirstSample(2), 0);
  EXPECT_EQ(FirstSample(3), 1000);
  EXPECT_EQ(FirstSample(4), 1000);
  EXPECT_EQ(twin->m_nUseCount, 2);
  EXPECT_EQ(chain->m_nUseCount, 1);
  EXPECT_EQ(Item(4)->m_strName, CString(u"4 : Copy (3)"));
  EXPECT_EQ(Item(2)->m_pStudiable->GetName(), CString(u"A > Copy"));
  EXPECT_FALSE(m_doc->m_bRebuildFailed);
}

TEST_F(DerivationTest, FailingOperatorLeavesPlaceholdersOfTheStoredKinds) {
  AddSource(4, 1, 0);
  CCopyOperator* op = AddUnbuilt({1}, 2, STUDIABLE_PROFILE);
  op->m_bRunOk = FALSE;
  BOOL bContinue = TRUE;
  ASSERT_TRUE(m_doc->RebuildOperators(&bContinue));
  for (int id : {2, 3}) {
    CKXObject* p = m_doc->m_Bank.FindStudiableById(id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetStudiableType(), STUDIABLE_PROFILE);
    EXPECT_TRUE(p->HasNoUsableHeights());
  }
  // A kind no placeholder exists for fails the rebuild.
  m_doc->OnNewDocument();
  AddSource(4, 4);
  CCopyOperator* odd = AddUnbuilt({1}, 1, 0);
  odd->m_bRunOk = FALSE;
  EXPECT_FALSE(m_doc->RebuildOperators(&bContinue));
  EXPECT_TRUE(m_doc->m_bRebuildFailed);
  EXPECT_EQ(odd->m_nUseCount, 1);  // kept alive for the clean-up of the failed load
}

TEST_F(DerivationTest, CancelInTheRebuildQuestionStopsTheLoad) {
  AddSource(4, 4);
  CCopyOperator* op = AddUnbuilt({1}, 1);
  op->m_bInitOk = FALSE;
  {
    BoxScope box(IDOK);
    BOOL bContinue = TRUE;
    EXPECT_TRUE(m_doc->RebuildOperators(&bContinue));  // OK: goes on with the operator
    EXPECT_EQ(g_nBoxes, 1);
    EXPECT_TRUE(bContinue);
  }
  m_doc->OnNewDocument();
  AddSource(4, 4);
  AddUnbuilt({1}, 1)->m_bInitOk = FALSE;
  BoxScope box(IDCANCEL);
  BOOL bContinue = TRUE;
  EXPECT_FALSE(m_doc->RebuildOperators(&bContinue));
  EXPECT_FALSE(bContinue);
  EXPECT_TRUE(m_doc->m_bRebuildFailed);
}

TEST_F(DerivationTest, RecallOfATwoResultOperatorPropagatesDownTheChain) {
  AddSource(4, 4, 0);
  CCopyOperator* twin = AddDerived({1}, 2);  // 2 and 3
  AddDerived({3});                          // 4 from 3
  AddDerived({2});                          // 5 from 2
  auto* frame = new CTestFrame(CRect(0, 0, 100, 100), 3);  // shows entry 4
  m_doc->AddReserve(frame, 0);
  twin->m_nAdd = 7;
  ASSERT_TRUE(m_doc->RecallOperator(2, FALSE));  // entry 3: the run starts at 2
  EXPECT_EQ(FirstSample(2), 7);
  EXPECT_EQ(FirstSample(3), 1007);
  EXPECT_EQ(FirstSample(4), 1007);
  EXPECT_EQ(FirstSample(5), 7);
  EXPECT_EQ(twin->m_nUseCount, 2);
  ASSERT_EQ(frame->m_replaced.size(), 1u);
  EXPECT_EQ(frame->m_replaced[0], m_doc->m_Bank.FindStudiableById(4));
  EXPECT_EQ(m_doc->m_nOpenMode, OPEN_PLAIN);
}

TEST_F(DerivationTest, RecallCancelledOrFailedReturnsFalseAndKeepsTheStudiables) {
  AddSource(4, 4, 0);
  CCopyOperator* op = AddDerived({1});
  CKXObject* before = m_doc->m_Bank.FindStudiableById(2);
  op->m_nAdd = 3;
  op->m_bDefineOk = FALSE;  // Cancel in the dialog
  EXPECT_FALSE(m_doc->RecallOperator(1, TRUE));
  EXPECT_EQ(op->m_nDefines, 1);
  op->m_bDefineOk = TRUE;
  op->m_bRunOk = FALSE;
  EXPECT_FALSE(m_doc->RecallOperator(1, FALSE));
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(2), before);
  EXPECT_EQ(FirstSample(2), 0);
  EXPECT_EQ(m_doc->m_nOpenMode, OPEN_PLAIN);
  EXPECT_FALSE(m_doc->RecallOperator(0, FALSE));   // a source: no operator
  EXPECT_FALSE(m_doc->RecallOperator(41, FALSE));  // no entry
  // A successful recall after the failures still works.
  op->m_bRunOk = TRUE;
  EXPECT_TRUE(m_doc->RecallOperatorOfStudiable(before, FALSE));
  EXPECT_EQ(FirstSample(2), 3);
}

TEST_F(DerivationTest, NewDataReplacesASourceAndReRunsWhatDependsOnIt) {
  AddSource(4, 4, 0);
  AddSource(4, 4, 50);
  AddDerived({1});
  AddDerived({2});
  m_doc->m_pCurrentStudiable = m_doc->m_Bank.FindStudiableById(1);
  std::unique_ptr<CKXMatrix16> profile(MakeMatrix(8, 1));
  EXPECT_FALSE(m_doc->ReplaceBankStudiable(0, profile.get(), FALSE));  // another kind
  CKXMatrix16* fresh = MakeMatrix(4, 4, 900);
  ASSERT_TRUE(m_doc->ReplaceBankStudiable(0, fresh, FALSE));
  EXPECT_EQ(m_doc->m_pCurrentStudiable, fresh);
  EXPECT_EQ(FirstSample(3), 900);
  EXPECT_EQ(FirstSample(4), 50);  // not derived from it
  EXPECT_EQ(m_doc->m_nOpenMode, OPEN_PLAIN);
}

TEST_F(DerivationTest, InsertingASourceRecallsOperatorsThatAskForIt) {
  AddSource(4, 4, 0);
  CCopyOperator* op = AddDerived({1});
  op->m_bRerunOnInsert = TRUE;
  const int runs = op->m_nRuns;
  CTypedPtrArray<CObArray, CKXObject*> fresh;
  fresh.Add(MakeMatrix(4, 4, 10));
  fresh.Add(new CKXMatrix16(1, 1));  // too small: refused and deleted
  EXPECT_FALSE(m_doc->InsertStudiables(fresh));
  EXPECT_EQ(fresh[1], nullptr);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
  EXPECT_GT(op->m_nRuns, runs);
  EXPECT_EQ(Item(3)->m_SourceIds[0], 1u);
}

// ---- templates --------------------------------------------------------------------------------

namespace {
CBankItem* Substitute(CKXObject* p) {
  auto* item = new CBankItem;
  item->m_pStudiable = p;
  item->m_nKind = p->GetStudiableType();
  return item;
}
}  // namespace

TEST_F(DerivationTest, SubstitutionTable) {
  // Two template sources, one substitute, deletion scheduled: the second source goes later.
  AddSource(4, 4, 0, u"T1");
  AddSource(4, 4, 10, u"T2");
  CKXMatrix16* sub = MakeMatrix(4, 4, 700, u"New");
  m_doc->m_SourceStudiables.AddTail(Substitute(sub));
  ASSERT_TRUE(m_doc->SubstituteStudiables(TRUE));
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(1), sub);
  ASSERT_EQ(m_doc->m_DeferredDeletions.GetSize(), 1);
  EXPECT_EQ(m_doc->m_DeferredDeletions[0], 2u);

  // One template source, two substitutes: the second waits to be added.
  m_doc->OnNewDocument();
  m_doc->m_DeferredDeletions.RemoveAll();
  AddSource(4, 4, 0, u"T1");
  m_doc->m_SourceStudiables.AddTail(Substitute(MakeMatrix(4, 4, 1)));
  m_doc->m_SourceStudiables.AddTail(Substitute(MakeMatrix(4, 4, 2, u"Extra")));
  ASSERT_TRUE(m_doc->SubstituteStudiables(TRUE));
  ASSERT_EQ(m_doc->m_PendingStudiables.GetSize(), 1);
  EXPECT_EQ(m_doc->m_PendingStudiables[0]->GetName(), CString(u"Extra"));
  EXPECT_TRUE(m_doc->m_SourceStudiables.IsEmpty());

  // A substitute of another kind further down the list is moved to the head.
  m_doc->OnNewDocument();
  AddSource(4, 4, 0, u"T1");
  m_doc->m_SourceStudiables.AddTail(Substitute(MakeMatrix(8, 1, 0, u"Profile")));
  CKXMatrix16* surface = MakeMatrix(4, 4, 3, u"Surface");
  m_doc->m_SourceStudiables.AddTail(Substitute(surface));
  ASSERT_TRUE(m_doc->SubstituteStudiables(FALSE));
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(1), surface);

  // No substitute of the kind: Cancel aborts the load.
  m_doc->OnNewDocument();
  AddSource(4, 4, 0, u"T1");
  m_doc->m_SourceStudiables.AddTail(Substitute(MakeMatrix(8, 1)));
  BoxScope box(IDCANCEL);
  EXPECT_THROW(m_doc->SubstituteStudiables(TRUE), CArchiveException);
  m_doc->m_SourceStudiables.DeleteAll();
  for (INT_PTR i = 0; i < m_doc->m_PendingStudiables.GetSize(); ++i) delete m_doc->m_PendingStudiables[i];
  m_doc->m_PendingStudiables.RemoveAll();
}

TEST_F(DerivationTest, MergedFramesGoBelowOrOnANewPage) {
  m_doc->m_nPageHeight = 1000;
  m_doc->m_nPageCount = 1;
  m_doc->AddReserve(new CTestFrame(CRect(0, 0, 100, 800)), 0);
  // 300 high: does not fit below 800 on a page of 1000: a page is added and they go 1000 down.
  m_doc->AddReserve(new CTestFrame(CRect(10, 20, 110, 320)), 0);
  m_doc->PlaceMergedReserves(1);
  EXPECT_EQ(m_doc->m_nPageCount, 2);
  EXPECT_EQ(m_doc->m_Reserves.GetTail()->m_rect, CRect(10, 1020, 110, 1320));
  // 100 high fits below the lowest frame: 5 pixels under it.
  m_doc->m_nPageHeight = 1000;  // the extent was recomputed from the printer page
  m_doc->AddReserve(new CTestFrame(CRect(0, 0, 50, 100)), 0);
  m_doc->PlaceMergedReserves(2);
  EXPECT_EQ(m_doc->m_Reserves.GetTail()->m_rect.top, 1325);
  // Higher than a page: pages are added after the last one.
  m_doc->m_nPageHeight = 1000;
  m_doc->AddReserve(new CTestFrame(CRect(0, 0, 50, 2500)), 0);
  m_doc->PlaceMergedReserves(3);
  EXPECT_EQ(m_doc->m_Reserves.GetTail()->m_rect.top, 2000);
  EXPECT_EQ(m_doc->m_nPageCount, 2500 / 1000 + 2 + 1);
}

namespace {

// Operators adding 7 stand for an older kind: replaced by one adding 100, or refused.
bool g_bRefuse = false;
EOperatorReplacement ReplaceSevens(const COperator& old, COperator*& pNew) {
  const auto* copy = dynamic_cast<const CCopyOperator*>(&old);
  if (!copy || copy->m_nAdd != 7) return EOperatorReplacement::Current;
  if (g_bRefuse) return EOperatorReplacement::Failed;
  auto* op = new CCopyOperator(copy->m_pDoc, {}, copy->m_nResults);
  op->CopyInputsFrom(copy);
  op->m_nAdd = 100;
  pNew = op;
  return EOperatorReplacement::Replaced;
}

}  // namespace

TEST_F(DerivationTest, AnOlderOperatorIsReplacedInEveryEntryOfItsResults) {
  for (bool bRefuse : {false, true}) {
    SCOPED_TRACE(bRefuse);
    // A fresh document for each case.
    TearDown();
    SetUp();
    AddSource(4, 4, 0, u"A");
    CCopyOperator* old = AddUnbuilt({1}, 2);
    old->m_nAdd = 7;
    CCopyOperator* current = AddUnbuilt({1}, 1);
    g_bRefuse = bRefuse;
    const OperatorReplacementFn previous = SetOperatorReplacement(ReplaceSevens);
    std::vector<std::unique_ptr<COperator>> replaced;
    {
      BoxScope boxes(IDOK);
      m_doc->ReplaceOldDefectErasingOperators(replaced);
      // One message for the operator, not one per entry.
      EXPECT_EQ(g_nBoxes, bRefuse ? 1 : 0);
    }
    SetOperatorReplacement(previous);
    EXPECT_EQ(replaced.size(), bRefuse ? 0u : 1u);
    EXPECT_EQ(Item(2)->m_pOperator, Item(3)->m_pOperator);
    EXPECT_EQ(Item(2)->m_pOperator == old, bRefuse);
    EXPECT_EQ(Item(4)->m_pOperator, current);
    BOOL bContinue = TRUE;
    ASSERT_TRUE(m_doc->RebuildOperators(&bContinue));
    EXPECT_EQ(FirstSample(2), bRefuse ? 7 : 100);
    EXPECT_EQ(FirstSample(3), bRefuse ? 1007 : 1100);
    EXPECT_EQ(FirstSample(4), 0);
  }
}
