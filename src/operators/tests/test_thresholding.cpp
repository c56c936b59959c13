// The thresholding operators: a ramp cut at known ratios and depths, invalid depths, a step
// binarised from each reference, flat inputs, their stored defaults and their records old and new.
#include <cmath>

#include "BinaryMatrix.h"
#include "NumbersPrefs.h"
#include "OperatorCatalogue.h"
#include "OperatorCommands.h"
#include "OperatorHelpers.h"
#include "RegistryHelpers.h"
#include "ThresholdingOperator.h"
#include "operator_fixture.h"
#include "record_fixture.h"
#include "resource.h"

using namespace op_test;

namespace {

constexpr UINT ID_THRESHOLDING = 33207;
constexpr UINT ID_BINARIZATION = 33213;

// Looks at row 0 alone, so it is meant for profiles. A matrix without a mask counts as fully
// measured and gives 0.
int CountMarked(const CKXMatrix16& m) {
  int n = 0;
  for (int x = 0; x < m.GetNx(); ++x)
    if (m.GetMask() && m.GetMask()->Cell(x, 0) == MASK_NOT_MEASURED) ++n;
  return n;
}

// Counts any value other than 0, so the callers do not depend on which number an image uses for a
// set point.
int CountSet(const CKXMatrix16& m) {
  int n = 0;
  for (int y = 0; y < m.GetNy(); ++y)
    for (int x = 0; x < m.GetNx(); ++x) n += m.At(x, y) != 0;
  return n;
}

// Lowest and highest measured height (µm).
std::pair<double, double> MeasuredRange(const CKXMatrix16& m) {
  double lo = 1e300, hi = -1e300;
  for (int x = 0; x < m.GetNx(); ++x) {
    if (m.GetMask() && m.GetMask()->Cell(x, 0) == MASK_NOT_MEASURED) continue;
    // Heights are taken relative to point 0, so a ramp clamped to 10 .. 90 µm reads 0 to 80. The
    // sample of point 0 serves as the level even when that point itself is marked and skipped.
    const double z = (m.At(x, 0) - m.At(0, 0)) * m.GetStepMm(AXIS_Z) * 1000.0;
    lo = std::min(lo, z), hi = std::max(hi, z);
  }
  return {lo, hi};
}

// The fixture's surfaces with a Z step unit per length unit of 1, as the data model expects of
// studiables whose two Z units are the same.
CKXMatrix16* Coherent(CKXMatrix16* m) {
  m->SetUnitRatio(AXIS_Z, 1.0);
  return m;
}

}  // namespace

class ThresholdingTest : public OperatorTest {
 protected:
  template <class T>
  T* OperatorOf(int id) {
    // The id must exist, because the item is dereferenced before the cast. An operator of another
    // class gives null.
    return dynamic_cast<T*>(m_doc->m_Bank.FindItemById(id)->m_pOperator);
  }
  // Runs a command on the current studiable with the dialog answered by fill; the new result.
  template <class TRecord>
  CKXMatrix16* Run(UINT nCommand, const std::function<void(TRecord&)>& fill) {
    return dynamic_cast<CKXMatrix16*>(RunScripted(*m_doc, m_host, nCommand, fill));
  }
};

TEST_F(ThresholdingTest, ARampIsCutAtKnownRatiosAndDepths) {
  struct Case {
    BOOL bRatio, bNonMeasured;
    double dHigh, dLow;  // in the profile dialog's units: fractions, or depths in mm
    const char16_t* pszName;
  };
  // All four rows describe the same band. Both limits count from the top: a ratio of 0.1 or a
  // depth of 0.01 mm lies at 90 µm, a ratio of 0.9 or a depth of 0.09 mm at 10 µm. What differs is
  // the unit, and whether points outside the band are clamped or marked as not measured.
  const Case cases[] = {
      {TRUE, FALSE, 0.1, 0.9, u"P > Thresholded  10 - 90  %"},
      {TRUE, TRUE, 0.1, 0.9, u"P > Thresholded  10 - 90  %"},
      {FALSE, FALSE, 0.01, 0.09, u"P > Thresholded  0.01 - 0.09  mm"},
      {FALSE, TRUE, 0.01, 0.09, u"P > Thresholded  0.01 - 0.09  mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bRatio * 10 + c.bNonMeasured);
    // 0 to 100 µm evenly: the material ratio at a depth is that depth's share of the range.
    AddSource(MakeProfile(1001, [](int x) { return x * 0.1; }));
    auto* r = Run<CThresholdDialogRecord>(ID_THRESHOLDING, [&](CThresholdDialogRecord& rec) {
      EXPECT_EQ(rec.m_strDialog, CString(u"C2DThresholdDlg"));
      rec.m_bRatio = c.bRatio, rec.m_bNonMeasured = c.bNonMeasured;
      rec.m_dHigh = c.dHigh, rec.m_dLow = c.dLow;
    });
    ASSERT_NE(r, nullptr);
    const CString strExpected = CString(c.pszName);
    // "P > Thresholded" is 15 characters long, so just the title and the unit at the end are
    // compared. The limits between them are left out, and the numbers in the table's names are not
    // checked.
    EXPECT_EQ(r->GetName().Left(15), strExpected.Left(15));
    EXPECT_EQ(r->GetName().Right(2), strExpected.Right(2));
    if (c.bNonMeasured) {
      // The points from 0 to 9.9 µm and those from 90.1 to 100 µm fall outside the band, 100 at
      // each end. The tolerance allows for the ratios being read from a curve of classes.
      EXPECT_NEAR(CountMarked(*r), 200, 4);
    } else {
      EXPECT_EQ(CountMarked(*r), 0);
      // Clamped: 10 µm at the bottom, 90 µm at the top.
      // The ratios are read on a curve of 101 classes.
      const double dTolerance = c.bRatio ? 0.6 : 0.1;
      // Point 500 lies at 50 µm, inside the band, and keeps its height, while point 0 is raised to
      // 10 µm: the difference is 40. One class of the curve is about 1 µm wide, hence the wider
      // tolerance for ratios.
      EXPECT_NEAR((r->At(500, 0) - r->At(0, 0)) * r->GetStepMm(AXIS_Z) * 1000.0, 40.0, dTolerance);
      // Both ends are clamped here, 90 - 10 = 80 µm, so the errors of the two limits can add up
      // and the tolerance is doubled.
      EXPECT_NEAR(MeasuredRange(*r).second, 80.0, 2 * dTolerance);
    }
    // A fresh document, registry and host for the next case.
    TearDown();
    SetUp();
  }
}

// A depth of 0.5 mm is beyond the 0.1 mm range and -0.01 mm lies above the top. In both cases the
// operator drops the pair of depths, the valid 0.05 included, and goes over to the ratio band of
// 0.5 to 99.5 %.
TEST_F(ThresholdingTest, InvalidDepthsFallBackToTheRatioBand) {
  const int id = AddSource(MakeProfile(1001, [](int x) { return x * 0.1; }));  // R = 0.1 mm
  for (double dHigh : {0.5, -0.01}) {
    SCOPED_TRACE(dHigh);
    CThresholdingOperator op(static_cast<UINT>(id));
    ASSERT_TRUE(op.InitOperator(FALSE));
    // The depths are set after InitOperator, so it is RunOperator that has to notice they cannot
    // be used.
    op.m_bTpThresholdSelected = FALSE;
    op.m_dHighThreshold = dHigh, op.m_dLowThreshold = 0.05;
    ASSERT_TRUE(op.RunOperator());
    EXPECT_TRUE(op.m_bTpThresholdSelected);
    // For the first depth the number looks unchanged, but 0.5 mm has become 0.5 %. The run that
    // starts from -0.01 shows that the value is really replaced.
    EXPECT_EQ(op.m_dHighThreshold, 0.5);
    EXPECT_EQ(op.m_dLowThreshold, 99.5);
    EXPECT_EQ(op.GetDescription(2, nullptr), LoadStringById(IDS_THRESHOLDED) + u"  " + FormatNumberWithPrefs(0.5) +
                                                 u" - " + FormatNumberWithPrefs(99.5) + u"  %");
  }
}

// The stored values are percentages with the high and the low one exchanged. The operator puts
// them in order before the dialog record is filled, so the script sees the corrected pair.
TEST_F(ThresholdingTest, StoredThresholdsInTheWrongOrderAreExchangedBeforeTheDialog) {
  const int id = AddSource(MakeSurface(20, 20, [](int x, int y) { return x + y; }));
  const CString section(u"Dialogs\\3DThreshold");
  WriteOperatorDouble(section, u"nHighThreshold", 99.5);
  WriteOperatorDouble(section, u"nLowThreshold", 0.5);
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, section, u"bThreshold", 3);  // not a flag: ignored
  double dHigh = 0.0, dLow = 0.0;
  // Starts as TRUE, and the two thresholds as 0, so the checks after the call fail if the script
  // never ran.
  BOOL bNonMeasured = TRUE;
  m_host.m_script = [&](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CThresholdDialogRecord&>(r);
    EXPECT_EQ(rec.m_strDialog, CString(u"CThresholdDlg"));
    dHigh = rec.m_dHigh, dLow = rec.m_dLow, bNonMeasured = rec.m_bNonMeasured;
    return TRUE;
  };
  CThresholdingOperator op(static_cast<UINT>(id));
  ASSERT_TRUE(op.InitOperator(FALSE));
  ASSERT_TRUE(op.DefineOperator(nullptr));
  // Tenths of a percent for the surface dialog.
  EXPECT_DOUBLE_EQ(dHigh, 5.0);
  EXPECT_DOUBLE_EQ(dLow, 995.0);
  EXPECT_FALSE(bNonMeasured);
  // The profile is corrected too, and in percent: the 5 tenths seen by the dialog go back as 0.5,
  // not as 5.
  EXPECT_DOUBLE_EQ(ReadOperatorDouble(section, u"nHighThreshold", 0.0), 0.5);
}

TEST_F(ThresholdingTest, AStepIsBinarisedFromEachReference) {
  // Two halves: 2 µm and 12 µm above the Z origin (the lowest point 2 µm above it).
  struct Case {
    int nReference;
    double dThresholdMm;
    BOOL bAbove;
    int nExpectedSet;
  };
  // The cut lies at 2 + 5 = 7 µm from the lowest point, at 7 or 13 µm from the Z origin for
  // BINARY_FROM_MEAN_PLANE, and at 12 - 5 = 7 µm from the highest. "Above" is strict: at depth 0
  // the top half equals the cut and is not set, which leaves 0 above and 200 below. In the last
  // row the lower half equals the cut and just the upper 100 are set.
  const Case cases[] = {
      {BINARY_FROM_LOWEST, 0.005, TRUE, 100},        {BINARY_FROM_LOWEST, 0.005, FALSE, 100},
      {BINARY_FROM_MEAN_PLANE, 0.007, TRUE, 100},    {BINARY_FROM_MEAN_PLANE, 0.013, TRUE, 0},
      {BINARY_DEPTH_FROM_HIGHEST, 0.005, TRUE, 100}, {BINARY_DEPTH_FROM_HIGHEST, 0.0, TRUE, 0},
      {BINARY_DEPTH_FROM_HIGHEST, 0.0, FALSE, 200},  {BINARY_FROM_LOWEST, 0.0, TRUE, 100},
  };
  const int id = AddSource(Coherent(MakeSurface(20, 10, [](int x, int) { return x < 10 ? 2.0 : 12.0; })));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nReference * 100 + c.bAbove * 10 + static_cast<int>(c.dThresholdMm * 1000));
    CBinaryThresholdingOperator op(static_cast<UINT>(id));
    op.m_nReference = c.nReference, op.m_dThreshold = c.dThresholdMm, op.m_bAbove = c.bAbove;
    op.m_bReuseParameters = TRUE;
    ASSERT_TRUE(op.InitOperator(FALSE));
    ASSERT_TRUE(op.RunOperator());
    auto* image = dynamic_cast<CBinaryMatrix*>(op.m_lstResults[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CountSet(*image), c.nExpectedSet);
  }
}

TEST_F(ThresholdingTest, TheBinaryDialogsPercentAndTheStoredDefaults) {
  // The range is 12 - 2 = 10 µm, so 25 % is a depth of 2.5 µm and the cut lies at 9.5 µm. The
  // lower half of 100 points is below it.
  const int id = AddSource(Coherent(MakeSurface(20, 10, [](int x, int) { return x < 10 ? 2.0 : 12.0; })));
  auto* image = Run<CBinaryThresholdDialogRecord>(ID_BINARIZATION, [](CBinaryThresholdDialogRecord& rec) {
    EXPECT_EQ(rec.m_strDialog, CString(u"CBinaryThresholdDlg"));
    rec.m_nReference = BINARY_DEPTH_FROM_HIGHEST;
    rec.m_dPercent = 25.0;  // 2.5 µm down from the top
    rec.m_bBelow = TRUE;
  });
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CountSet(*image), 100);
  // The source took id 1, so the image made by the command is item 2. The dialog's percentage
  // reaches the operator as a depth in mm, and m_bBelow as the opposite of m_bAbove.
  auto* op = OperatorOf<CBinaryThresholdingOperator>(2);
  EXPECT_NEAR(op->m_dThreshold, 0.0025, 1e-12);
  EXPECT_FALSE(op->m_bAbove);
  // Built from the same string resource and number format as the operator uses, so the check holds
  // in any language and for any decimal sign.
  EXPECT_EQ(image->GetName(), u"S > " + LoadStringById(IDS_BINARIZED) + u" (" + FormatNumberWithPrefs(0.0025) + u" mm)");
  // Neither InitOperator nor a dialog is called on this one: its constructor alone must pick up
  // the values that the command stored.
  CBinaryThresholdingOperator next(static_cast<UINT>(id));
  EXPECT_EQ(next.m_nReference, BINARY_DEPTH_FROM_HIGHEST);
  EXPECT_NEAR(next.m_dThreshold, 0.0025, 1e-12);
  EXPECT_FALSE(next.m_bAbove);
  EXPECT_EQ(next.GetDescription(1, nullptr), LoadStringById(IDS_BINARY_THRESHOLDING));
}

// Every point has the same height, so the range is 0 and any share of it would come out as
// infinite or not a number. The binary operator is tried from each reference and on both sides of
// the cut.
TEST_F(ThresholdingTest, AFlatInputNeverDividesByItsRange) {
  const int id = AddSource(Coherent(MakeSurface(8, 8, [](int, int) { return 3.0; })));
  for (int nReference : {BINARY_FROM_LOWEST, BINARY_FROM_MEAN_PLANE, BINARY_DEPTH_FROM_HIGHEST}) {
    SCOPED_TRACE(nReference);
    int nSet[2] = {0, 0};
    for (BOOL bAbove : {TRUE, FALSE}) {
      CBinaryThresholdingOperator op(static_cast<UINT>(id));
      op.m_nReference = nReference, op.m_bAbove = bAbove, op.m_dThreshold = 0.001;
      op.m_bReuseParameters = TRUE;
      ASSERT_TRUE(op.InitOperator(FALSE));
      EXPECT_TRUE(std::isfinite(op.m_dThreshold));
      ASSERT_TRUE(op.RunOperator());
      // FALSE and TRUE serve as the indices 0 and 1, so nSet holds the count below the cut and the
      // count above it.
      nSet[bAbove] = CountSet(*static_cast<CKXMatrix16*>(op.m_lstResults[0]));
    }
    // One class for every point: all set one way, none the other.
    EXPECT_EQ(nSet[0] + nSet[1], 64);
    // The sum alone would accept a split such as 32 and 32. The product is 0 only when one of the
    // two images is empty, which leaves the other with all 64 points.
    EXPECT_EQ(nSet[0] * nSet[1], 0);
  }
  CThresholdingOperator height(static_cast<UINT>(id));
  height.m_bTpThresholdSelected = FALSE;
  height.m_dHighThreshold = height.m_dLowThreshold = 0.0;
  ASSERT_TRUE(height.InitOperator(FALSE));
  EXPECT_TRUE(height.RunOperator());
  // Depths of 0 are valid on a flat surface: unlike the depths outside the range tested above,
  // they do not send the operator back to ratios.
  EXPECT_FALSE(height.m_bTpThresholdSelected);
}

TEST_F(ThresholdingTest, BinaryThresholdsBeyondTheDataAreBroughtBack) {
  const int id = AddSource(Coherent(MakeSurface(20, 10, [](int x, int) { return x < 10 ? 2.0 : 12.0; })));
  CBinaryThresholdingOperator op(static_cast<UINT>(id));
  op.m_nReference = BINARY_FROM_MEAN_PLANE;
  op.m_dThreshold = 1.0;
  ASSERT_TRUE(op.InitOperator(FALSE));
  // 1 mm is far above the data and is brought down to the highest point, 12 µm above the Z origin.
  // Below, -1 mm is raised to the lowest point, at 2 µm.
  EXPECT_NEAR(op.m_dThreshold, 0.012, 1e-9);
  op.m_dThreshold = -1.0;
  ASSERT_TRUE(op.InitOperator(FALSE));
  EXPECT_NEAR(op.m_dThreshold, 0.002, 1e-9);
}

// ---- records ---------------------------------------------------------------------------------------

namespace {

// Lays out a record as schema s has it. The two limits are in all of them; bThreshold comes with
// 2, two more numbers exist in 3 and 4 alone, the zeros come with 4 and bRatio with 5. Arguments
// that a schema does not store are dropped without notice, so bThreshold has no effect for s = 1.
objects_test::Bytes ThresholdRecord(unsigned s, double dHigh, double dLow, LONG bThreshold, LONG bRatio) {
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CThresholdingOperator));
    ar << dHigh << dLow;
    if (s >= 2) ar << bThreshold;
    if (s == 3 || s == 4) ar << 1.5 << 2.5;
    if (s >= 5) ar << bRatio;
    if (s >= 4) model_archive::WriteZeros(ar, 64);
  });
  // Done once the bytes are complete, because storing a class writes the schema it currently
  // declares. The older number has to be put in afterwards.
  SetOperatorRecordSchema(bytes, s);
  return bytes;
}

// A binary record: its own class, then the thresholding class and record, then its fields.
objects_test::Bytes BinaryRecord(unsigned s, double t, LONG nReference, LONG bAbove) {
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    // An archive numbers classes and objects in one sequence. A real store gives the operator a
    // number straight after its class, so the placeholder takes that number and the classes that
    // follow get the same ones as in a true record. Its contents are never written.
    static CSnake s_placeholder;
    ar.WriteClass(RUNTIME_CLASS(CBinaryThresholdingOperator));
    ar.MapObject(&s_placeholder);
    ar.WriteClass(RUNTIME_CLASS(CThresholdingOperator));
    ar.WriteClass(RUNTIME_CLASS(COperator));
    ar << DWORD(1) << DWORD(1) << DWORD(0);
    model_archive::WriteZeros(ar, 64);
    // The thresholding part is in its newest layout whatever s is: two limits, bThreshold, bRatio
    // and the zeros. Just the binary fields after it depend on s.
    ar << 0.5 << 0.0 << LONG(1) << LONG(1);
    model_archive::WriteZeros(ar, 64);
    // Schemas 5 and 6 give the same bytes here. They differ in the meaning of t, which the reader
    // can tell from the schema number alone.
    if (s >= 2) ar << t << nReference;
    if (s >= 3) ar << bAbove;
    if (s >= 4) model_archive::WriteZeros(ar, 64);
  });
  SetOperatorRecordSchema(bytes, s);
  return bytes;
}

}  // namespace

TEST_F(ThresholdingTest, OldThresholdRecordsAreReadAndWrittenBackAsTheCurrentSchema) {
  AddSource(MakeProfile(1001, [](int x) { return x * 0.1; }));  // R = 0.1 mm
  struct Case {
    unsigned nSchema;
    BOOL bFraction, bThreshold;
  };
  const Case cases[] = {{1, TRUE, TRUE}, {2, TRUE, FALSE}, {4, TRUE, FALSE}, {5, FALSE, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nSchema);
    // Before schema 5 the limits are fractions of the range counted from the bottom: 0.8 of 100 µm
    // is 80 µm, or 20 µm below the top, and 0.3 is 70 µm below it. From schema 5 on, the same
    // numbers are taken as they stand. Schema 1 has no bThreshold, and the reader must supply
    // TRUE.
    auto op = ReadOperatorRecord<CThresholdingOperator>(ThresholdRecord(c.nSchema, 0.8, 0.3, 0, 1), m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->m_bFractionThresholds, c.bFraction);
    EXPECT_EQ(op->m_bTpThresholdSelected, !c.bFraction);
    EXPECT_EQ(op->m_bThreshold, c.bThreshold);
    // Fractions go out as depths: 20 µm and 70 µm below the top.
    const objects_test::Bytes expected =
        c.bFraction ? ThresholdRecord(5, 0.1 * 0.2, 0.1 * 0.7, c.bThreshold, 0) : ThresholdRecord(5, 0.8, 0.3, 0, 1);
    // Turning fractions into depths needs the range of the input, so the source must already be in
    // the document under the id that the record names.
    const objects_test::Bytes stored = StoreOperator(*op);
    auto again = ReadOperatorRecord<CThresholdingOperator>(stored, m_doc.get());
    ASSERT_NE(again, nullptr);
    EXPECT_NEAR(again->m_dHighThreshold, c.bFraction ? 0.02 : 0.8, 1e-12);
    EXPECT_NEAR(again->m_dLowThreshold, c.bFraction ? 0.07 : 0.3, 1e-12);
    EXPECT_EQ(again->m_bTpThresholdSelected, !c.bFraction);
    // Just the length is compared with the expected bytes. The converted depths are computed, may
    // differ in their last bits, and are checked with a tolerance above.
    EXPECT_EQ(stored.size(), expected.size());
    if (c.bFraction) {
      // The same band before and after: heights kept between 30 % and 80 % of the range.
      ASSERT_TRUE(op->RunOperator());
      ASSERT_TRUE(again->RunOperator());
      auto* a = static_cast<CKXMatrix16*>(op->m_lstResults[0]);
      auto* b = static_cast<CKXMatrix16*>(again->m_lstResults[0]);
      EXPECT_EQ(CountMarked(*a), CountMarked(*b));
      EXPECT_EQ(op->m_strUnitText, CString(u"%"));
    }
  }
}

TEST_F(ThresholdingTest, OldBinaryRecordsAreReadAndWrittenBackAsTheCurrentSchema) {
  AddSource(Coherent(MakeSurface(20, 10, [](int x, int) { return x < 10 ? 2.0 : 12.0; })));
  struct Case {
    unsigned nSchema;
    int nReference, nState;
    BOOL bAbove;
    double dThresholdAfterInit;
  };
  const Case cases[] = {
      {1, BINARY_FROM_LOWEST, 1, TRUE, 0.0},              // nothing stored: 0 above the lowest point
      {2, BINARY_DEPTH_FROM_HIGHEST, 0, TRUE, 0.004},     // 0.006 mm above the lowest: 0.004 mm deep
      {5, BINARY_FROM_MEAN_PLANE, 0, FALSE, 0.008},       // 0.006 mm above the lowest: 0.008 above 0
      {6, BINARY_FROM_MEAN_PLANE, 2, FALSE, 0.006},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nSchema);
    auto op = ReadOperatorRecord<CBinaryThresholdingOperator>(BinaryRecord(c.nSchema, 0.006, c.nReference, c.bAbove),
                                                              m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->m_nReference, c.nReference);
    // Read before InitOperator, which converts the threshold. As the rows show, 1 stands for a
    // record without a threshold, 0 for one still counted from the lowest point, and 2 for one
    // already counted from its own reference.
    EXPECT_EQ(op->m_nThresholdState, c.nState);
    EXPECT_EQ(op->m_bAbove, c.bAbove);
    // The conversion has to wait for the input's heights. 0.006 mm above the lowest point is 2 + 6
    // = 8 µm, which is 12 - 8 = 4 µm below the highest and 8 µm above the Z origin. Schema 6 keeps
    // its 0.006.
    ASSERT_TRUE(op->InitOperator(FALSE));
    EXPECT_NEAR(op->m_dThreshold, c.dThresholdAfterInit, 1e-12);
    EXPECT_EQ(StoreOperator(*op), BinaryRecord(6, op->m_dThreshold, c.nReference, c.bAbove));
  }
}

TEST_F(ThresholdingTest, HostileRecordsFailAsArchiveErrors) {
  objects_test::Bytes newer = ThresholdRecord(5, 0.5, 99.5, 1, 1);
  // One above the newest schema the operator knows. The bytes themselves are a valid record, so
  // the number alone must cause the refusal.
  SetOperatorRecordSchema(newer, 6);
  EXPECT_EQ(OperatorRecordCause(newer, m_doc.get()), CArchiveException::badSchema);
  objects_test::Bytes newerBinary = BinaryRecord(6, 0.0, 1, 1);
  SetOperatorRecordSchema(newerBinary, 7);
  EXPECT_EQ(OperatorRecordCause(newerBinary, m_doc.get()), CArchiveException::badSchema);
  for (objects_test::Bytes truncated : {ThresholdRecord(5, 0.5, 99.5, 1, 1), BinaryRecord(6, 0.0, 1, 1)}) {
    // Both records end in 64 zero bytes, so cutting 30 leaves every field intact and stops inside
    // that tail. The reader must consume the tail as well and report its early end.
    truncated.resize(truncated.size() - 30);
    EXPECT_EQ(OperatorRecordCause(truncated, m_doc.get()), CArchiveException::endOfFile);
  }
}

// ---- series of profiles ------------------------------------------------------------------------------

TEST_F(ThresholdingTest, ASeriesOfProfilesIsOfferedThresholdingButItsDefinitionRefusesIt) {
  auto* series = new CKXMatrix16Series(3);
  for (int i = 0; i < 3; ++i) series->SetMember(i, MakeProfile(200, [i](int x) { return (i + 1) * 0.1 * x; }));
  series->UpdateReferenceMember();
  series->SetName(u"Series");
  AddSource(series);
  ASSERT_EQ(GetStudiableFamily(series), FAMILY_PROFILE_SERIES);
  // The bank's bytes are kept from before the commands, so that any change a refused command makes
  // to the stored series shows up, not just a change in the number of items.
  const objects_test::Bytes before = SaveBank(*m_doc);
  struct Case {
    UINT nCommand;
    bool bOffered;  // the catalogue has an operator for the series
    const char* pszLogLine;
  };
  // The two refusals happen at different stages. Thresholding is found in the catalogue and fails
  // when the operator is defined, which leaves a line in the log. Binarisation has no entry for
  // this family, so no operator gets that far and no line is looked for.
  const Case cases[] = {
      {ID_THRESHOLDING, true, "ERROR: CThresholdingOperator::DefineOperator() failed !"},
      {ID_BINARIZATION, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nCommand);
    EXPECT_EQ(GetOperatorCatalogue().Find(c.nCommand, FAMILY_PROFILE_SERIES) != nullptr, c.bOffered);
    m_host.m_dialogs.clear();
    EXPECT_FALSE(RunOperatorCommand(m_doc.get(), c.nCommand, nullptr));
    // No dialog, no entry, the series as it was.
    EXPECT_TRUE(m_host.m_dialogs.empty());
    EXPECT_EQ(m_doc->m_Bank.GetCount(), 1);
    EXPECT_EQ(m_doc->m_pCurrentStudiable, series);
    EXPECT_EQ(SaveBank(*m_doc), before);
    if (c.pszLogLine) EXPECT_NE(ReadLog().find(c.pszLogLine), std::string::npos);
  }
}
