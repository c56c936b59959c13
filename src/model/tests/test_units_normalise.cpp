// Unit-system conversion and unit normalisation of matrix studiables.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "DiscMatrix.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXMatrixDouble.h"
#include "ComputationSettings.h"
#include "NumbersPrefs.h"
#include "UnitNormalisation.h"
#include "Units.h"

namespace {

// Keeps the application's number preferences as they were.
class UnitsNormaliseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = GetNumbersPrefs();
    GetNumbersPrefs().m_bMetricSystem = 1;
    GetNumbersPrefs().m_bSubstituteCharacters = 0;
    m_prefs = GetNumbersPrefs();
    m_prefs.m_bBestUnitXY = 1;
    m_prefs.m_bBestUnitZ = 1;
  }
  void TearDown() override {
    GetNumbersPrefs() = m_saved;
  }

  // A profile of n points, X step in µm and lengths in mm, Z in nm and µm.
  static std::unique_ptr<CKXMatrix16> Profile(int n, double dXStep) {
    auto p = std::make_unique<CKXMatrix16>(n, 1);
    for (int i = 0; i < n; ++i) p->At(i, 0) = i % 100;
    p->RecomputeZRange();
    p->m_strXStepUnit = u"\u00B5m";
    p->m_strXLengthUnit = u"mm";
    p->m_dXRatio = 1000;
    p->m_dXStep = dXStep;
    return p;
  }

  CNumbersPrefs m_saved;
  // The context of a caller with the display units of m_prefs, in the unit system of the settings.
  CComputationContext Ctx() const {
    CComputationContext c = UnitContextFromSettings();
    c.display = DisplayUnitsOf(m_prefs);
    return c;
  }

  CNumbersPrefs m_prefs;
};

struct AxisState {
  const char16_t* stepUnit;
  const char16_t* lengthUnit;
  double step;
  double ratio;
};

void ExpectX(const CKXMatrix16& m, const AxisState& e) {
  EXPECT_EQ(m.m_strXStepUnit, CString(e.stepUnit));
  EXPECT_EQ(m.m_strXLengthUnit, CString(e.lengthUnit));
  EXPECT_DOUBLE_EQ(m.m_dXStep, e.step);
  EXPECT_DOUBLE_EQ(m.m_dXRatio, e.ratio);
}

}  // namespace

TEST_F(UnitsNormaliseTest, AutomaticLateralUnitsFollowTheExtent) {
  struct Case {
    int n;
    double step;
    AxisState expected;
  } cases[] = {
      {1001, 1.0, {u"\u00B5m", u"mm", 1.0, 1000}},    // 1 mm: nothing to do
      {1001, 0.1, {u"\u00B5m", u"\u00B5m", 0.1, 1}},  // 0.1 mm: lengths in µm
      {200001, 10.0, {u"mm", u"m", 0.01, 1000}},      // 2000 mm: metres and millimetres
      {101, 0.02, {u"nm", u"\u00B5m", 20.0, 1000}},   // 2 µm: small steps in nm
  };
  for (const Case& c : cases) {
    auto p = Profile(c.n, c.step);
    NormaliseMatrixUnits(*p, Ctx());
    SCOPED_TRACE(c.n);
    ExpectX(*p, c.expected);
  }
}

TEST_F(UnitsNormaliseTest, OffsetsFollowTheLengthUnit) {
  auto p = Profile(1001, 0.1);
  p->m_dXOffset = 2.0;  // mm
  EXPECT_EQ(NormaliseMatrixUnits(*p, Ctx()), 1);
  EXPECT_DOUBLE_EQ(p->m_dXOffset, 2000.0);  // µm
}

TEST_F(UnitsNormaliseTest, ImperialSystemUsesTheInchBound) {
  // 0.02 inch long: enough in millimetres (0.4), too short in inches (0.4 in).
  auto p = Profile(1001, 0.02);
  p->m_strXStepUnit = u"mil";
  p->m_strXLengthUnit = u"in";
  NormaliseMatrixUnits(*p, Ctx());
  ExpectX(*p, {u"mil", u"in", 0.02, 1000});

  GetNumbersPrefs().m_bMetricSystem = 0;
  NormaliseMatrixUnits(*p, Ctx());
  ExpectX(*p, {u"mil", u"mil", 0.02, 1});

  int nPass = 0;
  double s = 0.02, r = 1;
  CString L = u"mil", S = u"mil";
  EXPECT_EQ(AdjustAxisUnit(s, L, S, r, 1001, nPass, FALSE, FALSE), 0);
  EXPECT_EQ(nPass, 1);
  EXPECT_EQ(AdjustAxisUnit(s, L, S, r, 0, nPass, FALSE, FALSE), 0);  // no points: nothing
  CString V = u"V";
  EXPECT_EQ(AdjustAxisUnit(s, V, S, r, 1001, nPass, FALSE, FALSE), 0);  // no length
}

TEST_F(UnitsNormaliseTest, FixedUnitsAreImposed) {
  m_prefs.m_bBestUnitXY = 0;
  m_prefs.m_dBaseUnitXYFactor = 1e-7;
  m_prefs.m_bBestUnitZ = 0;
  m_prefs.m_dBaseUnitZFactor = 0.001;
  CKXMatrix16 m(5, 4);
  for (size_t k = 0; k < m.GetSampleCount(); ++k) m.GetSamples()[k] = static_cast<LONG>(k);
  m.RecomputeZRange();
  m.m_dXOffset = 0.5;  // mm
  m.m_dZStep = 2;      // nm
  m.m_dZOffset = 3;    // µm
  NormaliseMatrixUnits(m, Ctx());
  for (SHORT nAxis : {AXIS_X, AXIS_Y}) {
    EXPECT_EQ(m.GetStepUnit(nAxis), CString(u"\u00C5"));
    EXPECT_EQ(m.GetLengthUnit(nAxis), CString(u"\u00C5"));
    EXPECT_EQ(m.GetUnitRatio(nAxis), 1.0);
  }
  EXPECT_NEAR(m.m_dXStep, 10000.0, 1e-6);
  EXPECT_NEAR(m.m_dXOffset, 5e6, 1e-3);
  EXPECT_EQ(m.m_strZStepUnit, CString(u"\u00B5m"));
  EXPECT_EQ(m.m_strZLengthUnit, CString(u"\u00B5m"));
  EXPECT_NEAR(m.m_dZStep, 0.002, 1e-15);
  EXPECT_NEAR(m.m_dZOffset, 3.0, 1e-12);
}

TEST_F(UnitsNormaliseTest, SwitchOffKeepsEveryUnit) {
  auto p = Profile(1001, 0.1);
  {
    CUnitNormalisationPause pause;
    EXPECT_FALSE(CurrentComputationContext().units.bNormalise);
    EXPECT_EQ(p->ApplyUnitPreferences(CurrentComputationContext()), 0);
    EXPECT_EQ(NormaliseMatrixUnits(*p, Ctx().KeepingUnits()), 0);
    ExpectX(*p, {u"\u00B5m", u"mm", 0.1, 1000});
  }
  EXPECT_TRUE(CurrentComputationContext().units.bNormalise);
  // The automatic unit conversion switched off keeps them too; back on, they follow the extent.
  {
    CAutoUnitConversionOff noConversion;
    EXPECT_EQ(p->ApplyUnitPreferences(CurrentComputationContext()), 0);
  }
  EXPECT_EQ(NormaliseMatrixUnits(*p, Ctx().WithoutAutomaticConversion()), 0);
  ExpectX(*p, {u"\u00B5m", u"mm", 0.1, 1000});
  EXPECT_EQ(NormaliseMatrixUnits(*p, Ctx()), 1);
}

TEST_F(UnitsNormaliseTest, DoubleMatricesNeedAPositiveZExtent) {
  CKXMatrixDouble m(10, 1);
  for (int i = 0; i < 10; ++i) m.At(i, 0) = 0.25;
  m.SetZRange(0.25, 0.25);
  m.m_dZStep = 1e-6;  // a tiny step would call for smaller units if the extent counted
  const CString strBefore = m.m_strZStepUnit;
  NormaliseMatrixUnits(m, Ctx());
  EXPECT_EQ(m.m_strZStepUnit, strBefore);
  EXPECT_EQ(m.m_dZStep, 1e-6);
}

TEST_F(UnitsNormaliseTest, ConversionBetweenUnitSystemsRoundTrips) {
  CUnitNormalisationPause pause;  // the conversion alone
  CKXMatrix16 m(4, 3);
  m.m_dXStep = 25.4;    // µm
  m.m_dXOffset = 2.54;  // mm
  m.m_strZStepUnit = u"\u00C5";
  m.m_strZLengthUnit = u"\u00C5";
  m.m_dZRatio = 1;
  m.m_dZStep = 254;
  m.m_strYName = u"Keep";
  ConvertMatrixToImperial(m, CurrentComputationContext());
  EXPECT_EQ(m.m_strXStepUnit, CString(u"mil"));
  EXPECT_EQ(m.m_strXLengthUnit, CString(u"in"));
  EXPECT_DOUBLE_EQ(m.m_dXStep, 1.0);
  EXPECT_DOUBLE_EQ(m.m_dXOffset, 0.1);
  EXPECT_EQ(m.m_strZStepUnit, CString(u"\u00B5in"));  // Å went through nm
  EXPECT_DOUBLE_EQ(m.m_dZStep, 1.0);
  EXPECT_DOUBLE_EQ(m.m_dZRatio, 1.0);

  ConvertMatrixToMetric(m, CurrentComputationContext());
  EXPECT_EQ(m.m_strXStepUnit, CString(u"\u00B5m"));
  EXPECT_DOUBLE_EQ(m.m_dXStep, 25.4);
  EXPECT_DOUBLE_EQ(m.m_dXOffset, 2.54);
  EXPECT_EQ(m.m_strZStepUnit, CString(u"nm"));
  EXPECT_DOUBLE_EQ(m.m_dZStep, 25.4);
  EXPECT_EQ(m.m_strYName, CString(u"Keep"));
}

TEST_F(UnitsNormaliseTest, StudiableVirtualsConvertAndNormaliseMatrices) {
  // The unit-system conversion reached through the base class, for each kind of matrix.
  std::unique_ptr<CKXObject> objects[] = {std::make_unique<CKXMatrix16>(4, 3), std::make_unique<CKXMatrixDouble>(4, 3),
                                          std::make_unique<CDiscMatrix>(4, 3)};
  for (auto& pObject : objects) {
    CKXBaseMatrix& m = static_cast<CKXBaseMatrix&>(*pObject);
    m.m_dXStep = 25.4;  // µm
    {
      CUnitNormalisationPause pause;
      pObject->ConvertToImperial(CurrentComputationContext());
      EXPECT_EQ(m.m_strXStepUnit, CString(u"mil"));
      EXPECT_EQ(m.m_strXLengthUnit, CString(u"in"));
      EXPECT_DOUBLE_EQ(m.m_dXStep, 1.0);
      pObject->ConvertToMetric(CurrentComputationContext());
      EXPECT_EQ(m.m_strXStepUnit, CString(u"\u00B5m"));
      EXPECT_DOUBLE_EQ(m.m_dXStep, 25.4);
    }
    // With the switch on the conversion ends with the unit preferences: 4 points of 1 mil make
    // 0.1 mm, too short for inches as the length unit.
    pObject->ConvertToImperial(CurrentComputationContext());
    EXPECT_EQ(m.m_strXStepUnit, CString(u"mil"));
    EXPECT_EQ(m.m_strXLengthUnit, CString(u"mil"));
  }

  // A series converts its axis and its members.
  CKXMatrix16Series series(1);
  series.m_dSeriesStep = 2.54;
  series.m_strSeriesStepUnit = u"mm";
  series.m_strSeriesLengthUnit = u"mm";
  series.SetMember(0, new CKXMatrix16(4, 3));
  series.GetMember(0)->m_dXStep = 25.4;
  CUnitNormalisationPause pause;
  static_cast<CKXObject&>(series).ConvertToImperial(CurrentComputationContext());
  EXPECT_EQ(series.m_strSeriesStepUnit, CString(u"in"));
  EXPECT_DOUBLE_EQ(series.m_dSeriesStep, 0.1);
  EXPECT_EQ(series.GetMember(0)->m_strXStepUnit, CString(u"mil"));
}

TEST_F(UnitsNormaliseTest, ApplyUnitPreferencesNormalisesWithTheApplicationsPreferences) {
  GetNumbersPrefs().m_bBestUnitXY = 1;
  GetNumbersPrefs().m_bBestUnitZ = 1;
  auto p = Profile(1001, 0.1);
  {
    CUnitNormalisationPause pause;
    EXPECT_EQ(p->ApplyUnitPreferences(CurrentComputationContext()), 0);
    ExpectX(*p, {u"\u00B5m", u"mm", 0.1, 1000});
  }
  EXPECT_EQ(p->ApplyUnitPreferences(CurrentComputationContext()), 1);
  ExpectX(*p, {u"\u00B5m", u"\u00B5m", 0.1, 1});

  // Fixed units of the preferences, through the virtual and through the kernels' common ending.
  GetNumbersPrefs().m_bBestUnitXY = 0;
  GetNumbersPrefs().m_dBaseUnitXYFactor = 1.0;
  auto q = Profile(1001, 0.1);
  CKXMatrix<LONG>& base = *q;
  EXPECT_EQ(base.NormaliseUnits(UnitContextFromSettings()), 1);
  ExpectX(*q, {u"mm", u"mm", 0.0001, 1});
  auto r = Profile(1001, 0.1);
  r->CompactZRange(CurrentComputationContext());
  ExpectX(*r, {u"mm", u"mm", 0.0001, 1});
}

// One thread keeping its units (a loader's filter) leaves the other's normalisation on, and pauses
// on both threads at once leave both normalising when they end.
TEST_F(UnitsNormaliseTest, EachThreadKeepsItsOwnUnitPolicy) {
  GetNumbersPrefs().m_bBestUnitXY = 1;
  GetNumbersPrefs().m_bBestUnitZ = 1;
  constexpr int kRuns = 3000;
  auto kept = [](const CKXMatrix16& m) {
    return m.m_strXStepUnit == CString(u"\u00B5m") && m.m_strXLengthUnit == CString(u"mm");
  };
  auto normalised = [](const CKXMatrix16& m) {
    return m.m_strXStepUnit == CString(u"\u00B5m") && m.m_strXLengthUnit == CString(u"\u00B5m");
  };
  std::atomic<bool> bStop{false};
  int nKeeperRuns = 0, nKeeperKept = 0;
  BOOL bKeeperNormalisesAfter = FALSE;
  std::thread keeper([&] {
    do {
      CUnitNormalisationPause pause;
      auto p = Profile(1001, 0.1);
      p->CompactZRange(CurrentComputationContext());
      ++nKeeperRuns;
      nKeeperKept += kept(*p);
    } while (!bStop);
    bKeeperNormalisesAfter = CurrentComputationContext().units.bNormalise;
  });
  int nNormalised = 0, nPausedKept = 0;
  for (int k = 0; k < kRuns; ++k) {
    if (k % 2) {
      CUnitNormalisationPause pause;
      auto q = Profile(1001, 0.1);
      q->CompactZRange(CurrentComputationContext());
      nPausedKept += kept(*q);
    }
    auto p = Profile(1001, 0.1);
    p->CompactZRange(CurrentComputationContext());
    nNormalised += normalised(*p);
  }
  bStop = true;
  keeper.join();
  EXPECT_EQ(nNormalised, kRuns);
  EXPECT_EQ(nPausedKept, kRuns / 2);
  EXPECT_EQ(nKeeperKept, nKeeperRuns);
  EXPECT_TRUE(bKeeperNormalisesAfter);
  EXPECT_TRUE(CurrentComputationContext().units.bNormalise);
  auto p = Profile(1001, 0.1);
  EXPECT_EQ(p->ApplyUnitPreferences(CurrentComputationContext()), 1);
}

// A context passed down decides alone: the same input under three unit settings of the caller.
TEST_F(UnitsNormaliseTest, ThePassedContextDecidesTheUnits) {
  CComputationContext automatic;
  CComputationContext fixedMm;
  fixedMm.display.bBestUnitXY = FALSE;
  fixedMm.display.dBaseUnitXYFactor = 1.0;
  CComputationContext keeping = automatic.KeepingUnits();
  // The application's settings say otherwise; the passed context is what counts.
  GetNumbersPrefs().m_bBestUnitXY = 0;
  GetNumbersPrefs().m_dBaseUnitXYFactor = 1e-6;
  auto a = Profile(1001, 0.1), b = Profile(1001, 0.1), c = Profile(1001, 0.1);
  a->CompactZRange(automatic);
  b->CompactZRange(fixedMm);
  c->CompactZRange(keeping);
  ExpectX(*a, {u"\u00B5m", u"\u00B5m", 0.1, 1});
  ExpectX(*b, {u"mm", u"mm", 0.0001, 1});
  ExpectX(*c, {u"\u00B5m", u"mm", 0.1, 1000});
}

TEST(UnitTexts, MicroSignAliases) {
  EXPECT_EQ(MicroUnitTextToSign(u"uHz"), CString(u"\u00B5Hz"));
  EXPECT_EQ(MicroUnitTextToSign(u"us"), CString(u"\u00B5s"));
  EXPECT_EQ(MicroUnitTextToSign(u"\u00B5Hz"), CString(u"\u00B5Hz"));
  EXPECT_EQ(MicroUnitTextToSign(u"mm"), CString(u"mm"));
  EXPECT_TRUE(IsMicroUnitText(u"\u00B5s"));
  EXPECT_TRUE(IsMicroUnitText(u"uin"));
  EXPECT_FALSE(IsMicroUnitText(u"u"));
  EXPECT_FALSE(IsMicroUnitText(u"mm"));
  EXPECT_TRUE(TextDiffersFromString(u"a", u"b"));
  EXPECT_FALSE(TextDiffersFromString(u"a", u"a"));
}

TEST_F(UnitsNormaliseTest, BothLateralAxesTakeOneLengthUnit) {
  // Strips whose axes alone would take different units: both take the unit of the longer one, the
  // steps in millimetres unchanged.
  struct Case {
    int nx, ny;
    double step;  // um
  } cases[] = {{2048, 300, 1.0}, {1600, 400, 1.0}, {1024, 200, 2.0}, {4096, 64, 0.5}, {64, 4096, 0.5}, {1280, 1024, 1.2}};
  for (const Case& c : cases) {
    CKXMatrix16 m(c.nx, c.ny);
    for (size_t k = 0; k < m.GetSampleCount(); ++k) m.GetSamples()[k] = static_cast<LONG>(k % 97);
    m.RecomputeZRange();
    for (SHORT axis : {AXIS_X, AXIS_Y}) {
      m.SetStepUnit(axis, u"\u00B5m");
      m.SetLengthUnit(axis, u"\u00B5m");
      m.SetUnitRatio(axis, 1.0);
      m.SetStep(axis, c.step);
    }
    NormaliseMatrixUnits(m, Ctx());
    SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny));
    EXPECT_EQ(m.GetLengthUnit(AXIS_X), m.GetLengthUnit(AXIS_Y));
    EXPECT_EQ(m.GetLengthUnit(c.nx >= c.ny ? AXIS_X : AXIS_Y), CString(u"mm"));
    for (SHORT axis : {AXIS_X, AXIS_Y}) EXPECT_NEAR(m.GetStepMm(axis), c.step * 0.001, 1e-15);
  }
}
