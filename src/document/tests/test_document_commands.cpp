// The command-file hooks of the document and the result manager it owns.
#include <fstream>

#include "MessageBoxes.h"
#include "StatisticsFiles.h"
#include "doc_fixture.h"

using namespace doc_test;

namespace {

// A frame that publishes results (as a text frame does): it records what it receives.
class CPublishingFrame : public CReserve {
 public:
  // Results find a frame by this id. Assigning it here lets a test give two frames the same id or
  // add a frame later than its results.
  explicit CPublishingFrame(int nId) { m_nReserveId = nId; }
  BOOL PublishesResults() const override { return TRUE; }
  // Name, value and unit are joined into one string so that a delivery compares with one literal.
  // %g drops trailing zeros, so 40.0 arrives as "Humidity=40 %".
  void SetExternalParameter(const CString& name, const CString& unit, double value) override {
    CString s;
    s.Format(u"%s=%g %s", name.GetString(), value, unit.GetString());
    m_received.push_back(s);
  }
  // Text blocks share the list with parameters, which lets a test check the order of delivery
  // across both kinds.
  void AddExternalTextBlock(const CString& text) override { m_received.push_back(text); }
  BOOL InitReserve() override {
    ++m_nInits;
    return TRUE;
  }
  void UpdateAfterRecompute() override { ++m_nUpdates; }
  // The 1 comes back to the caller through ModifyReserve, which gives 0 when no frame has the id.
  int ExecuteTextCommand(const CString& settings) override {
    m_commands.push_back(settings);
    return 1;
  }
  std::vector<CString> m_received, m_commands;
  int m_nInits = 0, m_nUpdates = 0;
};

class CModifiableOperator : public CCopyOperator {
 public:
  using CCopyOperator::CCopyOperator;
  int ExecuteModifyCommand(const CString& settings) override {
    m_settings = settings;
    return 1;
  }
  CString m_settings;
};

// Flattens the list, in list order, to "owner kind label=value unit". A text block has value 0 and
// an empty unit, so its line ends in a blank: "3 7 Operator: night shift=0 ".
std::vector<std::string> Holders(const CResultManager& results) {
  std::vector<std::string> out;
  // GetNext returns the current holder and moves pos on; pos becomes null after the last one, and
  // an empty list never enters the loop.
  for (POSITION pos = results.GetHolders().GetHeadPosition(); pos;) {
    const CResultHolder* h = results.GetHolders().GetNext(pos);
    CString s;
    s.Format(u"%d %d %s=%g %s", h->m_nOwnerId, h->m_nKind, h->m_strLabel.GetString(), h->m_dValue,
             h->m_strUnit.GetString());
    out.push_back(s.ToUtf8());
  }
  return out;
}

// Answers every message box with IDOK while a test runs, so a command that reports an error cannot
// stop the run. The hook outlives a single test, so the previous one is put back in TearDown.
class DocumentCommandsTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    m_previousBox = SetMessageBoxHook([](const CString&, UINT, UINT) { return IDOK; });
  }
  void TearDown() override {
    SetMessageBoxHook(m_previousBox);
    DocumentTest::TearDown();
  }
  // Links the frame to the document by hand and appends it. The position matters when two frames
  // share an id, because the later one is then addressed.
  CPublishingFrame* AddFrame(int nId) {
    auto* f = new CPublishingFrame(nId);
    f->m_pDocument = m_doc.get();
    m_doc->m_Reserves.AddTail(f);
    return f;
  }
  CString PathOf(const char* name) const { return CString::FromUtf8((m_root / name).string()); }
  PFN_MESSAGE_BOX m_previousBox = nullptr;
};

TEST_F(DocumentCommandsTest, TextBlocksAndParametersBecomeExternalResults) {
  CPublishingFrame* frame = AddFrame(3);
  struct Case {
    const char16_t* text;
    BOOL bParameter;
    BOOL bResult;
    std::vector<std::string> holders;  // after the command, cumulative
  };
  // The cases build on one another, so their order matters. Text gets kind 7 when its frame exists
  // and 6 when it must wait; parameters get 1 and 5, or owner -1 and kind 4 without a TEXTRES. Id
  // 0, a non-numeric id or missing text returns FALSE and leaves the list alone. Sending
  // Temperature again changes 21.5 to 22 in the same holder, and units are stored in lower case.
  const Case cases[] = {
      {u"  textres=3 Operator: night shift", FALSE, TRUE, {"3 7 Operator: night shift=0 "}},
      {u"TEXTRES=0 text", FALSE, FALSE, {"3 7 Operator: night shift=0 "}},
      {u"TEXTRES=x text", FALSE, FALSE, {"3 7 Operator: night shift=0 "}},
      {u"TEXTRES=3", FALSE, FALSE, {"3 7 Operator: night shift=0 "}},
      {u"TEXTRES=12 for later", FALSE, TRUE, {"3 7 Operator: night shift=0 ", "12 6 for later=0 "}},
      {u"Temperature 21.5 DegC TEXTRES=7", TRUE, TRUE,
       {"3 7 Operator: night shift=0 ", "12 6 for later=0 ", "7 5 Temperature=21.5 degc"}},
      {u"Temperature 22 DegC textres=7", TRUE, TRUE,
       {"3 7 Operator: night shift=0 ", "12 6 for later=0 ", "7 5 Temperature=22 degc"}},
      {u"Humidity 40 % TEXTRES=3", TRUE, TRUE,
       {"3 7 Operator: night shift=0 ", "12 6 for later=0 ", "7 5 Temperature=22 degc", "3 1 Humidity=40 %"}},
      {u"Batch 1042 none OTHER=3", TRUE, TRUE,
       {"3 7 Operator: night shift=0 ", "12 6 for later=0 ", "7 5 Temperature=22 degc", "3 1 Humidity=40 %",
        "-1 4 Batch=1042 none"}},
      // Without blanks the name is empty and the whole text is the unit.
      {u"Lonely", TRUE, TRUE,
       {"3 7 Operator: night shift=0 ", "12 6 for later=0 ", "7 5 Temperature=22 degc", "3 1 Humidity=40 %",
        "-1 4 Batch=1042 none", "-1 4 =0 lonely"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.text).ToUtf8());
    const BOOL b = c.bParameter ? m_doc->ApplyParameterCommand(c.text) : m_doc->ApplyTextBlock(c.text);
    EXPECT_EQ(b, c.bResult);
    EXPECT_EQ(Holders(*m_doc->m_pResultManager), c.holders);
  }
  // Frame 3 already has its two results before any resolve, and nothing meant for 7, 12 or no
  // frame.
  EXPECT_EQ(frame->m_received, (std::vector<CString>{u"Operator: night shift", u"Humidity=40 %"}));

  // A load brings frames 7 and 12: what waited for them is delivered.
  CPublishingFrame* seven = AddFrame(7);
  CPublishingFrame* twelve = AddFrame(12);
  // Waiting holders are matched to the new frames by owner id. Temperature was sent twice but
  // arrives once, with the last value, 22.
  m_doc->m_pResultManager->ResolvePendingResults();
  EXPECT_EQ(seven->m_received, (std::vector<CString>{u"Temperature=22 degc"}));
  EXPECT_EQ(twelve->m_received, (std::vector<CString>{u"for later"}));
  // Frame 3 took two results and still was initialised just once.
  EXPECT_EQ(frame->m_nInits, 1);
  EXPECT_EQ(seven->m_nInits, 1);

  // A tracking frame hears of the holder it tracks going away.
  m_doc->m_pResultManager->AddResult(3, u"Sa", u"µm", 1, u"");
  // Frame 12 now tracks a result owned by frame 3. Of the holders removed next only this one is
  // tracked, hence exactly one update.
  m_doc->m_pResultManager->FindResultByName(3, u"Sa")->AddUnique(12);
  m_doc->m_pResultManager->RemoveResultsOfOwner(3, TRUE);
  EXPECT_EQ(twelve->m_nUpdates, 1);
}

TEST_F(DocumentCommandsTest, ModifyCommandsReachTheLastFrameOfAnIdAndOperatorsOnly) {
  AddSource();
  auto* op = new CModifiableOperator(m_doc.get(), std::vector<UINT>{1});
  // The operator has to run before its first result can be put in the bank. The source is item 1,
  // so the operator's result becomes item 2.
  op->RunOperator();
  m_doc->AddToBank(op, op->m_lstResults[0], FALSE);
  CPublishingFrame* first = AddFrame(5);
  CPublishingFrame* pasted = AddFrame(5);
  // Both frames have id 5 and only the one added last gets the command.
  EXPECT_EQ(m_doc->ModifyReserve(5, u"COLOR 3"), 1);
  EXPECT_TRUE(first->m_commands.empty());
  EXPECT_EQ(pasted->m_commands, (std::vector<CString>{u"COLOR 3"}));
  EXPECT_EQ(m_doc->ModifyReserve(6, u"COLOR 3"), 0);
  EXPECT_EQ(m_doc->ModifyBankItemOperator(1, u"X"), 0);  // a source
  EXPECT_EQ(m_doc->ModifyBankItemOperator(2, u"CUTOFF 0.8"), 1);
  EXPECT_EQ(op->m_settings, CString(u"CUTOFF 0.8"));
  // An item number past the end of the bank gives 0, just as a source does.
  EXPECT_EQ(m_doc->ModifyBankItemOperator(3, u"X"), 0);
}

TEST_F(DocumentCommandsTest, ThePopulationFileIsKeptWithTheDocumentAndImportedWhenItIsRead) {
  // A population of one document with its results file.
  std::ofstream(m_root / "d1.qrl") << "doc";
  {
    // This manager works without a document. It holds a single Sa of 2.5, so the mean read back at
    // the end must be exactly 2.5.
    CResultManager results(nullptr);
    results.AddResult(1, u"Sa", u"µm", 2.5, u"");
    ASSERT_TRUE(results.WriteResultsForStatistics(PathOf("d1_results.txt")));
    TStatFileGroupList groups;
    groups.push_back(std::make_unique<TStatFileGroup>());
    groups[0]->m_strName = u"Lot";
    groups[0]->m_Files.AddTail(PathOf("d1.qrl"));
    ASSERT_TRUE(WriteStatisticsDefinitionFile(PathOf("pop.sts"), groups, results));
  }
  // Clearing the flag first makes sure that the modification seen next comes from setting the
  // population file. Setting the same path again must not mark the document.
  m_doc->SetModifiedFlag(FALSE);
  m_doc->SetStatPopulationFile(PathOf("pop.sts"));
  EXPECT_TRUE(m_doc->IsModified());
  m_doc->SetModifiedFlag(FALSE);
  m_doc->SetStatPopulationFile(PathOf("pop.sts"));
  EXPECT_FALSE(m_doc->IsModified());
  // Put in before saving, so that its absence after loading shows that results are not stored.
  m_doc->ApplyParameterCommand(u"Batch 1042 none");
  ASSERT_TRUE(m_doc->OnSaveDocument(PathOf("saved.qrl")));

  CKXDocument back;
  // Operators reach their document through this static pointer, so it is switched before loading
  // and set back at the end, before the local document is destroyed.
  CCopyOperator::s_pDoc = &back;
  ASSERT_TRUE(back.OnOpenDocument(PathOf("saved.qrl")));
  EXPECT_EQ(back.GetStatPopulationFile(), PathOf("pop.sts"));
  // Results are never stored: the external parameter is gone, the population is there again.
  EXPECT_TRUE(back.m_pResultManager->IsStatisticsLoaded());
  // -8888 is the value returned for a name that has no result.
  EXPECT_EQ(back.m_pResultManager->GetExternalParameterValue(u"Batch"), -8888.0);
  double mean = 0;
  CString unit;
  EXPECT_TRUE(back.m_pResultManager->GetParameterStatistic(u"Lot", FALSE, u"Sa", u"Mean", mean, unit));
  EXPECT_EQ(mean, 2.5);
  CCopyOperator::s_pDoc = m_doc.get();
}

}  // namespace
