/*
 * Checks the Rk and Rq kernels and the DIN valley-suppression filter on inputs whose results can
 * be worked out by hand. Depth curves built point by point go straight into the Rk computation,
 * while a triangle wave takes the whole chain from profile to roughness, bearing curve and depth
 * curve. The Rq test builds its profile from an inverse normal that does not use the kernels' own
 * table. The chain and the filter hand back raw matrices, which the tests take over in unique_ptr.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AmplitudeKernels.h"
#include "NoValue.h"
#include "ComputationSettings.h"
#include "ParameterTestProfiles.h"
#include "RkKernels.h"

namespace {

struct TRk {
  double start = 0, end = 0, Rk = 0, yTop = 0, Mr1 = 0, Mr2 = 0, h1 = 0, h2 = 0, Rpk = 0, Rvk = 0;
};

// The result holds plain numbers, so a temporary curve may be passed: it lives until the call's
// full expression ends, as in the straight-line case.
TRk Rk(const CKXMatrix16* depth) {
  TRk r;
  ComputeRkFromBearingCurve(depth, r.start, r.end, r.Rk, r.yTop, r.Mr1, r.Mr2, r.h1, r.h2, r.Rpk, r.Rvk);
  return r;
}

// f gives the depth in thousandths at point i, with points 0.1 % apart; the cast drops fractions
// toward zero. The samples are written straight into the buffer, so the Z range has to be
// recomputed afterwards.
std::unique_ptr<CKXMatrix16> DepthCurve(const std::function<double(int)>& f) {
  auto c = NewCurve(BEARING_CURVE_POINTS);
  for (int i = 0; i < BEARING_CURVE_POINTS; ++i) c->GetSamples()[i] = static_cast<LONG>(f(i));
  c->RecomputeZRange();
  return c;
}

// Bisects the normal distribution function, written with erfc, between -9 and 9. A p of 0 or 1 has
// no finite quantile and would just run to an end of that interval.
double InverseNormal(double p) {
  double lo = -9, hi = 9;
  for (int k = 0; k < 100; ++k) {
    const double mid = (lo + hi) / 2;
    (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

TEST(RkKernels, KnownDepthCurveGivesTheRkFamily) {
  // 0 -> 0.2 over 0..10 %, 0.6 at 90 %, 1 at 100 %
  auto depth = DepthCurve([](int i) { return i <= 100 ? 2.0 * i : i <= 900 ? 200 + (i - 100) / 2 : 600 + 4.0 * (i - 900); });
  // The flattest 40 % window starts at 10 % and goes from 200 to 400; 200 x 2.5 gives 500, so Rk
  // is 0.5. Extended to both ends, its line runs from 150 to 650, which the curve meets at 7.5 %
  // and 91.25 %. The triangles left outside are 150 and 350 high.
  const TRk r = Rk(depth.get());
  EXPECT_NEAR(0.5, r.Rk, 1e-9);
  EXPECT_NEAR(0.1, r.start, 1e-9);
  EXPECT_NEAR(0.075, r.Mr1, 1e-3);
  EXPECT_NEAR(0.9125, r.Mr2, 1e-3);
  EXPECT_NEAR(0.15, r.Rpk, 0.005);
  EXPECT_NEAR(0.35, r.Rvk, 0.005);

  // a straight line: the secant is never tried at 0, equal differences keep the first position
  const TRk line = Rk(DepthCurve([](int i) { return i; }).get());
  EXPECT_NEAR(1.0, line.Rk, 1e-9);
  EXPECT_NEAR(0.001, line.start, 1e-12);
  EXPECT_NEAR(0.0, line.Mr1, 1e-9);
  EXPECT_NEAR(1.0, line.Mr2, 1e-9);
  EXPECT_NEAR(0.0, line.Rpk, 1e-9);
  EXPECT_NEAR(0.0, line.Rvk, 1e-9);
}

TEST(RkKernels, TriangleWaveThroughTheCurveChain) {
  const double a = 50000;
  auto triangle = MakeTriangle(10000, 1000, a);
  CKXMatrix16 *pRough = nullptr, *pCurve = nullptr, *pDepth = nullptr;
  // The checked outputs start at -1, far outside the tolerances, so a kernel that leaves them
  // unset fails.
  double Mr1 = -1, Mr2 = -1, h1, h2, Rpk = -1, Rvk = -1;
  ComputeRkParametersOfProfile(TRUE, 0, triangle.get(), nullptr, &pRough, &pCurve, &pDepth, Mr1, Mr2, h1, h2, Rpk,
                               Rvk, 0.8, ParameterComputationContext());
  std::unique_ptr<CKXMatrix16> rough(pRough), curve(pCurve), depth(pDepth);
  ASSERT_TRUE(rough && curve && depth);
  EXPECT_NEAR(0.0, Mr1, 0.003);
  EXPECT_NEAR(1.0, Mr2, 0.003);
  EXPECT_NEAR(0.0, Rpk, 0.003);
  EXPECT_NEAR(0.0, Rvk, 0.003);
  const double range = StudiableZRange(rough.get());
  // Rk is a fraction of the depth range and is scaled back to a height: 2 x 50000 steps of 1 nm
  // make 100 µm, the full height of the wave.
  EXPECT_NEAR(2 * a * 0.001, Rk(depth.get()).Rk * range, 0.01 * a * 0.001);
  EXPECT_NEAR(range * 0.001, depth->GetStep(1), 1e-12);
}

TEST(RkKernels, NormalTable) {
  EXPECT_NEAR(0.5, NormalCdf(0), 2e-4);
  EXPECT_NEAR(0.841345, NormalCdf(1), 1e-4);
  EXPECT_DOUBLE_EQ(NormalCdf(4), NormalCdf(7));
  EXPECT_DOUBLE_EQ(NormalCdf(-4), NormalCdf(-9));
  EXPECT_LT(NormalCdf(-4), 1e-4);

  auto curve = NewCurve(3), normal = NewCurve(3);
  curve->SetStep(3, 0.1);
  curve->GetSamples()[0] = 0, curve->GetSamples()[1] = 500, curve->GetSamples()[2] = 1000;
  ConvertAbbottCurveToNormalScale(normal.get(), curve.get());
  EXPECT_EQ(-4000, normal->GetSamples()[0]);
  EXPECT_NEAR(0, normal->GetSamples()[1], 2);
  EXPECT_EQ(4000, normal->GetSamples()[2]);
  // 0 % has no finite quantile, so its point is masked although its sample holds the limit of -4
  // standard deviations, in thousandths.
  EXPECT_EQ(MASK_NOT_MEASURED, normal->GetMask()->Cell(0, 0));
  EXPECT_EQ(MASK_MEASURED, normal->GetMask()->Cell(1, 0));
  EXPECT_EQ(CString(u"s"), normal->GetLengthUnit(3));
}

TEST(RkKernels, RqFamilyOnTwoSlopesOfTheProbabilityScale) {
  const double s0 = InverseNormal(0.6);
  const int N = 20001;
  // heights in µm against the quantile: slope 1 per standard deviation above 60 %, 3 below, the two
  // lines joined by a short rounded knee as measured surfaces have
  auto p = MakeTestProfile(N, 1.0, 1.0, [&](int r) {
    // The half-point offset keeps the probability off 0 and 1. Heights fall as r grows, so point r
    // already stands at its own bearing ratio, and x is 0 at 60 %. The root's 0.01 rounds the knee
    // over about 0.1 standard deviation.
    const double x = InverseNormal((r + 0.5) / N) - s0;
    return 1000 * (-(x + s0) - (x + std::sqrt(x * x + 0.01)));
  });
  double Rpq, Rvq, Rmq;
  ComputeRpqRvqRmq(p.get(), Rpq, Rvq, Rmq);
  EXPECT_NEAR(1.0, Rpq / 0.001, 0.05);
  EXPECT_NEAR(3.0, Rvq / 0.001, 0.15);
  EXPECT_NEAR(0.6, Rmq, 0.02);

  auto flat = MakeTestProfile(50, 1, 1, [](int) { return 3.0; });
  ComputeRpqRvqRmq(flat.get(), Rpq, Rvq, Rmq);
  EXPECT_EQ(NO_VALUE, Rpq);
  EXPECT_EQ(NO_VALUE, Rvq);
  EXPECT_EQ(NO_VALUE, Rmq);
}

TEST(DinFilter, PlateauWithDeepGroovesKeepsItsMeanLineOnThePlateau) {
  // 3 points in 50 at -1000 nm give a plain mean of -60 nm, which the first mean line is expected
  // to follow.
  auto p = MakeTestProfile(4000, 1.0, 1.0, [](int i) { return i % 50 < 3 ? -1000.0 : 0.0; });
  CKXMatrix16 *w1 = nullptr, *c = nullptr, *w2 = nullptr, *r = nullptr, *a = nullptr, *d = nullptr;
  CMask mask(4000, 1);
  mask.Fill(MASK_MEASURED);
  ASSERT_TRUE(FilterDinValleySuppression(p.get(), &mask, &w1, &c, &w2, &r, &a, &d, TRUE, 0.8, ParameterComputationContext()));
  std::unique_ptr<CKXMatrix16> W1(w1), C(c), W2(w2), R(r), A(a), D(d);
  auto mean = [](const CKXMatrix16& m) {
    double s = 0;
    for (size_t i = 0; i < m.GetSampleCount(); ++i) s += m.GetSamples()[i];
    return s / m.GetSampleCount() * m.GetStepMm(3) * 1e6;  // nm
  };
  EXPECT_NEAR(-60, mean(*W1), 5);      // the first line is pulled down by the grooves
  EXPECT_NEAR(0, mean(*W2), 8);        // the final one stays on the plateau
  EXPECT_LT(W2->m_nx, 4000);           // ends cut
  EXPECT_LT(W2->m_nWindowFirstColumn, 0);
  ASSERT_TRUE(W2->GetMask() && R->GetMask());
  EXPECT_EQ(W2->m_nx, R->m_nx);
  EXPECT_EQ(BEARING_CURVE_POINTS, A->m_nx);
  EXPECT_EQ(1000, A->GetSamples()[1000]);
  EXPECT_EQ(0, D->GetSamples()[0]);

  // refused: a profile with its own mask, a cut-off longer than a third of the profile
  auto masked = MakeTestProfile(4000, 1.0, 1.0, [](int) { return 0.0; });
  AddMeasuredMask(*masked);
  // The raw pointers still hold addresses that W1 and the others own, so finding nullptr
  // afterwards shows that a refusal resets the output.
  EXPECT_FALSE(FilterDinValleySuppression(masked.get(), nullptr, &w1, &c, &w2, &r, &a, &d, FALSE, 0.8, ParameterComputationContext()));
  EXPECT_EQ(nullptr, w1);
  // A third of 2 mm is about 0.67 mm, below the 0.8 mm cut-off; the 4 mm profile above allows
  // about 1.33 mm.
  auto shortProfile = MakeTestProfile(2000, 1.0, 1.0, [](int i) { return i % 7 * 10.0; });
  EXPECT_FALSE(FilterDinValleySuppression(shortProfile.get(), nullptr, &w1, &c, &w2, &r, &a, &d, TRUE, 0.8, ParameterComputationContext()));
  EXPECT_EQ(nullptr, r);
}

}  // namespace
