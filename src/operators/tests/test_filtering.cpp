// The filtering operator: the Gaussian transmission at the cut-off, waviness and roughness making
// the source, the cut-off brought within limits, the robust filter's size limit, descriptions and
// records old and new.
#include <cmath>

#include "BinaryMatrix.h"
#include "FilteringOperator.h"
#include "NumbersPrefs.h"
#include "OperatorCatalogue.h"
#include "OperatorCommands.h"
#include "OperatorHelpers.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "operator_fixture.h"
#include "record_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_FILTERING = 33200;

// Height in µm of a sample in row 0. The matrix's Z offset is not added, so heights of two
// matrices are compared as differences from a reference column.
double Um(const CKXMatrix16& m, int x) { return m.At(x, 0) * m.GetStepMm(AXIS_Z) * 1000.0; }

// Half the peak-to-valley (µm) over columns a..b.
double Amplitude(const CKXMatrix16& m, int a, int b) {
  // The bounds start beyond any real height, so the first column replaces both. With a > b the
  // loop does not run and the result is hugely negative, which fails a comparison.
  double lo = 1e300, hi = -1e300;
  for (int x = a; x <= b; ++x) lo = std::min(lo, Um(m, x)), hi = std::max(hi, Um(m, x));
  return (hi - lo) / 2;
}

}  // namespace

class FilteringTest : public OperatorTest {};

TEST_F(FilteringTest, TheGaussianFilterPassesHalfAtTheCutoffAndItsOutputsMakeTheSource) {
  // 4 mm at 1 µm, a sine of 1 µm amplitude whose wavelength is the cut-off.
  CKXMatrix16* source = MakeProfile(4001, [](int x) { return std::sin(2.0 * M_PI * x / 250.0); });
  AddSource(source);
  // The script plays the user: the host hands it the dialog's record, and what it writes there is
  // what the run uses. The reference cast throws if the command opens another kind of dialog.
  m_host.m_script = [](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CFilteringDialogRecord&>(r);
    EXPECT_EQ(rec.m_strDialog, CString(u"CNewProfileFilteringDlg"));
    rec.m_nFilterType = FILTER_CODE_GAUSSIAN;
    rec.m_dCutoff = 0.25;
    rec.m_bManageEndEffects = TRUE;
    rec.m_bWantWaviness = rec.m_bWantRoughness = TRUE;
    return TRUE;
  };
  ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_FILTERING, nullptr));
  // The source is the first object of a fresh document and takes id 1, so the two outputs follow
  // as 2 for waviness and 3 for roughness.
  auto* waviness = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(2));
  auto* roughness = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(3));
  ASSERT_NE(waviness, nullptr);
  ASSERT_NE(roughness, nullptr);
  ASSERT_EQ(waviness->GetNx(), 4001);
  // Columns 1000 to 3000 hold eight full wavelengths of 250 samples, well away from the ends. A
  // Gaussian filter passes 50 % at its cut-off, so the 1 µm amplitude must come out as 0.5.
  EXPECT_NEAR(Amplitude(*waviness, 1000, 3000), 0.5, 0.02);
  // Heights are taken relative to column 2000, which cancels the constant offsets of the three
  // matrices. What is left must add up: waviness plus roughness equals source.
  for (int x = 500; x <= 3500; x += 250)
    EXPECT_NEAR(Um(*waviness, x) - Um(*waviness, 2000) + Um(*roughness, x) - Um(*roughness, 2000),
                Um(*source, x) - Um(*source, 2000), 0.005) << x;
  // The cut-off in the result's X unit.
  EXPECT_EQ(waviness->GetName(), u"P > Waviness, Gaussian Filter, " + FormatLengthInXUnit(0.25, *waviness));
  EXPECT_EQ(roughness->GetName(), u"P > Roughness, Gaussian Filter, " + FormatLengthInXUnit(0.25, *roughness));
}

TEST_F(FilteringTest, CutoffsAreBroughtWithinTheLimits) {
  struct Case {
    double dCutoff, dMinimum, dMaximum;
    BOOL bMetric;
    // Zero or less means that no exact value is required; the result then only has to lie between
    // dMinimum and dMaximum.
    double dExpected;
  };
  // In the second row 0.25 would still be below the smallest allowed 0.3, so the answer is 0.8. In
  // the third 2.5 would exceed the limit of 2.0, so the answer is again 0.8, this time from above.
  const Case cases[] = {
      {0.0025, 0.01, 2.0, TRUE, 0.025},   // raised to a nice value not below the smallest
      {0.0025, 0.3, 2.0, TRUE, 0.8},
      {10.0, 0.01, 2.0, TRUE, 0.8},       // half of 4 mm, rounded down
      {0.8, 0.01, 2.0, TRUE, 0.8},
      {0.001, 0.01, 2.0, FALSE, -1.0},    // inch values: only the limits are checked
  };
  for (const Case& c : cases) {
    // The sum tells the two cases with cut-off 0.0025 apart: 2.51 for the minimum 0.01 and 2.8 for
    // 0.3.
    SCOPED_TRACE(c.dCutoff * 1000 + c.dMinimum);
    const double d = AdaptCutoff(c.dCutoff, c.dMinimum, c.dMaximum, c.bMetric);
    EXPECT_GE(d, c.dMinimum);
    EXPECT_LE(d, c.dMaximum);
    if (c.dExpected > 0.0) EXPECT_NEAR(d, c.dExpected, 1e-12);
  }
  // A cut-off no nice value can reach stays where 10 tries took it.
  EXPECT_LT(AdaptCutoff(0.001, 1e9, 2e9, TRUE), 1e9);
}

TEST_F(FilteringTest, TheRobustFilterGivesWayToTheGaussianAbove80000Points) {
  // The two sizes lie on either side of the limit: 200 x 200 is 40000 points and keeps the robust
  // filter, 300 x 300 is 90000 and falls back to the Gaussian one.
  for (int n : {200, 300}) {
    SCOPED_TRACE(n);
    // The filter type goes in through the stored defaults, because InitOperator loads it from
    // there; a value set on the operator beforehand would be replaced.
    ShellWriteProfileInt(u"Dialogs\\Filtered", u"FilterType", FILTER_CODE_ROBUST_REGRESSION);
    const int id = AddSource(MakeSurface(n, n, [](int x, int y) { return std::sin(x * 0.1) + y * 0.01; }));
    CFilteringOperator op(static_cast<UINT>(id));
    ASSERT_TRUE(op.InitOperator(FALSE));
    EXPECT_EQ(op.m_nFilterType, n * n > 80000 ? FILTER_CODE_GAUSSIAN : FILTER_CODE_ROBUST_REGRESSION);
  }
  // A binary image has no waviness or roughness to separate, so InitOperator must refuse it as a
  // source.
  auto* binary = new CBinaryMatrix(10, 10);
  const int id = AddSource(binary);
  CFilteringOperator op(static_cast<UINT>(id));
  EXPECT_FALSE(op.InitOperator(FALSE));
}

TEST_F(FilteringTest, DescriptionsAndNames) {
  CKXMatrix16* p = MakeProfile(2001, [](int x) { return std::sin(x * 0.05); });
  const int id = AddSource(p);
  // The operator is neither initialised nor run here: the descriptions depend on members set by
  // hand, and the filter type is still the constructor's, which must read as Gaussian.
  CFilteringOperator op(static_cast<UINT>(id));
  op.m_dCutoff = 0.8;
  op.m_bWantWaviness = FALSE, op.m_bWantRoughness = TRUE;
  const CString strCutoff = u", " + FormatNumberWithPrefs(0.8) + u" mm";
  EXPECT_EQ(op.GetDescription(1, p), u"Roughness filter, Gaussian Filter" + strCutoff);
  op.m_nFilterType = FILTER_CODE_SPLINE;
  op.m_bWantWaviness = TRUE;
  EXPECT_EQ(op.GetDescription(2, p), u"Waviness, Spline Filter" + strCutoff);
  op.m_nFilterType = FILTER_CODE_MOTIF;
  // Index 3 with the motif code yields neither an output word nor a filter word, yet the
  // separators stay, hence the two leading commas before the cut-off.
  EXPECT_EQ(op.GetDescription(3, p), u", , " + FormatNumberWithPrefs(0.8) + u" mm");
  EXPECT_EQ(op.GetDescription(1, nullptr), CString());
  op.m_dCutoff = 2.5;
  // The motif code is still set, so the new name carries no filter word. The source's name in
  // front and the trailing (2) must survive the replacement of the text between them.
  EXPECT_EQ(op.ReplaceDescriptionInName(u"P > Waviness, Gaussian Filter, 0.8 mm (2)", p),
            u"P > Waviness, " + FormatNumberWithPrefs(2.5) + u" mm (2)");
}

TEST_F(FilteringTest, AnUnknownFilterCodeFailsTheRunWithItsLogLine) {
  const int id = AddSource(MakeProfile(2001, [](int x) { return std::sin(x * 0.05); }));
  CFilteringOperator op(static_cast<UINT>(id));
  ASSERT_TRUE(op.InitOperator(FALSE));
  // Set after InitOperator, which would otherwise load the stored type over it. No dialog script
  // is installed, so the run has to work from the members as they stand.
  op.m_nFilterType = 8;
  op.m_bReuseParameters = TRUE;
  EXPECT_FALSE(op.RunOperator());
  EXPECT_EQ(op.m_lstResults.GetSize(), 0);
  EXPECT_NE(ReadLog().find("[Operator: Filtering] ERROR: bad filter type."), std::string::npos);
}

// ---- records ---------------------------------------------------------------------------------------

namespace {

// Builds the bytes of a record as schema s laid them out: roughness wanted, waviness not, type 7
// (spline), cut-off 0.25. Schema 2 ends in 64 zero bytes; schema 3 uses the first four of them for
// the end effects flag, leaving 60.
objects_test::Bytes FilteringRecord(unsigned s, LONG bEnds) {
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CFilteringOperator));
    ar << LONG(1) << LONG(0) << SHORT(7) << 0.25 << 0.0 << 0.0;
    if (s >= 3) ar << bEnds;
    if (s >= 3) model_archive::WriteZeros(ar, 60);
    if (s == 2) model_archive::WriteZeros(ar, 64);
  });
  // The head is written with the class's own schema number, so the number is overwritten
  // afterwards to make the reader take the path for schema s.
  SetOperatorRecordSchema(bytes, s);
  return bytes;
}

}  // namespace

TEST_F(FilteringTest, OldRecordsAreReadAndWrittenBackAsTheCurrentSchema) {
  for (unsigned s : {1u, 2u, 3u}) {
    SCOPED_TRACE(s);
    auto op = ReadOperatorRecord<CFilteringOperator>(FilteringRecord(s, 1), m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_TRUE(op->m_bWantRoughness);
    EXPECT_FALSE(op->m_bWantWaviness);
    EXPECT_EQ(op->m_nFilterType, FILTER_CODE_SPLINE);
    EXPECT_EQ(op->m_dCutoff, 0.25);
    // Schemas 1 and 2 have no such field, so the flag must read as off, although 1 was passed to
    // the builder.
    EXPECT_EQ(op->m_bManageEndEffects, s >= 3);
    // Whatever schema was read, schema 3 is written. Records of schemas 1 and 2 therefore gain a
    // zero flag and the reserve.
    EXPECT_EQ(StoreOperator(*op), FilteringRecord(3, s >= 3));
  }
  objects_test::Bytes newer = FilteringRecord(3, 0);
  SetOperatorRecordSchema(newer, 4);
  EXPECT_EQ(OperatorRecordCause(newer, m_doc.get()), CArchiveException::badSchema);
  objects_test::Bytes truncated = FilteringRecord(3, 0);
  // Cuts into the 60 trailing zeros, so every meaningful field is still present. The reader must
  // consume the reserve too and so notice the missing 30 bytes.
  truncated.resize(truncated.size() - 30);
  EXPECT_EQ(OperatorRecordCause(truncated, m_doc.get()), CArchiveException::endOfFile);
}

// ---- profile results show the whole profile ----------------------------------------------------------

TEST_F(FilteringTest, ProfileResultsShowTheWholeProfileWhateverTheFilterLeft) {
  struct Case {
    SHORT nFilterType;
    BOOL bManageEndEffects;
    BOOL bPreview;  // the dialog hands over its own results, with a cropped window
  };
  const Case cases[] = {
      {FILTER_CODE_GAUSSIAN, TRUE, FALSE},       {FILTER_CODE_GAUSSIAN, FALSE, FALSE},
      {FILTER_CODE_RC2, FALSE, FALSE},           {FILTER_CODE_SPLINE, TRUE, FALSE},
      {FILTER_CODE_ROBUST_REGRESSION, TRUE, FALSE}, {FILTER_CODE_DIN_VALLEY_SUPPRESSION, FALSE, FALSE},
      {FILTER_CODE_GAUSSIAN, TRUE, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nFilterType * 10 + c.bManageEndEffects + 100 * c.bPreview);
    const int id = AddSource(MakeProfile(3001, [](int x) { return std::sin(x * 0.03) + 0.2 * std::sin(x * 0.7); }));
    CKXMatrix16* source = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(id));
    m_host.m_script = [&](COperatorDialogRecord& r) {
      auto& rec = dynamic_cast<CFilteringDialogRecord&>(r);
      rec.m_nFilterType = c.nFilterType;
      rec.m_dCutoff = 0.25;
      rec.m_bManageEndEffects = c.bManageEndEffects;
      rec.m_bWantWaviness = rec.m_bWantRoughness = TRUE;
      if (c.bPreview) {
        for (int i = 0; i < 2; ++i) {
          // Stands for a preview whose window leaves out 250 columns at either end. Two are handed
          // over because both outputs are wanted, and the run must widen their windows again.
          auto* p = static_cast<CKXMatrix16*>(source->Clone());
          p->m_nWindowFirstColumn = 250;
          p->m_nWindowLastColumn = 2750;
          rec.m_PreviewResults.Add(p);
        }
      }
      return TRUE;
    };
    // The document is kept from case to case, so ids go on rising and the count equals the last
    // id. The first case has its results at 2 and 3, the second adds source 4 and finds 5 and 6.
    const INT_PTR before = m_doc->m_Bank.GetCount();
    ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_FILTERING, nullptr));
    for (int k = 1; k <= 2; ++k) {
      auto* r = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(static_cast<int>(before) + k));
      ASSERT_NE(r, nullptr) << k;
      EXPECT_EQ(r->m_nWindowFirstColumn, 0) << k;
      // Compared with the result's own width, not the source's 3001 columns, since a filter that
      // does not manage end effects may return a shorter profile.
      EXPECT_EQ(r->m_nWindowLastColumn, r->GetNx() - 1) << k;
    }
  }
}
