// Generated profiles and surfaces: forms as asked, steps, sizes refused before anything is made,
// and documents that regenerate the same surface whatever the user's profile holds later.
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "ProfileAccess.h"
#include "SurfaceGeneratorOperator.h"
#include "SurfaceGenerators.h"
#include "pair_fixture.h"
#include "record_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_SURFACE_GENERATOR = 33228;

// Points of a row at the surface's lowest level.
int PointsAtBottom(const CKXMatrix16& m, int y) {
  int n = 0;
  for (int x = 0; x < m.GetNx(); ++x) n += m.At(x, y) == m.GetZMin();
  return n;
}

}  // namespace

class SurfaceGeneratorTest : public PairOperatorTest {
 protected:
  std::unique_ptr<CKXMatrix16> Generate(const TSurfaceGeneratorParameters& p) {
    CSurfaceGeneratorOperator op;
    op.m_p = p;
    if (!op.RunOperator()) return nullptr;
    std::unique_ptr<CKXMatrix16> result(static_cast<CKXMatrix16*>(op.m_lstResults[0]));
    op.m_lstResults.RemoveAll();
    return result;
  }
};

TEST_F(SurfaceGeneratorTest, FormsGiveTheirPeriodRangeAndHolesOnStepsOfTheLength) {
  TSurfaceGeneratorParameters p;  // 256 x 256 points over 1 x 1 mm
  p.m_nForm = GENERATOR_SINE_X;
  p.m_dPeriod = 0.25;
  p.m_dRange = 40.0;
  auto sine = Generate(p);
  ASSERT_TRUE(sine);
  EXPECT_DOUBLE_EQ(sine->GetStep(AXIS_X), 1000.0 / 255.0);
  EXPECT_DOUBLE_EQ(sine->GetStep(AXIS_Y), 1000.0 / 255.0);
  EXPECT_EQ(sine->GetStepUnit(AXIS_X), CString(u"\u00B5m"));
  EXPECT_NEAR((sine->GetZMax() - sine->GetZMin()) * sine->GetStepMm(AXIS_Z) * 1000.0, 40.0, 0.5);
  // A period of 0.25 mm: the row repeats every 63.75 points.
  const double zStep = sine->GetStepMm(AXIS_Z) * 1000.0;
  EXPECT_NEAR((sine->At(0, 0) - sine->At(255, 0)) * zStep, 0.0, 0.5);
  EXPECT_NEAR((sine->At(0, 0) - sine->At(64, 0)) * zStep, 0.0, 0.6);
  EXPECT_NEAR(std::fabs(sine->At(0, 0) - sine->At(32, 0)) * zStep, 40.0, 0.6);

  // Holes of 25 % x 50 % of the lengths.
  p.m_nForm = GENERATOR_RECTANGULAR_VOLUME;
  p.m_dHoleSizeX = 25.0, p.m_dHoleSizeY = 50.0;
  auto holes = Generate(p);
  ASSERT_TRUE(holes);
  EXPECT_NEAR(PointsAtBottom(*holes, 128), 64, 2);
  EXPECT_EQ(PointsAtBottom(*holes, 10), 0);

  // A profile over 2 mm.
  p.m_nForm = GENERATOR_TRIANGLE_X;
  p.m_nNbPoints = 128, p.m_nNbLines = 1, p.m_dXLength = 2.0;
  auto profile = Generate(p);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->GetNy(), 1);
  EXPECT_DOUBLE_EQ(profile->GetStep(AXIS_X), 2000.0 / 127.0);
}

TEST_F(SurfaceGeneratorTest, LengthsAndRangeAreThoseAskedWhateverTheUsersUnitSystem) {
  // The lengths are asked in mm and the range in µm: a user who works in inches gets the same
  // surface, whatever units it is shown in.
  struct TRestore {
    CNumbersPrefs& prefs;
    BOOL bMetric;
    ~TRestore() { prefs.m_bMetricSystem = bMetric; }
  } restore{GetNumbersPrefs(), GetNumbersPrefs().m_bMetricSystem};
  for (const BOOL bMetric : {TRUE, FALSE}) {
    SCOPED_TRACE(bMetric ? "metric" : "imperial");
    restore.prefs.m_bMetricSystem = bMetric;
    TSurfaceGeneratorParameters p;  // 256 x 256 points over 1 x 1 mm
    p.m_nForm = GENERATOR_SINE_X;
    p.m_dXLength = 1.0, p.m_dYLength = 0.5;
    p.m_dPeriod = 0.25;
    p.m_dRange = 40.0;
    auto sine = Generate(p);
    ASSERT_TRUE(sine);
    EXPECT_NEAR(sine->GetStepMm(AXIS_X) * (sine->GetNx() - 1), 1.0, 1e-9);
    EXPECT_NEAR(sine->GetStepMm(AXIS_Y) * (sine->GetNy() - 1), 0.5, 1e-9);
    EXPECT_NEAR((sine->GetZMax() - sine->GetZMin()) * sine->GetStepMm(AXIS_Z) * 1000.0, 40.0, 0.5);
  }
}

TEST_F(SurfaceGeneratorTest, TheCylinderUnknownFormsAndRefusedSizesMakeNothing) {
  struct Case {
    int nForm, nPoints, nLines;
  };
  const Case cases[] = {{GENERATOR_CYLINDER, 64, 64}, {17, 64, 64},  {-1, 64, 64},   {1, 127, 1},
                        {1, 64, 3},                   {1, 3, 64},    {1, 2049, 64}, {1, 64, 2049},
                        {1, 64, 0},                   {1, 64, -5},   {1, 0, 1}};
  for (const Case& c : cases) {
    TSurfaceGeneratorParameters p;
    p.m_nForm = c.nForm, p.m_nNbPoints = c.nPoints, p.m_nNbLines = c.nLines;
    EXPECT_FALSE(Generate(p)) << c.nForm << " " << c.nPoints << "x" << c.nLines;
  }
  TSurfaceGeneratorParameters p;
  p.m_nNbPoints = 2048, p.m_nNbLines = 4;
  EXPECT_TRUE(Generate(p));
}

TEST_F(SurfaceGeneratorTest, ADocumentRegeneratesTheSameSurfaceAfterTheProfileChanged) {
  AddSource(MakeSurface(8, 8, [](int x, int y) { return x + y; }));
  m_host.m_script = [](COperatorDialogRecord& r) {
    auto& p = dynamic_cast<CSurfaceGeneratorDialogRecord&>(r).m_parameters;
    p.m_nForm = GENERATOR_ELLIPTICAL_VOLUME;
    p.m_nNbPoints = 64, p.m_nNbLines = 48;
    p.m_dHoleSizeX = 40.0, p.m_dHoleSizeY = 30.0;
    return TRUE;
  };
  const auto made = RunCommand(ID_SURFACE_GENERATOR);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->GetName(), CString(u"Generated surface"));
  EXPECT_EQ(OperatorOf<CSurfaceGeneratorOperator>(2)->m_aInputIds.GetSize(), 0);
  // The choices became the profile's; another user's values change them afterwards.
  EXPECT_EQ(ShellGetProfileInt(u"Dialogs\\SurfaceGenerator", u"Form", 0), static_cast<UINT>(GENERATOR_ELLIPTICAL_VOLUME));
  WriteOperatorDouble(u"Dialogs\\SurfaceGenerator", u"HoleSizeX", 10.0);
  WriteOperatorDouble(u"Dialogs\\SurfaceGenerator", u"HoleSizeY", 10.0);
  // The stored record re-run while a document re-applies its operators.
  auto* op = OperatorOf<CSurfaceGeneratorOperator>(2);
  ASSERT_NE(op, nullptr);
  m_doc->m_nOpenMode = OPEN_FILE;
  auto reread = ReadOperatorRecord<CSurfaceGeneratorOperator>(StoreOperator(*op), m_doc.get());
  ASSERT_TRUE(reread);
  ASSERT_TRUE(reread->InitOperator(FALSE));
  ASSERT_TRUE(reread->RunOperator());
  std::unique_ptr<CKXObject> again(reread->m_lstResults[0]);
  reread->m_lstResults.RemoveAll();
  m_doc->m_nOpenMode = OPEN_PLAIN;
  ExpectSameHeights(again.get(), made[0]);
  // A saved and opened document holds the same surface.
  CKXDocument second;
  ASSERT_TRUE(PairOperatorTest::OpenBank(PairOperatorTest::SaveBank(*m_doc), second));
  ExpectSameHeights(second.m_Bank.FindStudiableById(2), made[0]);
}

TEST_F(SurfaceGeneratorTest, RecordsOfEverySchemaReadAsTheyWereAndWriteBackAsTheCurrentOne) {
  for (unsigned nSchema = 1; nSchema <= 6; ++nSchema) {
    SCOPED_TRACE(nSchema);
    objects_test::Bytes bytes = objects_test::Store([nSchema](CArchive& ar) {
      WriteOperatorHead(ar, RUNTIME_CLASS(CSurfaceGeneratorOperator));
      ar << LONG(1) << 0.4 << 2.0 << 3.0 << LONG(200) << LONG(1) << 0.3 << 50.0 << LONG(12) << LONG(1) << 61.0
         << 8.0 << 13.0 << CString(u"x*y");
      if (nSchema >= 2) ar << LONG(1) << 5.0;
      if (nSchema >= 3) ar << 0.6 << 70.0;
      if (nSchema >= 5) ar << 2.0;
      if (nSchema >= 6) ar << LONG(1) << LONG(9);
      if (nSchema >= 4) model_archive::WriteZeros(ar, 64);
    });
    SetOperatorRecordSchema(bytes, nSchema);
    auto op = ReadOperatorRecord<CSurfaceGeneratorOperator>(bytes, m_doc.get());
    ASSERT_TRUE(op);
    const TSurfaceGeneratorParameters& p = op->m_p;
    EXPECT_EQ(p.m_nNbPoints, 200);
    EXPECT_EQ(p.m_nForm, 12);
    EXPECT_EQ(p.m_strEquation, CString(u"x*y"));
    EXPECT_EQ(p.m_dSlope, nSchema >= 2 ? 5.0 : 10.0);
    EXPECT_EQ(p.m_dRange2, nSchema >= 3 ? 70.0 : 100.0);
    EXPECT_EQ(p.m_dZSpacing, nSchema >= 5 ? 2.0 : 1.0);
    EXPECT_EQ(p.m_nNbOutliers, nSchema >= 6 ? 9 : 1);
    // No stored extras: the fixed defaults, never the profile's.
    EXPECT_EQ(p.m_dHoleSizeX, 25.0);
    EXPECT_EQ(p.m_dHoleSizeY, 25.0);
    EXPECT_EQ(p.m_dTheta, 10.0);
    // Written as the current schema and read again, nothing changes.
    auto again = ReadOperatorRecord<CSurfaceGeneratorOperator>(StoreOperator(*op), m_doc.get());
    ASSERT_TRUE(again);
    EXPECT_EQ(StoreOperator(*again), StoreOperator(*op));
  }
}

// A stored count of outliers is replayed one draw after another: one outside what a generated surface
// holds is refused on reading, not run for minutes.
TEST_F(SurfaceGeneratorTest, OutlierCountsOutsideTheLargestSurfaceAreRefusedOnReading) {
  constexpr LONG kLargest = 2048 * 2048;
  const struct {
    LONG nOutliers;
    bool bRead;
  } cases[] = {{0, true}, {9, true}, {kLargest, true}, {kLargest + 1, false}, {INT_MAX, false}, {-1, false}, {INT_MIN, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nOutliers);
    objects_test::Bytes bytes = objects_test::Store([&c](CArchive& ar) {
      WriteOperatorHead(ar, RUNTIME_CLASS(CSurfaceGeneratorOperator));
      ar << LONG(1) << 0.4 << 2.0 << 3.0 << LONG(200) << LONG(1) << 0.3 << 50.0 << LONG(12) << LONG(1) << 61.0
         << 8.0 << 13.0 << CString(u"x*y") << LONG(1) << 5.0 << 0.6 << 70.0 << 2.0 << LONG(1) << c.nOutliers;
      model_archive::WriteZeros(ar, 64);
    });
    SetOperatorRecordSchema(bytes, 6);
    if (!c.bRead) {
      EXPECT_EQ(OperatorRecordCause(bytes, m_doc.get()), CArchiveException::badIndex);
      continue;
    }
    auto op = ReadOperatorRecord<CSurfaceGeneratorOperator>(bytes, m_doc.get());
    ASSERT_TRUE(op);
    EXPECT_EQ(op->m_p.m_nNbOutliers, c.nOutliers);
  }
}
