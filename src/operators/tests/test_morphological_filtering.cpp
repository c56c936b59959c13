// The morphological filtering operator: closing above the source above opening, the roughness as
// source minus waviness, the disc's dilation and erosion set back by half its size, the element
// forms, the size described in the X unit, the results deleted and re-run, and the records.
#include <cmath>

#include "KXMatrix16.h"
#include "MorphologicalFilteringOperator.h"
#include "Morphology.h"
#include "NumbersPrefs.h"
#include "OperatorCommands.h"
#include "ProfileAccess.h"
#include "operator_fixture.h"
#include "record_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_MORPHOLOGICAL_FILTERING = 33248;

// Heights in µm, with the Z offset.
double HeightWithOffsetUm(const CKXMatrix16& m, int x, int y) {
  // Comparing raw samples would miss a difference of step or offset between two surfaces, so both
  // go into the height before mm become µm.
  return (m.At(x, y) * m.GetStepMm(AXIS_Z) + m.GetAxisOffsetMm(AXIS_Z)) * 1000.0;
}

// Two smooth waves carry a fine pattern of five levels from 0 to 2, for instance 0.5 * (7 % 5) = 1
// at (1, 0), so that the filter has small details to remove.
double Relief(int x, int y) { return 3.0 * std::sin(x * 0.21) + std::cos(y * 0.37 + x * 0.05) + 0.5 * ((x * 7 + y * 3) % 5); }

// A surface whose X and Z lengths are in µm (steps 1 µm along X and Y, 1 nm along Z).
CKXMatrix16* InMicrometres(CKXMatrix16* m) {
  // The units are set before the steps, so that the 1.0 and 0.001 given below are lengths in µm.
  // The same pointer is returned, which lets the call be nested in AddSource.
  for (SHORT axis : {AXIS_X, AXIS_Z}) {
    m->SetStepUnit(axis, u"µm");
    m->SetLengthUnit(axis, u"µm");
  }
  m->SetStep(AXIS_X, 1.0);
  m->SetStep(AXIS_Z, 0.001);
  return m;
}

}  // namespace

// Most of the tests go through Filter, which fills the dialog record, runs the operator and leaves
// the results in its m_lstResults; the others run the menu command and look in the bank. With both
// results wanted the waviness comes first and the roughness second; a result wanted alone is at
// index 0.
class MorphologicalFilteringTest : public OperatorTest {
 protected:
  // The operator on the bank input, defined with the choices and run; null when a step fails.
  std::unique_ptr<CMorphologicalFilteringOperator> Filter(int id, UINT nOperation, UINT nForm, double dSizeMm,
                                                          BOOL bWaviness = TRUE, BOOL bRoughness = TRUE) {
    return DefineAndRun<CMorphologicalFilteringOperator, CMorphologicalFilteringDialogRecord>(
        m_host, id, [=](CMorphologicalFilteringDialogRecord& r) {
          // The size is in mm whatever the unit of the surface: 0.007 stands for 7 µm and 0.1 for
          // 100 µm.
          r.m_nOperation = nOperation, r.m_nElementForm = nForm, r.m_dElementSize = dSizeMm;
          r.m_bWantWaviness = bWaviness, r.m_bWantRoughness = bRoughness;
        });
  }
  // i must be the index of an existing CKXMatrix16 result, because the cast is dereferenced
  // without a check.
  static const CKXMatrix16& At(const COperator& op, int i) { return *dynamic_cast<const CKXMatrix16*>(op.m_lstResults[i]); }
};

TEST_F(MorphologicalFilteringTest, ClosingIsAboveTheSourceAboveTheOpening) {
  for (const bool bProfile : {false, true}) {
    SCOPED_TRACE(bProfile);
    // All the sources go into the same document, so the id returned here is what ties each run to
    // its own source.
    const int id = AddSource(bProfile ? MakeProfile(400, [](int x) { return Relief(x, 0); }) : MakeSurface(60, 40, Relief));
    const auto& source = *dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(id));
    for (UINT nForm : {MORPHO_ELEMENT_SEGMENT, MORPHO_ELEMENT_DISC}) {
      SCOPED_TRACE(nForm);
      auto closing = Filter(id, MORPHO_CLOSING, nForm, 0.007);
      auto opening = Filter(id, MORPHO_OPENING, nForm, 0.007);
      ASSERT_TRUE(closing && opening);
      ASSERT_EQ(closing->m_lstResults.GetSize(), 2);
      const CKXMatrix16& roughness = At(*closing, 1);
      for (int y = 0; y < source.GetNy(); ++y)
        for (int x = 0; x < source.GetNx(); ++x) {
          const double s = HeightWithOffsetUm(source, x, y);
          const double c = HeightWithOffsetUm(At(*closing, 0), x, y), o = HeightWithOffsetUm(At(*opening, 0), x, y);
          // The margin of 1e-6 µm only absorbs rounding, as closing may touch the source but not
          // pass below it.
          ASSERT_GE(c, s - 1e-6) << x << "," << y;
          ASSERT_LE(o, s + 1e-6) << x << "," << y;
          // The roughness is the source minus the waviness, up to its own level.
          const double dLevel = HeightWithOffsetUm(source, 0, 0) - HeightWithOffsetUm(At(*closing, 0), 0, 0);
          ASSERT_NEAR(HeightWithOffsetUm(roughness, x, y) - HeightWithOffsetUm(roughness, 0, 0), s - c - dLevel, 1e-6);
        }
      // The roughness reference points into this list, so the results are deleted only after the
      // last comparison.
      DeleteAllObjects(closing->m_lstResults);
      DeleteAllObjects(opening->m_lstResults);
    }
  }
}

TEST_F(MorphologicalFilteringTest, TheDiscsDilationAndErosionAreSetBackByHalfItsSize) {
  const int id = AddSource(InMicrometres(MakeSurface(50, 30, Relief)));
  const auto* source = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(id));
  struct Case {
    UINT nOperation, nForm;
    double dShift;  // µm added to the waviness, taken from the roughness
  };
  // The size of 0.1 mm is 100 µm, half of which is the shift of 50 µm: downwards for the disc's
  // erosion, upwards for its dilation. The segment and the closing get none.
  const Case cases[] = {
      {MORPHO_EROSION, MORPHO_ELEMENT_DISC, -50.0}, {MORPHO_DILATION, MORPHO_ELEMENT_DISC, 50.0},
      {MORPHO_EROSION, MORPHO_ELEMENT_SEGMENT, 0.0}, {MORPHO_CLOSING, MORPHO_ELEMENT_DISC, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nOperation * 10 + c.nForm);
    auto op = Filter(id, c.nOperation, c.nForm, 0.1);
    ASSERT_NE(op, nullptr);
    std::unique_ptr<CKXMatrix16> waviness, roughness;
    int nX = 0, nY = 0;
    // The kernel is called directly with the same choices to give the unshifted surfaces, against
    // which the operator's own results are measured.
    ASSERT_TRUE(MorphologicalFilterStudiable(source, nullptr, waviness, TRUE, roughness, TRUE,
                                             static_cast<int>(c.nOperation), static_cast<int>(c.nForm), nX, nY, 0.1));
    for (int y = 0; y < 30; y += 7)
      for (int x = 0; x < 50; x += 7) {
        // The shift enters the two results with opposite signs, so the sum of waviness and
        // roughness is the same as without it.
        EXPECT_NEAR(HeightWithOffsetUm(At(*op, 0), x, y), HeightWithOffsetUm(*waviness, x, y) + c.dShift, 1e-6);
        EXPECT_NEAR(HeightWithOffsetUm(At(*op, 1), x, y), HeightWithOffsetUm(*roughness, x, y) - c.dShift, 1e-6);
      }
    DeleteAllObjects(op->m_lstResults);
  }
  // A form the kernel does not know filters nothing.
  CMorphologicalFilteringOperator op(static_cast<UINT>(id));
  ASSERT_TRUE(op.InitOperator(FALSE));
  // The unknown form is set on the operator itself, with no dialog involved, and reusing the
  // parameters lets the run start without a definition.
  op.m_nElementForm = 2, op.m_dElementSize = 0.1;
  op.m_bReuseParameters = TRUE;
  EXPECT_FALSE(op.RunOperator());
  EXPECT_EQ(op.m_lstResults.GetSize(), 0);
}

TEST_F(MorphologicalFilteringTest, DescriptionsWriteTheSizeInTheXUnit) {
  const int id = AddSource(InMicrometres(MakeSurface(40, 30, Relief)));
  // The expected number goes through the same formatting preferences as the description, so the
  // texts do not depend on how numbers are set to be written.
  const CString hundred = FormatNumberWithPrefs(100.0);
  struct Case {
    UINT nOperation, nForm;
    BOOL bWaviness, bRoughness;
    // Index into the results actually made: the roughness is number 1 beside a waviness but number
    // 0 when it is wanted alone, as in the dilation case.
    int nResult, nKind;
    CString strText;
  };
  // Kind 1 adds the word filter to the name of the result, kind 2 gives the name alone, and kind 3
  // has no name, so its text starts with the comma. The size is called a length for a segment and
  // a radius for a disc.
  const Case cases[] = {
      {MORPHO_OPENING_CLOSING, MORPHO_ELEMENT_SEGMENT, TRUE, TRUE, 0, 2,
       u"Waviness, Opening-Closing, " + hundred + u" µm segment length"},
      {MORPHO_CLOSING_OPENING, MORPHO_ELEMENT_DISC, TRUE, TRUE, 1, 1,
       u"Roughness filter, Closing-Opening, " + hundred + u" µm disc radius"},
      {MORPHO_DILATION, MORPHO_ELEMENT_DISC, FALSE, TRUE, 0, 2, u"Roughness, Dilation, " + hundred + u" µm disc radius"},
      {MORPHO_EROSION, MORPHO_ELEMENT_SEGMENT, TRUE, FALSE, 0, 1,
       u"Waviness filter, Erosion, " + hundred + u" µm segment length"},
      {MORPHO_CLOSING, MORPHO_ELEMENT_SEGMENT, TRUE, TRUE, 0, 3, u", Closing, " + hundred + u" µm segment length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strText.ToUtf8());
    auto op = Filter(id, c.nOperation, c.nForm, 0.1, c.bWaviness, c.bRoughness);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->GetDescription(c.nKind, op->m_lstResults[c.nResult]), c.strText);
    EXPECT_EQ(op->GetDescription(1, nullptr), CString());
    DeleteAllObjects(op->m_lstResults);
  }
}

TEST_F(MorphologicalFilteringTest, ADeletedResultIsNoLongerMadeAndTheCommandNamesItsResults) {
  const int id = AddSource(MakeProfile(300, [](int x) { return Relief(x, 0); }));
  m_host.m_script = [](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CMorphologicalFilteringDialogRecord&>(r);
    // The element form is left as the dialog record brings it, and the names expected below show
    // that it is the segment.
    rec.m_nOperation = MORPHO_CLOSING, rec.m_dElementSize = 0.005;
    return TRUE;
  };
  ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_MORPHOLOGICAL_FILTERING, nullptr));
  EXPECT_EQ(m_host.m_dialogs.back(), CString(u"CMorphologicalFilteringDlg"));
  // The bank then holds the profile, its waviness and its roughness, with consecutive ids.
  ASSERT_EQ(m_doc->m_Bank.GetCount(), 3);
  // The bank keeps the profile in µm: the size is written in that unit.
  ASSERT_EQ(dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(id + 1))->GetLengthUnit(AXIS_X), CString(u"µm"));
  const CString strTail = u", Closing, " + FormatNumberWithPrefs(5.0) + u" µm segment length";
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(id + 1)->GetName(), u"P > Waviness" + strTail);
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(id + 2)->GetName(), u"P > Roughness" + strTail);
  // The choice is remembered in the settings as well; the default of 0 makes a missing entry fail.
  EXPECT_EQ(ShellGetProfileInt(u"Dialogs\\2DMorphologicalFilter", u"WantRoughness", 0), 1u);

  auto op = Filter(id, MORPHO_CLOSING, MORPHO_ELEMENT_SEGMENT, 0.005);
  ASSERT_NE(op, nullptr);
  CKXObject* roughness = op->m_lstResults[1];
  // RemoveResult takes the object out of the list and clears the matching wish, but the caller
  // still has to delete the object. Taking it out first keeps DeleteAllObjects from deleting it a
  // second time.
  op->RemoveResult(roughness);
  delete roughness;
  EXPECT_FALSE(op->m_bWantRoughness);
  DeleteAllObjects(op->m_lstResults);
  // The run repeats the kept parameters without the dialog, so the cleared wish decides what is
  // made: the waviness alone.
  op->m_bReuseParameters = TRUE;
  ASSERT_TRUE(op->RunOperator());
  ASSERT_EQ(op->m_lstResults.GetSize(), 1);
  EXPECT_EQ(op->GetDescription(2, op->m_lstResults[0]).Left(8), CString(u"Waviness"));
  DeleteAllObjects(op->m_lstResults);
}

TEST_F(MorphologicalFilteringTest, TheSurfaceDialogStartsFromTheResultsInTheBank) {
  const int id = AddSource(MakeSurface(40, 30, Relief));
  // It starts as TRUE, so the first check for FALSE can only pass if the script has really run and
  // found no images. The script keeps a reference to it and updates it at each definition.
  BOOL bHadImages = TRUE;
  m_host.m_script = [&](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CMorphologicalFilteringDialogRecord&>(r);
    bHadImages = rec.m_pInitialWaviness && rec.m_pInitialRoughness;
    rec.m_dElementSize = 0.005;
    return TRUE;
  };
  ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_MORPHOLOGICAL_FILTERING, nullptr));
  EXPECT_FALSE(bHadImages);
  auto* op = dynamic_cast<CMorphologicalFilteringOperator*>(m_doc->m_Bank.FindItemById(id + 1)->m_pOperator);
  ASSERT_NE(op, nullptr);
  CKXMatrix16 *pWaviness = nullptr, *pRoughness = nullptr;
  // The two results are found in the bank through the operator, each in its own role, which is
  // what a new definition starts from.
  op->FindPreviousResults(pWaviness, pRoughness);
  EXPECT_EQ(pWaviness, m_doc->m_Bank.FindStudiableById(id + 1));
  EXPECT_EQ(pRoughness, m_doc->m_Bank.FindStudiableById(id + 2));
  // Defined again: the dialog gets copies of both; not when one is a placeholder.
  ASSERT_TRUE(op->DefineOperator(nullptr));
  EXPECT_TRUE(bHadImages);
  // Marking the roughness alone is enough, because bHadImages asks for both images.
  pRoughness->SetNoUsableHeights(TRUE);
  ASSERT_TRUE(op->DefineOperator(nullptr));
  EXPECT_FALSE(bHadImages);
}

// ---- records ---------------------------------------------------------------------------------------

namespace {

objects_test::Bytes MorphologicalRecord(unsigned s) {
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CMorphologicalFilteringOperator));
    // In order: roughness not wanted, waviness wanted, a value of 11, the operation, the size and
    // the element form. The 11 is checked against no member, only by comparing the bytes written
    // back.
    ar << LONG(0) << LONG(1) << DWORD(11) << DWORD(MORPHO_OPENING_CLOSING) << 0.25 << DWORD(MORPHO_ELEMENT_DISC);
    model_archive::WriteZeros(ar, 64);
  });
  SetOperatorRecordSchema(bytes, s);
  return bytes;
}

}  // namespace

TEST_F(MorphologicalFilteringTest, RecordsOfEverySchemaAreWrittenBackAsTheCurrentOne) {
  // Both schemas have the same layout and differ only in the number patched into the record, so
  // the same values are expected from each.
  for (unsigned s : {1u, 2u}) {
    SCOPED_TRACE(s);
    auto op = ReadOperatorRecord<CMorphologicalFilteringOperator>(MorphologicalRecord(s), m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_FALSE(op->m_bWantRoughness);
    EXPECT_TRUE(op->m_bWantWaviness);
    EXPECT_EQ(op->m_nOperation, static_cast<UINT>(MORPHO_OPENING_CLOSING));
    EXPECT_EQ(op->m_dElementSize, 0.25);
    EXPECT_EQ(op->m_nElementForm, MORPHO_ELEMENT_DISC);
    EXPECT_TRUE(op->m_bReuseParameters);
    EXPECT_EQ(StoreOperator(*op), MorphologicalRecord(2));
  }
  objects_test::Bytes newer = MorphologicalRecord(2);
  SetOperatorRecordSchema(newer, 3);
  EXPECT_EQ(OperatorRecordCause(newer, m_doc.get()), CArchiveException::badSchema);
  objects_test::Bytes truncated = MorphologicalRecord(2);
  // Cutting 70 bytes removes the 64 zeros, the 4 bytes of the element form and the last 2 of the
  // size, so the data ends in the middle of a number.
  truncated.resize(truncated.size() - 70);
  EXPECT_EQ(OperatorRecordCause(truncated, m_doc.get()), CArchiveException::endOfFile);
}
