// The driver around one operator run, the operator commands of the page view's routing, and the
// catalogue of operator commands.
#include <set>

#include "DiscMatrix.h"
#include "LevellingOperator.h"
#include "OperatorCatalogue.h"
#include "OperatorCommands.h"
#include "OperatorDriver.h"
#include "Placeholders.h"
#include "operator_fixture.h"

using namespace op_test;

namespace {
constexpr UINT ID_TEST_OPERATOR = 39990;  // no command of the program
}

// Adds a test operator to the global catalogue, so that the driver can be led down each path
// through the ordinary command entry. Tests steer it with the two static counts before they run
// the command, and the catalogue is put back afterwards.
class DriverTest : public OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    // The catalogue is a global returned by reference, so a full copy is kept here for TearDown to
    // assign back. Without that, later tests would still find the extra command.
    m_savedCatalogue = GetOperatorCatalogue();
    TOperatorCatalogueEntry e;
    e.nCommand = ID_TEST_OPERATOR;
    e.nFamilies = FAMILY_MATRIX;
    e.pszClass = "CTestOperator";
    // The lambda captures nothing and reads the static counts when an operator is created. A test
    // may therefore change them after SetUp and before the command.
    e.pfnCreate = [](UINT nInputId, UINT) -> COperator* {
      auto* op = new CTestOperator(nInputId);
      op->m_nResults = s_nResults;
      op->m_nProfilePoints = s_nProfilePoints;
      return op;
    };
    GetOperatorCatalogue().Register(e);
    // Statics keep their value from one test to the next, so both are set back to the plain case
    // of one surface result.
    s_nResults = 1;
    s_nProfilePoints = 0;
    m_nSourceId = AddSource(MakeSurface(6, 5, [](int x, int y) { return x + 2.0 * y; }));
  }
  void TearDown() override {
    GetOperatorCatalogue() = m_savedCatalogue;
    OperatorTest::TearDown();
  }
  // The window state the driver must leave as it found it.
  void ExpectHostRestored() {
    // Both depths are 0 only when each wait and hold that was begun has also been ended, on the
    // failing paths as well.
    EXPECT_EQ(m_host.m_nWaitDepth, 0);
    EXPECT_EQ(m_host.m_nHoldDepth, 0);
    EXPECT_TRUE(m_host.m_bProgressVisible);
  }
  static int s_nResults, s_nProfilePoints;
  COperatorCatalogue m_savedCatalogue;
  int m_nSourceId = 0;
};
int DriverTest::s_nResults = 1;
int DriverTest::s_nProfilePoints = 0;

TEST_F(DriverTest, CancellingTheDialogLogsDeletesTheOperatorAndLeavesTheBank) {
  // A script that returns FALSE stands for the user cancelling the dialog.
  m_host.m_script = [](COperatorDialogRecord&) { return FALSE; };
  // The number of live operators is noted before the command; the same number afterwards shows
  // that the operator made for it was deleted.
  const int nLive = CTestOperator::s_nLive;
  EXPECT_FALSE(RunOperatorCommand(m_doc.get(), ID_TEST_OPERATOR, nullptr));
  EXPECT_EQ(m_doc->m_Bank.GetCount(), 1);
  EXPECT_EQ(CTestOperator::s_nLive, nLive);
  EXPECT_NE(ReadLog().find("ERROR: CTestOperator::DefineOperator() failed !"), std::string::npos);
  ExpectHostRestored();
}

TEST_F(DriverTest, AFivePointProfileIsRejectedWithItsMessageAndNothingIsAdded) {
  s_nProfilePoints = 5;
  EXPECT_FALSE(RunOperatorCommand(m_doc.get(), ID_TEST_OPERATOR, nullptr));
  // Exactly one box: the short profile is reported once, and the missing result goes to the log
  // without a second message to the user.
  ASSERT_EQ(s_boxes.size(), 1u);
  EXPECT_EQ(s_boxes[0], CString(u"The profile has not sufficient points and will not be generated."));
  EXPECT_NE(ReadLog().find("ERROR: operator CTestOperator generated no result!"), std::string::npos);
  EXPECT_EQ(m_doc->m_Bank.GetCount(), 1);
  ExpectHostRestored();
}

TEST_F(DriverTest, TwoResultsOfOneRunBecomeTwoItemsSharingTheOperator) {
  s_nResults = 2;
  ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_TEST_OPERATOR, nullptr));
  // The source has id 1, and the two results take ids 2 and 3.
  ASSERT_EQ(m_doc->m_Bank.GetCount(), 3);
  CBankItem* first = m_doc->m_Bank.FindItemById(2);
  CBankItem* second = m_doc->m_Bank.FindItemById(3);
  ASSERT_NE(first->m_pOperator, nullptr);
  // Both items point to the same operator object, and its use count tells how many items do. Code
  // that removes one of them must not delete the operator while the other still uses it.
  EXPECT_EQ(first->m_pOperator, second->m_pOperator);
  EXPECT_EQ(first->m_pOperator->m_nUseCount, 2);
  EXPECT_EQ(first->m_pStudiable->GetName(), CString(u"S > Tested"));
  EXPECT_EQ(first->m_SourceIds.GetSize(), 1);
  // The host is told of both results in the order they were made, with the numbers 1 and 2, each
  // one less than the item's id.
  ASSERT_EQ(m_host.m_studies.size(), 2u);
  EXPECT_EQ(m_host.m_studies[0], std::make_pair(first->m_pStudiable, 1));
  EXPECT_EQ(m_host.m_studies[1], std::make_pair(second->m_pStudiable, 2));
  EXPECT_NE(ReadLog().find("New Operator ( ID: 39990, class name: CTestOperator )"), std::string::npos);
  ExpectHostRestored();
}

TEST_F(DriverTest, AFailingRerunLeavesPlaceholdersOfTheSameKinds) {
  s_nResults = 2;
  ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_TEST_OPERATOR, nullptr));
  // The first run succeeds. The operator kept by the bank items is then set to fail, so the
  // failure comes in the rerun alone.
  auto* op = static_cast<CTestOperator*>(m_doc->m_Bank.FindItemById(2)->m_pOperator);
  op->m_bRunOk = FALSE;
  // Replacing the studiable at index 0, the source, reruns the operators that depend on it. The
  // call succeeds although that rerun fails.
  ASSERT_TRUE(m_doc->ReplaceBankStudiable(0, MakeSurface(6, 5, [](int x, int) { return 3.0 * x; }), FALSE));
  ASSERT_EQ(m_doc->m_Bank.GetCount(), 3);
  // The items keep their ids and the kind of studiable they held, with no usable heights, so
  // whatever refers to them by id still finds an object of the expected type.
  for (int id : {2, 3}) {
    const CKXObject* p = m_doc->m_Bank.FindStudiableById(id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetStudiableType(), STUDIABLE_SURFACE);
    EXPECT_TRUE(p->HasNoUsableHeights()) << id;
  }
  EXPECT_NE(ReadLog().find("ERROR: CTestOperator->RunOperator() failed !"), std::string::npos);
}

TEST_F(DriverTest, FailuresBeforeTheDialogAndWithoutMainFrame) {
  // The operators of this test are local variables and go straight to RunOperatorWithDialog. On
  // failure that function must leave them alone; the deletion seen on cancel belongs to
  // RunOperatorCommand, which created the object.
  CTestOperator failing(static_cast<UINT>(m_nSourceId));
  failing.m_bInitOk = FALSE;
  EXPECT_FALSE(RunOperatorWithDialog(&failing, &m_doc->m_Bank));
  EXPECT_NE(ReadLog().find("ERROR: CTestOperator::InitOperator() failed !"), std::string::npos);
  // A failed InitOperator stops the run before a dialog is opened.
  EXPECT_TRUE(m_host.m_dialogs.empty());
  ExpectHostRestored();

  m_host.m_bMainFrame = FALSE;
  CTestOperator untouched(static_cast<UINT>(m_nSourceId));
  // The bank pointer is cleared so that a change would show: without a main frame the driver must
  // return before it attaches the operator to the bank.
  untouched.m_pBank = nullptr;
  EXPECT_FALSE(RunOperatorWithDialog(&untouched, &m_doc->m_Bank));
  EXPECT_EQ(untouched.m_pBank, nullptr);
}

// ---- commands --------------------------------------------------------------------------------------

TEST_F(DriverTest, CommandsWithoutOperatorForTheStudiableDoNothing) {
  auto* disc = new CDiscMatrix(6, 6);
  for (size_t k = 0; k < disc->GetSampleCount(); ++k) disc->GetSamples()[k] = 1;
  disc->RecomputeZRange();
  AddSource(disc);
  // Levelling is registered for matrices and both kinds of series but not for discs, so the
  // command is disabled, and running it anyway creates no operator.
  EXPECT_FALSE(IsOperatorCommandEnabled(m_doc.get(), ID_LEVELLING));
  EXPECT_FALSE(RunOperatorCommand(m_doc.get(), ID_LEVELLING, nullptr));
  EXPECT_EQ(m_doc->m_Bank.GetCount(), 2);
  EXPECT_EQ(ReadLog().find("New Operator"), std::string::npos);

  // The surface is selected again, because the commands below are judged by the current studiable.
  m_doc->m_pCurrentStudiable = m_doc->m_Bank.FindStudiableById(m_nSourceId);
  EXPECT_FALSE(RunOperatorCommand(m_doc.get(), 44003, nullptr));
  // The log names 32953, the catalogue's command for CAddonOperator, and not the 44003 that was
  // asked for.
  EXPECT_NE(ReadLog().find("ERROR: Fail to create new operator ( ID: 32953 )"), std::string::npos);
  // Catalogue commands whose classes are not built are disabled, never dead.
  EXPECT_TRUE(IsOperatorCommandEnabled(m_doc.get(), ID_LEVELLING));
  EXPECT_FALSE(IsOperatorCommandEnabled(m_doc.get(), ID_ADDON_OPERATOR));
  // There is nothing to recall until an operator has run. The levelling run below changes that,
  // and the same query then answers TRUE.
  EXPECT_FALSE(IsOperatorCommandEnabled(m_doc.get(), ID_RECALL_LAST_OPERATOR));
  ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_LEVELLING, nullptr));
  EXPECT_TRUE(IsOperatorCommandEnabled(m_doc.get(), ID_RECALL_LAST_OPERATOR));
  EXPECT_TRUE(RecallLastOperator(m_doc.get()));
  EXPECT_EQ(m_host.m_dialogs.size(), 2u);  // the command's and the recall's
}

TEST_F(DriverTest, TheLevellingCommandOnABinaryImageShowsNoDialogAndAddsNothing) {
  auto* b = new CBinaryMatrix(6, 6);
  // The samples alternate between -1 and 0, so the image holds both of its values.
  for (size_t k = 0; k < b->GetSampleCount(); ++k) b->GetSamples()[k] = k % 2 ? -1 : 0;
  b->RecomputeZRange();
  AddSource(b);
  // Unlike the disc, a binary image does get a levelling operator from the catalogue. The refusal
  // comes later, from DefineOperator, before any dialog is shown, and the log line below proves
  // that the run got that far.
  EXPECT_FALSE(RunOperatorCommand(m_doc.get(), ID_LEVELLING, nullptr));
  EXPECT_TRUE(m_host.m_dialogs.empty());
  EXPECT_EQ(m_doc->m_Bank.GetCount(), 2);
  EXPECT_NE(ReadLog().find("ERROR: CLevellingOperator::DefineOperator() failed !"), std::string::npos);
}

// ---- catalogue -------------------------------------------------------------------------------------

TEST(OperatorCatalogueTest, RegisteredTableMatchesTheCommandTable) {
  constexpr UINT D = FAMILY_DISC, M = FAMILY_MATRIX, S4 = FAMILY_PROFILE_SERIES, S5 = FAMILY_SURFACE_SERIES;
  // The expected entry for a command and the families it serves. No command appears in two rows,
  // so a change to the catalogue needs one change here.
  struct Row {
    UINT nCommand;
    UINT nFamilies;
    const char* pszClass;
    UINT nTitle;  // first title id, 0 for a literal or none
    const char16_t* pszSection;
    UINT nSchema;
  };
  const Row rows[] = {
      {33200, M, "CFilteringOperator", 532, u"Dialogs\\2DFiltered", 3},
      {33201, M | S4 | S5, "CLevellingOperator", 502, u"Dialogs\\Levelling", 27},
      {33202, M | S4 | S5, "CSymmetryOperator", 599, u"Dialogs\\Symmetry2D", 2},
      {33203, M, "CProfileExtractionOperator", 516, u"Dialogs\\ProfileExtraction", 3},
      {33257, S5, "CProfileExtractionOperator", 642, u"Dialogs\\ProfileExtraction", 3},
      {33204, M | S4 | S5, "CZoomOperator", 510, u"Dialogs\\Zoom", 11},
      {33205, M, "CRotationOperator", 536, u"Dialogs\\Rotation", 7},
      {33206, M, "CResamplingOperator", 506, u"Dialogs\\2DResampling", 21},
      {33207, M | S4, "CThresholdingOperator", 504, u"Dialogs\\2DThreshold", 5},
      {33208, M, "CSpatialFilteringOperator", 1113, u"Dialogs\\SpatialFiltering", 3},
      {33209, M | S4, "CFormRemovalOperator", 0, u"Dialogs\\FormRemoval2D", 4},
      {33226, M, "CFormRemovalOperator", 0, u"Dialogs\\FormRemoval2D", 4},
      {33227, M, "CFormRemovalOperator", 0, u"Dialogs\\FormRemoval2D", 4},
      {33210, M, "COpDefectsAndNMPTreatment", 2707, nullptr, 1},
      {33243, M, "COpDefectsAndNMPTreatment", 2707, nullptr, 1},
      {33252, M, "COpDefectsAndNMPTreatment", 2707, nullptr, 1},
      {33211, M, "CFrequenciesEditionOperator", 1121, u"Dialogs\\EditionFiltering", 12},
      {33212, M, "CAutoCorrelationOperator", 1501, nullptr, 2},
      {33213, M, "CBinaryThresholdingOperator", 573, u"Dialogs\\Binarization", 6},
      {33215, M, "CSurfaceToSeriesOperator", 5011, u"Dialogs\\SurfaceToSeries", 10},
      {33218, S4, "CSeriesToSurfaceOperator", 5013, nullptr, 3},
      {33219, S4, "CSeriesProfileAdditionOperator", 7568, u"Dialogs\\ProfileSeriesAddition", 10},
      {33234, M, "CSeriesProfileAdditionOperator", 7568, u"Dialogs\\ProfileSeriesAddition", 10},
      {33246, M, "CSeriesProfileAdditionOperator", 7568, u"Dialogs\\ProfileSeriesAddition", 10},
      {33247, S5, "CSeriesProfileAdditionOperator", 7568, u"Dialogs\\ProfileSeriesAddition", 10},
      {33220, M, "CMorphoOperator", 4024, u"Dialogs\\Morpho", 10},
      {33221, M, "CGrainSortingOperator", 4034, u"Dialogs\\GrainSorting", 2},
      {33222, M, "CSurfaceSubstractionOperator", 575, u"Dialogs\\SurfaceSubtration", 4},
      {33223, M, "CLineCorrectionOperator", 0, u"Dialogs\\LineCorrection", 12},
      {33228, M, "CSurfaceGeneratorOperator", 577, u"Dialogs\\SurfaceGenerator", 6},
      {33230, M, "CNonMeasuredPtsErasingOperator", 579, u"Dialogs\\NonMeasuredPoints", 5},
      {33232, M, "CIntercorrelationOperator", 581, nullptr, 1},
      {33233, M, "CSpectrumOperator", 583, u"Dialogs\\FourierTransform", 2},
      {33235, M, "CBinaryMaskingOperator", 1503, u"Dialogs\\BinaryMasking", 2},
      {33236, M, "CFlatnessOperator", 1554, u"Dialogs\\Flatness", 1},
      {33237, M, "CJoinProfilesOperator", 593, nullptr, 3},
      {33238, M, "CSurfacePatchingOperator", 595, u"Dialogs\\SurfacePatching", 3},
      {33239, D, "CDiscToSurfaceOperator", 5032, nullptr, 2},
      {33240, D, "CDiscToSeriesOperator", 5034, nullptr, 1},
      {33241, S4, "CProfileShiftingOperator", 597, nullptr, 1},
      {33242, S4, "CSeriesToDiscOperator", 5046, nullptr, 1},
      {33244, S4, "COpDifferentialSeries", 0, nullptr, 1},
      {33245, M, "CEnvelopeOperator", 0, nullptr, 1},
      {33248, M, "CMorphologicalFilteringOperator", 532, u"Dialogs\\2DMorphologicalFilter", 2},
      {33250, S4, "CSeriesProfileExtractionOperator", 516, u"Dialogs\\Series\\ProfileExtension", 2},
      {33251, S5, "CSeriesProfileExtractionOperator", 516, u"Dialogs\\Series\\SurfaceExtration", 2},
      {33253, M, "CAxisEditionOperator", 215, u"Dialogs\\AxisEdition", 1},
      {33255, M, "CAxisEditionOperator", 215, u"Dialogs\\AxisEdition", 1},
      {33254, M, "CBinaryPatternOperator", 648, u"Dialogs\\PatternBinarization", 1},
      {33256, M, "CPartitionLevellingOperator", 638, u"Dialogs\\PartitionLevelling", 1},
      {33258, M, "CProfileSubstractionOperator", 643, u"Dialogs\\ProfileSubtration", 1},
      {33259, M, "CSurfaceToDiscOperator", 0, u"SurfaceToDisc", 1},
      {33260, D, "CStressOperator", 649, u"Dialogs\\StressOp", 2},
      {33261, D, "CDiscResamplingOperator", 506, u"DiscResampling", 1},
      {33262, D, "COpProfileExtFromDisc", 516, u"ProfileExtractionFromDisc", 2},
      {32953, M, "CAddonOperator", 7631, nullptr, 3},
  };
  // A local catalogue is filled instead of the global one, so nothing that other tests register
  // can affect the comparison.
  COperatorCatalogue catalogue;
  RegisterOperatorsInCatalogue(catalogue);
  // The add-on command is listed by itself and put in front of the run of operator commands from
  // ID_OPERATOR_FIRST to ID_OPERATOR_LAST.
  std::vector<UINT> commands{32953};
  for (UINT c = ID_OPERATOR_FIRST; c <= ID_OPERATOR_LAST; ++c) commands.push_back(c);
  // Each command is tried with each family, also where no row exists, so an operator offered for a
  // wrong kind of studiable is caught as surely as a missing one.
  for (UINT nCommand : commands)
    for (UINT nFamily : {D, M, S4, S5}) {
      SCOPED_TRACE(testing::Message() << nCommand << " family " << nFamily);
      const Row* row = nullptr;
      for (const Row& r : rows)
        if (r.nCommand == nCommand && (r.nFamilies & nFamily)) row = &r;
      const TOperatorCatalogueEntry* e = catalogue.Find(nCommand, nFamily);
      // Entry and row must both exist or both be absent. After this check and the next line, e can
      // be used without a test for null.
      ASSERT_EQ(e != nullptr, row != nullptr);
      if (!row) continue;
      EXPECT_STREQ(e->pszClass, row->pszClass);
      EXPECT_EQ(e->titleIds[0], row->nTitle);
      // A missing section counts as an empty string on both sides, so a null pointer is never
      // compared or read as text.
      EXPECT_EQ(CString(e->sections[0] ? e->sections[0] : u""), CString(row->pszSection ? row->pszSection : u""));
      EXPECT_EQ(e->nSchema, row->nSchema);
      // A class built so far is made as the row names it.
      if (e->pfnCreate) {
        // The factory gets the command as well as an input id, since several commands share a
        // class: 33209, 33226 and 33227 all make a CFormRemovalOperator.
        std::unique_ptr<COperator> op(e->pfnCreate(1, nCommand));
        ASSERT_NE(op, nullptr);
        EXPECT_STREQ(op->GetRuntimeClass()->m_lpszClassName, row->pszClass);
      }
      // Other entries may have no factory yet, and the block above skips them; levelling must have
      // one.
      if (nCommand == ID_LEVELLING) EXPECT_NE(e->pfnCreate, nullptr);
    }
  // Recalling the last operator is a command that makes no operator of its own class, so it has no
  // place in the catalogue.
  EXPECT_FALSE(catalogue.HasCommand(ID_RECALL_LAST_OPERATOR));
  // The table gives this command title id 0, which stands for a literal title or none; here the
  // text itself is checked.
  EXPECT_EQ(catalogue.Find(33244, S4)->pszLiteralTitle, CString(u"Differential series"));
  // A factory found through the surface series family must make the same levelling class as the
  // one for matrices.
  std::unique_ptr<COperator> made(catalogue.Find(ID_LEVELLING, S5)->pfnCreate(1, ID_LEVELLING));
  EXPECT_NE(dynamic_cast<CLevellingOperator*>(made.get()), nullptr);
  // The class's own schema must equal the 27 in its catalogue row, so raising one means changing
  // the other.
  EXPECT_EQ(CLevellingOperator::CURRENT_SCHEMA, 27u);
}
