// The resampling operator: sizes and spacings, ratio, Z requantisation, the proposed spacings, its
// stored defaults, its records old and new, and its life in a document.
#include <cmath>
#include <limits>

#include "NumbersPrefs.h"
#include "OperatorCatalogue.h"
#include "OperatorCommands.h"
#include "OperatorHelpers.h"
#include "RegistryHelpers.h"
#include "ResamplingOperator.h"
#include "operator_fixture.h"
#include "record_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_RESAMPLING = 33206;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Height difference (µm) between two points of a matrix.
double Rise(const CKXMatrix16& m, int i0, int j0, int i1, int j1) {
  // Raw levels are subtracted before scaling, so the Z offset cancels and matrices with different
  // offsets or quantisation can be compared. Ten levels of 0.0001 mm give 10 * 0.0001 * 1000 = 1
  // µm.
  return (static_cast<double>(m.At(i1, j1)) - m.At(i0, j0)) * m.GetStepMm(AXIS_Z) * 1000.0;
}

}  // namespace

class ResamplingTest : public OperatorTest {
 protected:
  // Goes the whole way through the document: the command is run by its id and fill answers the
  // dialog. The cast turns a result of another class into nullptr, so callers check the pointer
  // before they use it.
  CKXMatrix16* Resample(const std::function<void(CResamplingDialogRecord&)>& fill) {
    return dynamic_cast<CKXMatrix16*>(RunScripted(*m_doc, m_host, ID_RESAMPLING, fill));
  }
  std::unique_ptr<CResamplingOperator> Run(int id, const std::function<void(CResamplingDialogRecord&)>& fill) {
    return DefineAndRun<CResamplingOperator>(m_host, id, fill);
  }
  CResamplingOperator* OperatorOf(int id) {
    return dynamic_cast<CResamplingOperator*>(m_doc->m_Bank.FindItemById(id)->m_pOperator);
  }
};

TEST_F(ResamplingTest, AProfileBySpacingKeepsSlopeAndLength) {
  // 1000 points at 1 µm: 0.999 mm.
  AddSource(MakeProfile(1000, [](int x) { return 0.05 * x; }));
  auto* r = Resample([](CResamplingDialogRecord& rec) {
    EXPECT_EQ(rec.m_strDialog, CString(u"C2DResamplingDlg"));
    rec.m_nXYChoice = RESAMPLING_BY_SPACINGS;
    rec.m_dXSpacing = 0.002;
  });
  ASSERT_NE(r, nullptr);
  // 0.999 / 0.002 = 499.5: the 499 whole spacings give 500 points, as both ends count.
  EXPECT_EQ(r->GetNx(), 500);
  EXPECT_EQ(r->GetNy(), 1);
  EXPECT_DOUBLE_EQ(r->GetStepMm(AXIS_X), 0.002);
  EXPECT_NEAR(Rise(*r, 0, 0, 499, 0) / (499 * 2.0), 0.05, 1e-4);
  CString strLevels;
  strLevels.Format(u"%d", static_cast<int>(r->GetZMax() - r->GetZMin()));
  EXPECT_EQ(r->GetName(), CString(u"P > Resampled, 500 x ") + strLevels);
}

TEST_F(ResamplingTest, ASurfaceBySpacingsCountsBothEndsAndKeepsSlope) {
  // 0.1 mm by 0.05 mm at 0.003 mm: 34 by 17 points, one spacing short of the length at most.
  AddSource(MakeSurface(101, 51, [](int x, int y) { return 0.02 * x + 0.01 * y; }));
  auto* r = Resample([](CResamplingDialogRecord& rec) {
    EXPECT_EQ(rec.m_strDialog, CString(u"CResamplingDlg"));
    rec.m_nXYChoice = RESAMPLING_BY_SPACINGS;
    rec.m_bSameSpacing = TRUE;
    rec.m_dXSpacing = 0.003;
    rec.m_dYSpacing = 99.0;  // unused: the same spacing for both
  });
  ASSERT_NE(r, nullptr);
  // 0.1 / 0.003 = 33.3 and 0.05 / 0.003 = 16.7. The fraction is cut and one point added, which
  // gives 34 and 17.
  EXPECT_EQ(r->GetNx(), 34);
  EXPECT_EQ(r->GetNy(), 17);
  EXPECT_DOUBLE_EQ(r->GetStepMm(AXIS_X), 0.003);
  EXPECT_DOUBLE_EQ(r->GetStepMm(AXIS_Y), 0.003);
  // The last point falls at 33 * 0.003 = 0.099 mm in X and 16 * 0.003 = 0.048 mm in Y: the result
  // may end short of the source, but by less than one spacing.
  EXPECT_GT(r->GetXLengthMm(), 0.1 - 0.003);
  EXPECT_GT(r->GetYLengthMm(), 0.05 - 0.003);
  EXPECT_NEAR(Rise(*r, 0, 0, 33, 0) / (33 * 3.0), 0.02, 1e-3);
  EXPECT_NEAR(Rise(*r, 0, 0, 0, 16) / (16 * 3.0), 0.01, 1e-3);
}

TEST_F(ResamplingTest, SizesFollowTheRatioAndNeverFallBelowTwo) {
  struct Case {
    int nx, ny;
    double dXSize, dYSize;
    int nExpectedX, nExpectedY;
  };
  // With the ratio kept, the longer side leads and the other entry, 7 or 150 here, has no effect
  // beyond it: 150 of 300 in X gives 200 * 150 / 300 = 100 in Y. A size of 1 is raised to 2, the
  // fewest points with a spacing between them, and so is the Y that follows from it.
  const Case cases[] = {
      {300, 200, 150, 7, 150, 100},  // landscape: Y from X
      {300, 200, 1, 7, 2, 2},
      {200, 300, 7, 150, 100, 150},  // portrait: X from Y
      {30, 20, 1e12, 40, 40, 40},    // without the ratio the sizes stand (see below)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nx * 1000 + c.ny);
    // The 1e12 in the last row is a mark and not a size: it turns the ratio off, and 40 goes to
    // the dialog in its place.
    const bool bRatio = c.dXSize < 1e6;
    const int id = AddSource(MakeSurface(c.nx, c.ny, [](int x, int y) { return 0.01 * (x + y); }));
    auto op = Run(id, [&](CResamplingDialogRecord& rec) {
      rec.m_nXYChoice = RESAMPLING_BY_SIZES;
      rec.m_dXSize = bRatio ? c.dXSize : 40.0;
      rec.m_dYSize = c.dYSize;
      rec.m_bMaintainRatio = bRatio;
    });
    ASSERT_NE(op, nullptr);
    auto* r = dynamic_cast<CKXMatrix16*>(op->m_lstResults[0]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetNx(), c.nExpectedX);
    EXPECT_EQ(r->GetNy(), c.nExpectedY);
    // The extent stays.
    EXPECT_NEAR(r->GetXLengthMm(), (c.nx - 1) * 0.001, 1e-9);
  }
}

TEST_F(ResamplingTest, ZSpacingRequantisesOnlyBetweenTenLevelsAndTwoToThe24) {
  struct Case {
    double dZSpacing;  // mm; the surface spans 1 µm
    bool bRequantised;
  };
  const Case cases[] = {
      {0.0001, true},    // 10 levels
      {0.00002, true},   // 50 levels
      {0.0002, false},   // 5 levels
      {1e-14, false},    // 10^8 levels
      {0.0, false},      // no spacing
      {kNaN, false},
  };
  // The heights run evenly from 0 at (0, 0) to 399 / 399 = 1 µm at (19, 19), so a positive spacing
  // asks for 0.001 mm / spacing levels: 10 for 0.0001 and 5 for 0.0002.
  const int id = AddSource(MakeSurface(20, 20, [](int x, int y) { return (x + 20 * y) / 399.0; }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dZSpacing);
    auto op = Run(id, [&](CResamplingDialogRecord& rec) {
      rec.m_nXYChoice = RESAMPLING_KEEP_SIZE;
      rec.m_bChangeZ = TRUE;
      rec.m_dZSpacing = c.dZSpacing;
    });
    ASSERT_NE(op, nullptr);
    auto* r = dynamic_cast<CKXMatrix16*>(op->m_lstResults[0]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetNx(), 20);
    // The dialog asks for a Z change in each case. A refused spacing does not fail the run; it
    // shows afterwards in the operator, whose keep flag then reads TRUE.
    EXPECT_EQ(op->m_bKeepOriginalResolution, !c.bRequantised);
    if (c.bRequantised) {
      EXPECT_DOUBLE_EQ(r->GetStepMm(AXIS_Z), c.dZSpacing);
      EXPECT_NEAR(r->GetZMax() - r->GetZMin(), 0.001 / c.dZSpacing, 1.0);
    } else {
      EXPECT_EQ(op->m_nZLevels, 1000);
    }
    // The heights stay where they were, to a level.
    EXPECT_NEAR(Rise(*r, 0, 0, 19, 19), 1.0, c.bRequantised ? c.dZSpacing * 1000.0 : 0.002);
  }
}

TEST_F(ResamplingTest, ASpacingThatIsNotPositiveAndFiniteKeepsTheInputsSize) {
  // Each of these values reaches both axes, as the same spacing is asked for, and profile and
  // surface must both turn it down. The run still succeeds, with the point counts and the 0.001 mm
  // step of the input.
  for (double d : {0.0, -0.002, kNaN, kInf}) {
    SCOPED_TRACE(d);
    for (bool bProfile : {true, false}) {
      const int id = AddSource(bProfile ? MakeProfile(50, [](int x) { return 0.1 * x; })
                                        : MakeSurface(50, 30, [](int x, int y) { return 0.1 * x + y; }));
      auto op = Run(id, [&](CResamplingDialogRecord& rec) {
        rec.m_nXYChoice = RESAMPLING_BY_SPACINGS;
        rec.m_dXSpacing = d;
        rec.m_bSameSpacing = TRUE;
      });
      ASSERT_NE(op, nullptr);
      auto* r = dynamic_cast<CKXMatrix16*>(op->m_lstResults[0]);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->GetNx(), 50);
      EXPECT_EQ(r->GetNy(), bProfile ? 1 : 30);
      EXPECT_DOUBLE_EQ(r->GetStepMm(AXIS_X), 0.001);
    }
  }
  // The quotient 1e600 is beyond the range of a double, so the count is capped at INT_MAX;
  // converting such a value to int directly would be undefined. A NaN length gives a count of 0.
  EXPECT_EQ(PointCountForSpacing(1e300, 1e-300), INT_MAX);
  EXPECT_EQ(PointCountForSpacing(kNaN, 0.1), 0);
}

TEST_F(ResamplingTest, ProposedSpacings) {
  struct Case {
    double dCount, dStepMm;
    const char16_t* pszUnit;
    BOOL bNice;
    std::vector<double> expected;
  };
  // Count times step is the length to divide, 1 mm in the first row. The nice lists hold nine
  // values in 1-2-5 steps, the plain ones seven powers of ten, both from coarse to fine and in mm.
  // The sign of the step has no effect, and a zero count or a NaN step gives an empty list. For
  // inches the values are made in that unit and converted: 0.05 in is 1.27 mm.
  const Case cases[] = {
      {1000, 0.001, u"mm", TRUE, {0.05, 0.02, 0.01, 0.005, 0.002, 0.001, 0.0005, 0.0002, 0.0001}},
      {1000, -0.001, u"mm", FALSE, {0.1, 0.01, 0.001, 1e-4, 1e-5, 1e-6, 1e-7}},
      // 1 inch: built in inches.
      {1000, 0.0254, u"in", TRUE, {1.27, 0.508, 0.254, 0.127, 0.0508, 0.0254, 0.0127, 0.00508, 0.00254}},
      {3, 0.001, u"mm", TRUE, {0.0002, 0.0001, 0.00005, 0.00002, 0.00001, 0.000005, 0.000002, 0.000001, 0.0000005}},
      {0, 0.001, u"mm", TRUE, {}},
      {100, kNaN, u"mm", FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dCount * c.dStepMm);
    const std::vector<double> got = ProposedSpacings(c.dCount, c.dStepMm, c.pszUnit, c.bNice);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], c.expected[i] * 1e-9) << i;
  }
  // A profile's X drops what is not above a thousandth of its step; Z counts levels.
  const int id = AddSource(MakeProfile(1000, [](int x) { return x * 0.1; }));
  CResamplingOperator op(static_cast<UINT>(id));
  std::vector<double> steps;
  // A length of 1 mm gives seven powers of ten, from 0.1 to 1e-7. A thousandth of the 0.001 mm
  // step is 1e-6, and a value equal to that limit is dropped too, so 1e-6 and 1e-7 go and five
  // remain.
  op.GetProposedSteps(steps, 1);
  EXPECT_EQ(steps, (std::vector<double>{0.1, 0.01, 0.001, 1e-4, 1e-5}));
  op.GetProposedSteps(steps, 3);  // 99.9 µm of Z: from 0.001 mm down to 1e-8 mm
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_DOUBLE_EQ(steps.front(), 0.001);
  // There is no axis 4. The six values of the call before must be gone: the vector is cleared even
  // when nothing is added.
  op.GetProposedSteps(steps, 4);
  EXPECT_TRUE(steps.empty());
}

TEST_F(ResamplingTest, Descriptions) {
  const int id = AddSource(MakeSurface(30, 20, [](int x, int) { return 0.01 * x; }));
  CResamplingOperator op(static_cast<UINT>(id));
  const CKXObject* s = m_doc->m_Bank.FindStudiableById(id);
  EXPECT_EQ(op.GetDescription(2, nullptr), CString());
  EXPECT_EQ(op.GetDescription(1, s), CString(u"Resampling"));
  // With the size flag off, the text names the sizes as long as m_bChangeXYSpacing is FALSE; once
  // that is set below, the spacings take their place.
  op.m_bKeepOriginalSize = FALSE;
  op.m_nXSize = 150, op.m_nYSize = 100;
  EXPECT_EQ(op.GetDescription(2, s), CString(u"Resampled, 150 points x 100 lines"));
  op.m_bChangeXYSpacing = TRUE;
  op.m_bKeepOriginalResolution = FALSE;
  // The expected numbers pass through the same formatting as the text, so number preferences
  // cannot upset the comparison. No spacing was given to this operator: 0.001 mm is the surface's
  // own step.
  const CString strStep = FormatNumberWithPrefs(0.001), strZ = FormatNumberWithPrefs(1e-6);
  EXPECT_EQ(op.GetDescription(5, s), u"?, X spacing (" + strStep + u" mm), Y spacing (" + strStep +
                                         u" mm), on Z (" + strZ + u" mm)");
}

TEST_F(ResamplingTest, StoredDefaultsAreTheDialogsLastAnswersAndOddValuesAreIgnored) {
  const int id = AddSource(MakeSurface(101, 51, [](int x, int) { return 0.01 * x; }));
  m_host.m_script = [](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CResamplingDialogRecord&>(r);
    rec.m_nXYChoice = RESAMPLING_BY_SPACINGS;
    rec.m_bSameSpacing = FALSE;
    rec.m_dXSpacing = 0.003, rec.m_dYSpacing = 0.005;
    return TRUE;
  };
  {
    // The block ends this operator before the next one is made, so the answers have to reach the
    // next one through the registry.
    CResamplingOperator op(static_cast<UINT>(id));
    ASSERT_TRUE(op.InitOperator(FALSE));
    ASSERT_TRUE(op.DefineOperator(nullptr));
  }
  const CString section(u"Dialogs\\Resampling");
  // Doubles are stored as encoded text. Comparing with EncodeRegistryDouble pins that form, and it
  // is why plain decimal text counts as an odd value further down.
  EXPECT_EQ(CRegistryHelpers::ReadRegistryString(HKEY_CURRENT_USER, section, u"m_dXSpacing", CString()),
            EncodeRegistryDouble(0.003));
  CResamplingOperator next(static_cast<UINT>(id));
  ASSERT_TRUE(next.InitOperator(FALSE));
  EXPECT_FALSE(next.m_bKeepOriginalSize);
  EXPECT_TRUE(next.m_bChangeXYSpacing);
  EXPECT_FALSE(next.m_bUseSameSpacingForXAndY);
  EXPECT_DOUBLE_EQ(next.m_dYSpacing, 0.005);
  // A flag of 2 and a spacing in decimal text are not stored values: the defaults stand.
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, section, u"m_bChangeXYSpacing", 2);
  CRegistryHelpers::WriteRegistryString(HKEY_CURRENT_USER, section, u"m_dXSpacing", u"0.004");
  // Two operators start with opposite flags and each keeps its own through InitOperator. One alone
  // would not show whether the stored 2 was ignored or read as that very value.
  CResamplingOperator odd(static_cast<UINT>(id));
  odd.m_bChangeXYSpacing = FALSE;
  ASSERT_TRUE(odd.InitOperator(FALSE));
  EXPECT_FALSE(odd.m_bChangeXYSpacing);
  CResamplingOperator odd2(static_cast<UINT>(id));
  odd2.m_bChangeXYSpacing = TRUE;
  ASSERT_TRUE(odd2.InitOperator(FALSE));
  EXPECT_DOUBLE_EQ(odd2.m_dXSpacing, -1.0);
  // Cancel changes nothing.
  m_host.m_script = [](COperatorDialogRecord&) { return FALSE; };
  EXPECT_FALSE(odd2.DefineOperator(nullptr));
  EXPECT_DOUBLE_EQ(odd2.m_dXSpacing, -1.0);
}

TEST_F(ResamplingTest, OtherKindsAreRefused) {
  const int id = AddSource(new CKXMatrix16Series(2));
  CResamplingOperator op(static_cast<UINT>(id));
  EXPECT_FALSE(op.InitOperator(FALSE));
  EXPECT_FALSE(op.DefineOperator(nullptr));
  EXPECT_FALSE(op.RunOperator());
  EXPECT_FALSE(IsOperatorCommandEnabled(m_doc.get(), ID_RESAMPLING));
  AddSource(MakeProfile(10, [](int x) { return x; }));
  EXPECT_TRUE(IsOperatorCommandEnabled(m_doc.get(), ID_RESAMPLING));
}

// ---- records ---------------------------------------------------------------------------------------

namespace {

// The members stand in the order in which they are archived, the flags as LONG because each takes
// four bytes. The initial values of dX, dY, bChange and bSame are also what the reader must supply
// when an older record lacks them, so changing one here changes what the tests expect.
struct TFields {
  LONG bKeep = 0, nX = 300, nY = 200, nZ = 500, bRatio = 1;
  double dZ = -1.0, dX = -1.0;
  LONG bKeepZ = 1;
  double dY = -1.0;
  LONG bChange = 0, bSame = 1;
};

// A resampling record of the given schema, its fields as that schema has them.
objects_test::Bytes ResamplingRecord(unsigned s, const TFields& f) {
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CResamplingOperator));
    if (s >= 11) ar << f.bKeep;
    // Sizes are left out when the original size is kept; a reader that expected them anyway would
    // take nZ for nX and be wrong from there on. Before schema 11 there is no flag and the sizes
    // are present in each record.
    if (s < 11 || !f.bKeep) ar << f.nX << f.nY;
    ar << f.nZ;
    // Schema 1 has an extra double here and an extra LONG after the ratio. A reader that did not
    // step over both would put their bytes into the members that follow.
    if (s == 1) ar << 123.0;
    ar << f.bRatio;
    if (s >= 10) ar << f.dZ;
    if (s == 1) ar << LONG(7);
    if (s >= 20) ar << f.dX;
    if (s >= 12) ar << f.bKeepZ;
    if (s >= 21) ar << f.dY << f.bChange << f.bSame;
    // Schemas 3 to 11 end in 64 zeros and 12 to 19 in 60, which with the four bytes of bKeepZ make
    // 64 again. From 20 on it is 64 after all the fields.
    if (s >= 3) model_archive::WriteZeros(ar, s >= 12 && s <= 19 ? 60 : 64);
  });
  SetOperatorRecordSchema(bytes, s);
  return bytes;
}

}  // namespace

TEST_F(ResamplingTest, OldRecordsAreReadAndWrittenBackAsTheCurrentSchema) {
  struct Case {
    unsigned nSchema;
    TFields in;
    TFields expected;  // as read
  };
  TFields s21;
  s21.bKeep = 0, s21.nX = 64, s21.nY = 32, s21.dZ = 0.0001, s21.dX = 0.002, s21.bKeepZ = 0, s21.dY = 0.004;
  s21.bChange = 1, s21.bSame = 0;
  // Schema 15 stores dZ and bKeepZ but not the four later fields. The dX, dY, bChange and bSame
  // copied here are therefore not written, and the reader has to fall back to their defaults.
  TFields s15 = s21;
  s15.bKeepZ = 1;
  TFields s15read = s15;
  s15read.dX = -1.0, s15read.dY = -1.0, s15read.bChange = 0, s15read.bSame = 1;
  TFields old;  // schemas 1 and 2: no keep flag (0), no Z spacing, Z resolution not kept
  old.bKeepZ = 0;
  const Case cases[] = {{1, old, old}, {2, old, old}, {15, s15, s15read}, {21, s21, s21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nSchema);
    auto op = ReadOperatorRecord<CResamplingOperator>(ResamplingRecord(c.nSchema, c.in), m_doc.get());
    ASSERT_NE(op, nullptr);
    const TFields& e = c.expected;
    EXPECT_EQ(op->m_bKeepOriginalSize, e.bKeep);
    EXPECT_EQ(op->m_nXSize, e.nX);
    EXPECT_EQ(op->m_nYSize, e.nY);
    EXPECT_EQ(op->m_nZLevels, e.nZ);
    EXPECT_EQ(op->m_bMaintainRatio, e.bRatio);
    EXPECT_EQ(op->m_dZSpacing, e.dZ);
    EXPECT_EQ(op->m_dXSpacing, e.dX);
    EXPECT_EQ(op->m_bKeepOriginalResolution, e.bKeepZ);
    EXPECT_EQ(op->m_dYSpacing, e.dY);
    EXPECT_EQ(op->m_bChangeXYSpacing, e.bChange);
    EXPECT_EQ(op->m_bUseSameSpacingForXAndY, e.bSame);
    EXPECT_EQ(StoreOperator(*op), ResamplingRecord(21, e));
  }
  // A kept size stores no sizes.
  TFields kept;
  kept.bKeep = 1;
  auto op = ReadOperatorRecord<CResamplingOperator>(ResamplingRecord(21, kept), m_doc.get());
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(StoreOperator(*op), ResamplingRecord(21, kept));
}

TEST_F(ResamplingTest, HostileRecordsFailAsArchiveErrors) {
  objects_test::Bytes newer = ResamplingRecord(21, TFields());
  SetOperatorRecordSchema(newer, 22);
  EXPECT_EQ(OperatorRecordCause(newer, m_doc.get()), CArchiveException::badSchema);
  objects_test::Bytes truncated = ResamplingRecord(21, TFields());
  // The cut falls inside the closing 64 zeros: the settings are all there, yet a record without
  // its full tail must still fail.
  truncated.resize(truncated.size() - 30);
  EXPECT_EQ(OperatorRecordCause(truncated, m_doc.get()), CArchiveException::endOfFile);
}

// ---- in a document ---------------------------------------------------------------------------------

TEST_F(ResamplingTest, SavedOpenedAndRebuiltADocumentGivesIdenticalResults) {
  AddSource(MakeSurface(101, 51, [](int x, int y) { return 0.02 * x + 0.3 * std::sin(y * 0.4); }));
  auto* first = Resample([](CResamplingDialogRecord& rec) {
    rec.m_nXYChoice = RESAMPLING_BY_SPACINGS;
    rec.m_dXSpacing = 0.003;
    rec.m_bChangeZ = TRUE;
    rec.m_dZSpacing = 0.00001;
  });
  ASSERT_NE(first, nullptr);
  CKXDocument second, third;
  ASSERT_TRUE(OpenBank(SaveBank(*m_doc), second));
  auto* rebuilt = dynamic_cast<CKXMatrix16*>(second.m_Bank.FindStudiableById(2));
  ASSERT_NE(rebuilt, nullptr);
  ASSERT_EQ(rebuilt->GetNx(), first->GetNx());
  ASSERT_EQ(rebuilt->GetNy(), first->GetNy());
  // Exact equality is meant: the rebuilt result comes from the same arithmetic on the same input,
  // so steps and levels must agree without a tolerance.
  EXPECT_EQ(rebuilt->GetStepMm(AXIS_X), first->GetStepMm(AXIS_X));
  EXPECT_EQ(rebuilt->GetStepMm(AXIS_Z), first->GetStepMm(AXIS_Z));
  for (int y = 0; y < rebuilt->GetNy(); ++y)
    for (int x = 0; x < rebuilt->GetNx(); ++x) ASSERT_EQ(rebuilt->At(x, y), first->At(x, y)) << x << "," << y;
  const objects_test::Bytes bytes = SaveBank(second);
  ASSERT_TRUE(OpenBank(bytes, third));
  EXPECT_EQ(SaveBank(third), bytes);
}

TEST_F(ResamplingTest, NewDataKeepsASpacingThatFitsAndFallsBackToItsSizeOtherwise) {
  AddSource(MakeSurface(101, 51, [](int x, int) { return 0.02 * x; }));
  ASSERT_NE(Resample([](CResamplingDialogRecord& rec) {
              rec.m_nXYChoice = RESAMPLING_BY_SPACINGS;
              rec.m_dXSpacing = 0.003;
            }),
            nullptr);
  struct Case {
    int nx, ny;
    int nExpectedX, nExpectedY;
  };
  // 0.3 mm: 0.003 is among the proposals; 0.01 mm: it is above them all.
  const Case cases[] = {{301, 101, 101, 34}, {11, 11, 11, 11}};
  // In this mode the stored spacing is checked against the proposals for the new input, and is not
  // simply taken over. Replacing the source re-runs the resampling, so the result is looked up
  // again by its id in each round.
  m_doc->m_nOpenMode = OPEN_NEW_DATA;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nx);
    ASSERT_TRUE(m_doc->ReplaceBankStudiable(0, MakeSurface(c.nx, c.ny, [](int x, int) { return 0.02 * x; }), FALSE));
    auto* r = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(2));
    ASSERT_NE(r, nullptr);
    // 0.3 / 0.003 is 100 intervals, so 101 points, and 0.1 / 0.003 = 33.3 gives 34. Neither 0.3
    // nor 0.003 is exact in binary, and the count must not lose its last point to that.
    EXPECT_EQ(r->GetNx(), c.nExpectedX);
    EXPECT_EQ(r->GetNy(), c.nExpectedY);
  }
  m_doc->m_nOpenMode = OPEN_PLAIN;
}
