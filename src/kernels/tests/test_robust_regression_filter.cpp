/*
 * Runs the robust regression filter on synthetic profiles and surfaces whose mean line is known,
 * and checks the waviness, the roughness and their masks. Most tests build data with Profile or
 * MakeSurface and pass it to Filter, which requests both outputs and reads the preferences anew on
 * each call. A test that needs another degree or end treatment must therefore write the setting
 * before it calls Filter. Cut-offs are in mm while the points are 1 um apart, so 0.08 mm spans 80
 * points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "FakeBarGraph.h"
#include "FilterPrefs.h"
#include "KernelTestUtils.h"
#include "ProfileAccess.h"
#include "RobustRegressionFilter.h"
#include "ComputationContext.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A profile of n points, 1 um apart (Z step 1 nm), heights f(x) with x in points.
std::unique_ptr<CKXMatrix16> Profile(int n, const std::function<double(int)>& f) {
  auto p = std::make_unique<CKXMatrix16>(n, 1);
  for (int x = 0; x < n; ++x) p->At(x, 0) = static_cast<LONG>(std::lround(f(x)));
  p->SetStepUnit(AXIS_X, u"\u00B5m");
  p->SetLengthUnit(AXIS_X, u"mm");
  p->SetStepUnit(AXIS_Z, u"nm");
  // The samples were written directly through At, so the Z range has to be brought up to date
  // before the profile is used.
  p->RecomputeZRange();
  return p;
}

// Owns the two results of a run. Either pointer can be null when bResult is FALSE, so bResult is
// asserted before they are dereferenced.
struct Outputs {
  BOOL bResult;
  std::unique_ptr<CKXMatrix16> pRoughness, pWaviness;
};

// The defaults suit a profile: no cut-off along Y, ends kept, no separate mask and no bar to
// cancel the run.
Outputs Filter(const CKXMatrix16& src, double dCutX, double dCutY = 0, BOOL bCutEnds = FALSE, const CMask* pMask = nullptr,
            BOOL bCompact = FALSE, const CProxyBarGraph& progress = CProxyBarGraph(nullptr)) {
  Outputs o;
  o.bResult = RobustRegressionFilterStudiable(&src, pMask, o.pRoughness, TRUE, o.pWaviness, TRUE, bCutEnds, bCompact,
                                              progress, FALSE, dCutX, dCutY, ReadFilterPrefs(), CurrentComputationContext());
  return o;
}

// Amplitude of the waviness over the middle half.
double MiddleAmplitude(const CKXMatrix16& w, double dMean) {
  double a = 0;
  // For 1600 points this scans 400 to 1199, well clear of the ends, where the window of an
  // 80-point cut-off reaches past the data.
  for (int x = w.m_nx / 4; x < 3 * w.m_nx / 4; ++x) a = std::max(a, std::abs(w.At(x, 0) - dMean));
  return a;
}

}  // namespace

class RobustRegressionTest : public RegistryTest {};

TEST_F(RobustRegressionTest, PassCountAndThresholds) {
  // A wavelength of 200 points against a cut-off of 80 passes about 2^-0.16 = 0.9 of the
  // amplitude, so roughly a tenth is left as residual.
  auto p = Profile(400, [](int x) { return 1000 * std::sin(2 * kPi * x / 200.0); });
  CRobustRegressionFilter filter(p.get(), 0.08, 0, 6, 0);
  ASSERT_TRUE(filter.Run(CProxyBarGraph(nullptr)));
  EXPECT_EQ(filter.GetThresholds().size(), 7u);  // one unit-weight pass and six reweighted ones
  for (double c : filter.GetThresholds()) EXPECT_GT(c, 0);
}

TEST_F(RobustRegressionTest, WithoutOutliersItIsNearlyTheGaussianFilter) {
  // Sinusoids at, well above and well below the cut-off of 0.08 mm (80 points).
  struct Case {
    double dWavelength;
    double dTransmission;
  };
  // A Gaussian filter passes 2^-(cut-off / wavelength)^2: 0.5 at the cut-off, 2^-0.04 = 0.97 at
  // 400 points, and 2^-16 at 20 points, which is taken as 0.
  for (Case c : {Case{80, 0.5}, Case{400, std::pow(2.0, -(80.0 / 400) * (80.0 / 400))}, Case{20, 0.0}}) {
    auto p = Profile(1600, [&](int x) { return 5000 * std::sin(2 * kPi * x / c.dWavelength); });
    Outputs o = Filter(*p, 0.08);
    ASSERT_TRUE(o.bResult);
    ASSERT_EQ(o.pWaviness->m_nx, 1600);
    EXPECT_NEAR(MiddleAmplitude(*o.pWaviness, 0) / 5000, c.dTransmission, 0.06) << c.dWavelength;
    // Roughness and waviness add up to the data.
    for (int x = 0; x < 1600; ++x) ASSERT_EQ(o.pRoughness->At(x, 0) + o.pWaviness->At(x, 0), p->At(x, 0));
  }
}

TEST_F(RobustRegressionTest, ASpikeDoesNotLiftTheMeanLine) {
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0, 50);
  auto p = Profile(1000, [&](int) { return noise(rng); });
  p->At(500, 0) = 200000;
  p->RecomputeZRange();
  Outputs o = Filter(*p, 0.1);
  ASSERT_TRUE(o.bResult);
  // A plain Gaussian of this cut-off would lift the line by about 200000 * 0.0047 = 940 there.
  EXPECT_LT(std::abs(o.pWaviness->At(500, 0)), 60);
  // The two outputs add up to the data, so a mean line that stays near zero leaves almost the
  // whole spike in the roughness.
  EXPECT_NEAR(o.pRoughness->At(500, 0), 200000, 60);
}

TEST_F(RobustRegressionTest, SecondOrderFollowsAParabola) {
  // Degree 2 is needed here: a plain weighted mean lies above an upward parabola, because the
  // neighbours on both sides average higher than the centre.
  ShellWriteProfileInt(u"General\\Filters\\RobustRegression", u"nDegree", 2);
  auto p = Profile(600, [](int x) { return 0.05 * (x - 300.0) * (x - 300.0); });
  Outputs o = Filter(*p, 0.08, 0, TRUE);
  ASSERT_TRUE(o.bResult);
  // The value is negative, so x - h turns an output column into a source column: with h = -40,
  // output column 0 is source column 40.
  const int h = o.pWaviness->m_nWindowFirstColumn;  // -hX
  for (int x = 0; x < o.pWaviness->m_nx; ++x) {
    const double expect = 0.05 * (x - h - 300.0) * (x - h - 300.0);
    ASSERT_NEAR(o.pWaviness->At(x, 0), expect, 2) << x;
  }
}

TEST_F(RobustRegressionTest, CutEndsShortenAndShiftTheOutputs) {
  auto p = Profile(500, [](int x) { return 10 * x; });
  Outputs o = Filter(*p, 0.05, 0, TRUE);  // 51 points per cut-off: hX = 25
  ASSERT_TRUE(o.bResult);
  for (CKXMatrix16* out : {o.pWaviness.get(), o.pRoughness.get()}) {
    // Both ends lose hX points: 500 - 2 * 25 = 450.
    EXPECT_EQ(out->m_nx, 450);
    // The first kept point is source column 25, which lies 25 um, or 0.025 mm, from the old
    // origin.
    EXPECT_NEAR(out->GetAxisOffset(AXIS_X), 0.025, 1e-12);
    // The window gives the source extent in output columns: source column 0 is at -25 and source
    // column 499 at 499 - 25 = 474.
    EXPECT_EQ(out->m_nWindowFirstColumn, -25);
    EXPECT_EQ(out->m_nWindowLastColumn, 474);
  }
  EXPECT_EQ(o.pWaviness->At(0, 0) + o.pRoughness->At(0, 0), p->At(25, 0));
}

TEST_F(RobustRegressionTest, ShortDataFails) {
  auto p = Profile(50, [](int x) { return x; });  // 0.049 mm
  for (BOOL bCutEnds : {FALSE, TRUE}) {
    Outputs o;
    // A leftover result from the caller must not survive a failed run, or it could be taken for
    // the new waviness.
    o.pWaviness = std::make_unique<CKXMatrix16>(2, 1);
    o.bResult = RobustRegressionFilterStudiable(p.get(), nullptr, o.pRoughness, TRUE, o.pWaviness, TRUE, bCutEnds,
                                                FALSE, CProxyBarGraph(nullptr), FALSE, 0.08, 0, ReadFilterPrefs(), CurrentComputationContext());
    EXPECT_FALSE(o.bResult);
    EXPECT_EQ(o.pWaviness, nullptr);
    EXPECT_EQ(o.pRoughness, nullptr);
  }
  std::unique_ptr<CKXMatrix16> r, w;
  EXPECT_FALSE(RobustRegressionFilterStudiable(nullptr, nullptr, r, TRUE, w, TRUE, FALSE, FALSE, CProxyBarGraph(nullptr),
                                               FALSE, 0.08, 0, ReadFilterPrefs(), CurrentComputationContext()));
}

TEST_F(RobustRegressionTest, SurfacePlaneIsItsOwnMeanSurface) {
  ShellWriteProfileInt(u"Settings\\EndEffects", u"EEMethod", 2);  // point symmetry keeps planes
  auto s = MakeSurface(64, 48, [](int x, int y) { return 20 * x - 35 * y; });
  s->SetStepUnit(AXIS_X, u"\u00B5m");
  s->SetStepUnit(AXIS_Y, u"\u00B5m");
  // The surface has no mask of its own here; the hole reaches the filter only through the separate
  // mask argument.
  CMask mask(64, 48);
  mask.Fill(MASK_MEASURED);
  mask.Cell(10, 20) = MASK_NOT_MEASURED;
  Outputs o = Filter(*s, 0.016, 0.016, FALSE, &mask, TRUE);
  ASSERT_TRUE(o.bResult);
  ASSERT_EQ(o.pWaviness->m_nx, 64);
  ASSERT_EQ(o.pWaviness->m_ny, 48);
  // A zero-order regression reproduces the plane where its whole neighbourhood is weighted alike: a
  // cut-off (16 points) away from the edges, whose one-sided means the reweighting discounts.
  const double step = o.pWaviness->GetStepMm(AXIS_Z), off = o.pWaviness->GetAxisOffsetMm(AXIS_Z);
  for (int y = 16; y < 32; ++y)
    for (int x = 16; x < 48; ++x)
      ASSERT_NEAR(o.pWaviness->At(x, y) * step + off, (20 * x - 35 * y) * 1e-6, 2e-6) << x << "," << y;
  ASSERT_NE(o.pWaviness->GetMask(), nullptr);
  // The hole stays at its own point in both outputs and does not spread to the neighbour at (11,
  // 20).
  EXPECT_EQ(o.pWaviness->GetMask()->Cell(10, 20), MASK_NOT_MEASURED);
  EXPECT_EQ(o.pRoughness->GetMask()->Cell(10, 20), MASK_NOT_MEASURED);
  EXPECT_EQ(o.pRoughness->GetMask()->Cell(11, 20), MASK_MEASURED);

  // The second-order regression (moment variable: the product of the lags) keeps the plane as well.
  ShellWriteProfileInt(u"General\\Filters\\RobustRegression", u"nDegree", 2);
  o = Filter(*s, 0.016, 0.016, FALSE, nullptr, TRUE);
  ASSERT_TRUE(o.bResult);
  for (int y = 16; y < 32; ++y)
    for (int x = 16; x < 48; ++x)
      ASSERT_NEAR(o.pWaviness->At(x, y) * o.pWaviness->GetStepMm(AXIS_Z) + o.pWaviness->GetAxisOffsetMm(AXIS_Z),
                  (20 * x - 35 * y) * 1e-6, 2e-6)
          << x << "," << y;
  // The preferences are read again by the next call, so the degree goes back to 0 first.
  ShellWriteProfileInt(u"General\\Filters\\RobustRegression", u"nDegree", 0);

  // With cut ends the masks follow the index window.
  o = Filter(*s, 0.016, 0.016, TRUE, &mask, TRUE);
  ASSERT_TRUE(o.bResult);
  EXPECT_EQ(o.pWaviness->m_nx, 64 - 16);
  // A 16-point cut-off removes 8 points at each end, so the hole moves from (10, 20) to (2, 12).
  EXPECT_EQ(o.pWaviness->GetMask()->Cell(10 - 8, 20 - 8), MASK_NOT_MEASURED);
  EXPECT_EQ(o.pWaviness->GetMask()->CountValue(MASK_NOT_MEASURED), 1);
}

TEST_F(RobustRegressionTest, CancelFailsAndLeavesTheSourceAlone) {
  auto p = Profile(300, [](int x) { return x * x; });
  const auto before = Samples(*p);
  CFakeBarGraph bar(2);
  Outputs o = Filter(*p, 0.05, 0, FALSE, nullptr, FALSE, CProxyBarGraph(&bar));
  EXPECT_FALSE(o.bResult);
  EXPECT_EQ(Samples(*p), before);
  // After a cancel the waviness may be missing or a placeholder, but it must not look like a
  // usable result.
  if (o.pWaviness) {
    EXPECT_TRUE(o.pWaviness->HasNoUsableHeights());
  }
  EXPECT_EQ(bar.m_nTextId, 508u);
}
