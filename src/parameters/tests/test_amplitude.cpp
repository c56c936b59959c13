#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "AmplitudeKernels.h"
#include "NoValue.h"
#include "ParameterTestProfiles.h"

namespace {

struct TAmplitude {
  double Ra, Rt, Rp, Rv, Rz, Rmax, Rq, Rsk, Rku;
};

TAmplitude Amplitude(const CKXMatrix16* p, int n = 0, int count = 0) {
  TAmplitude r;
  ComputeRaRtRpRvRz(p, n, count, r.Ra, r.Rt, r.Rp, r.Rv, r.Rz, r.Rmax);
  ComputeRqRskRku(p, n, count, r.Rq, r.Rsk, r.Rku);
  return r;
}

// Straight from the definitions: every height about the mean line (the samples' zero), each
// length's Rq, Rsk and Rku averaged.
TAmplitude Naive(const CKXMatrix16& p, int n, int count) {
  const LONG* z = p.GetSamples();
  const double dz = p.GetStepInLengthUnits(3);
  int L = p.m_nx / n;
  if (count) L = std::min(L, count);
  auto used = [&](int i) { return !p.GetMask() || p.GetMask()->IsMeasured(i, 0); };
  int m = 0;
  for (int i = 0; i < L * n; ++i)
    if (used(i)) ++m;
  TAmplitude r{};
  double sAbs = 0, sq = 0, sk = 0, ku = 0;
  int lengths = 0;
  for (int k = 0; k < L; ++k) {
    double hi = -1e300, lo = 1e300, s2 = 0, c3 = 0, c4 = 0;
    int j = 0;
    for (int i = k * n; i < k * n + n; ++i) {
      if (!used(i)) continue;
      const double h = z[i];
      hi = std::max(hi, h), lo = std::min(lo, h);
      const double e = z[i];
      sAbs += std::fabs(h), s2 += e * e, c3 += e * e * e, c4 += e * e * e * e, ++j;
    }
    if (!j) continue;
    ++lengths;
    r.Rp += hi, r.Rv += lo, r.Rz += hi - lo, r.Rmax = std::max(r.Rmax, hi - lo);
    const double q = std::sqrt(s2 / j);
    sq += q, sk += c3 / j / (q * q * q), ku += c4 / j / (q * q * q * q);
  }
  return {dz * sAbs / m,       dz * (p.GetZMax() - p.GetZMin()), dz * r.Rp / lengths, dz * std::fabs(r.Rv / lengths),
          dz * r.Rz / lengths, dz * r.Rmax,                     dz * sq / lengths,   sk / lengths,
          ku / lengths};
}

void ExpectNear(const TAmplitude& want, const TAmplitude& got, double tol) {
  const double w[] = {want.Ra, want.Rt, want.Rp, want.Rv, want.Rz, want.Rmax, want.Rq, want.Rsk, want.Rku};
  const double g[] = {got.Ra, got.Rt, got.Rp, got.Rv, got.Rz, got.Rmax, got.Rq, got.Rsk, got.Rku};
  const char* names[] = {"Ra", "Rt", "Rp", "Rv", "Rz", "Rmax", "Rq", "Rsk", "Rku"};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(w[i], g[i], tol * std::max(1.0, std::fabs(w[i]))) << names[i];
}

TEST(AmplitudeKernels, ClosedFormsOfSineAndTriangle) {
  const double a = 100000;  // samples of 1 nm: 100 µm
  auto sine = MakeSine(10000, 1000, a);
  const double A = a * 0.001;
  ExpectNear({2 * A / M_PI, 2 * A, A, A, 2 * A, 2 * A, A / std::sqrt(2.0), 0, 1.5}, Amplitude(sine.get()), 1e-4);
  auto triangle = MakeTriangle(10000, 1000, a);
  const TAmplitude t = Amplitude(triangle.get());
  EXPECT_NEAR(A / std::sqrt(3.0), t.Rq, 1e-4 * A);
  EXPECT_NEAR(1.8, t.Rku, 1e-3);
  EXPECT_NEAR(A / 2, t.Ra, 1e-4 * A);
}

TEST(AmplitudeKernels, HeightsAboutTheZeroAndAPrimaryProfileAboutItsLine) {
  // Every height value reads the samples' zero as the mean line, Ra as Rq: a lifted sine is another
  // profile for the kernels. Less its least-squares line it is the sine again, and so is a tilted one.
  // (A cosine over whole periods: a sine would lean, and its line would take a share of its power.)
  auto sine = MakeSine(10000, 100, 5000, 1.0, 1.0, M_PI / 2);
  auto lifted = MakeSine(10000, 100, 5000, 1.0, 1.0, M_PI / 2);
  auto tilted = MakeSine(10000, 100, 5000, 1.0, 1.0, M_PI / 2);
  for (int i = 0; i < 10000; ++i) lifted->GetSamples()[i] += 70000, tilted->GetSamples()[i] += 3 * i - 9000;
  lifted->RecomputeZRange();
  tilted->RecomputeZRange();
  for (bool masked : {false, true}) {
    if (masked) AddMeasuredMask(*lifted);  // the masked path too
    const TAmplitude a = Amplitude(sine.get(), 2000, 0), b = Amplitude(lifted.get(), 2000, 0);
    EXPECT_NEAR(b.Ra, 70.0, 1e-9);
    EXPECT_NEAR(b.Rq, std::sqrt(70.0 * 70.0 + 12.5), 1e-4);
    EXPECT_NEAR(b.Rp, a.Rp + 70.0, 1e-9);
    EXPECT_GT(b.Rsk, 0.9);
    for (const CKXMatrix16* p : {lifted.get(), tilted.get()}) {
      const TAmplitude c = Amplitude(ProfileAboutMeanLine(p).get(), 2000, 0);
      ExpectNear({a.Ra, a.Rt, a.Rp, a.Rv, a.Rz, a.Rmax, a.Rq, a.Rsk, a.Rku}, c, 2e-3);
    }
  }
}

TEST(AmplitudeKernels, SeededProfilesMatchTheDefinitions) {
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> height(-40000, 40000);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    auto p = MakeTestProfile(1000, 0.5, 2.0, [&](int) { return height(rng) + 300.0 * round; });
    const int n = 137 + 50 * round, count = round % 3;
    if (round >= 3) {
      CMask* m = AddMeasuredMask(*p);
      for (int i = 0; i < 1000; i += 7 + round) m->Cell(i, 0) = MASK_NOT_MEASURED;
      // A sampling length with no measured point: the means are over the lengths that have one.
      if (round == 5)
        for (int i = n; i < 2 * n; ++i) m->Cell(i, 0) = MASK_NOT_MEASURED;
    }
    ExpectNear(Naive(*p, n, count), Amplitude(p.get(), n, count), 1e-9);
  }
}

TEST(AmplitudeKernels, EmptyAndFlatProfiles) {
  auto p = MakeSine(100, 20, 1000);
  CMask* m = AddMeasuredMask(*p);
  m->Fill(MASK_NOT_MEASURED);
  const TAmplitude none = Amplitude(p.get());
  for (double v : {none.Ra, none.Rp, none.Rv, none.Rz, none.Rq, none.Rsk, none.Rku}) EXPECT_EQ(NO_VALUE, v);
  EXPECT_EQ(0.0, none.Rmax);

  auto flat = MakeTestProfile(100, 1, 1, [](int) { return 0.0; });
  const TAmplitude f = Amplitude(flat.get());
  for (double v : {f.Ra, f.Rp, f.Rv, f.Rz, f.Rmax, f.Rq}) EXPECT_EQ(0.0, v);
  EXPECT_EQ(NO_VALUE, f.Rsk);
  EXPECT_EQ(NO_VALUE, f.Rku);

  const TAmplitude tooLong = Amplitude(flat.get(), 101, 0);
  EXPECT_EQ(NO_VALUE, tooLong.Ra);
  EXPECT_EQ(NO_VALUE, Amplitude(nullptr).Ra);
}

TEST(BearingCurve, CurveAndReaders) {
  const double a = 100000;
  auto sine = MakeSine(10000, 1000, a);
  auto density = NewCurve(BEARING_CURVE_POINTS), curve = NewCurve(BEARING_CURVE_POINTS);
  ASSERT_TRUE(ComputeAbbottCurve(density.get(), sine.get(), curve.get()));
  EXPECT_EQ(1000, curve->GetSamples()[1000]);
  EXPECT_EQ(CString(u"%"), curve->GetLengthUnit(3));
  EXPECT_EQ(CString(u"\u00B5m"), curve->GetLengthUnit(1));
  EXPECT_DOUBLE_EQ(100.0, AbbottCurveRatioAt(1.0, curve.get()));
  // Rdc(20, 80) of a sine: 2a cos(pi / 5)
  EXPECT_NEAR(2 * a * 0.001 * std::cos(M_PI / 5), AbbottHeightDifference(20, 80, sine.get(), curve.get()),
              2e-3 * a * 0.001);
  // mode 2 at the highest point: the share of the first class
  EXPECT_NEAR(curve->GetSamples()[0] * 0.1, MaterialRatioAtHeight(2, 0, 0, curve.get(), sine.get()), 1e-12);
  // at the mean line a sine has half its material
  EXPECT_NEAR(50.0, MaterialRatioAtHeight(0, 0, 0, curve.get(), sine.get()), 0.2);
  EXPECT_DOUBLE_EQ(VoidVolumeAtRatio(curve.get(), 100, sine.get()), VoidVolumeAtRatio(curve.get(), 150, sine.get()));
  // below the mean line of a sine: (a / pi) per unit length
  EXPECT_NEAR(a * 1e-6 / M_PI, VoidVolumeAtRatio(curve.get(), 50, sine.get()), 2e-3 * a * 1e-6);
  int sum = 0;
  for (int i = 0; i < BEARING_CURVE_POINTS; ++i) sum += density->GetSamples()[i];
  EXPECT_NEAR(10000, sum, 60);
}

TEST(BearingCurve, APointOnALevelIsAtOrAboveIt) {
  // Heights 0 .. 1000 once each, as many levels as curve points: sample i, the ratio of the points at
  // or above i steps below the top, is (i + 1) / 1001.
  auto ramp = MakeTestProfile(BEARING_CURVE_POINTS, 1.0, 1.0, [](int i) { return static_cast<double>(i); });
  auto density = NewCurve(BEARING_CURVE_POINTS), curve = NewCurve(BEARING_CURVE_POINTS);
  ASSERT_TRUE(ComputeAbbottCurve(density.get(), ramp.get(), curve.get()));
  for (int i = 0; i < BEARING_CURVE_POINTS; ++i)
    ASSERT_EQ(curve->GetSamples()[i], std::lround(1000.0 * (i + 1) / BEARING_CURVE_POINTS)) << i;
}

TEST(BearingCurve, InterpolationAndRunsOfEqualSamples) {
  auto curve = NewCurve(5);
  LONG* u = curve->GetSamples();
  u[0] = 100, u[1] = 400, u[2] = 400, u[3] = 400, u[4] = 1000;
  EXPECT_DOUBLE_EQ(70.0, AbbottCurveRatioAt(0.875, curve.get()));  // half way on the last interval
  EXPECT_DOUBLE_EQ(0.5, AbbottCurvePositionOfRatio(curve.get(), 40));   // the middle of the run 1..3
  EXPECT_DOUBLE_EQ(0.125, AbbottCurvePositionOfRatio(curve.get(), 25));  // half way from 0 to 1
  EXPECT_DOUBLE_EQ(0.0, AbbottCurvePositionOfRatio(curve.get(), 10));
}

TEST(AmplitudeKernels, SmallHelpers) {
  auto p = MakeTestProfile(4, 1, 1000, [](int i) { return i == 3 ? 9.0 : 1.0; });  // dz = 1 µm
  EXPECT_DOUBLE_EQ(9 - 3.0, HeightOfHighestPeak(p.get()));
  EXPECT_DOUBLE_EQ(std::sqrt((3 * 4.0 + 36) / 4), RmsAboutIntegerMean(p.get()));  // integer mean 3
  EXPECT_DOUBLE_EQ((0 + (9 - 5)) / 2.0, MeanPeakAboveSegmentMean(p.get(), 2));
  CMask mask(4, 1);
  mask.Fill(MASK_MEASURED);
  EXPECT_DOUBLE_EQ(8 * 3.0 * 1000, MaskedMeanAbsoluteDeviation(p.get(), &mask));  // 8 µm x mad 3 x step
  EXPECT_EQ(1.0, MaskedMeanAbsoluteDeviation(p.get(), nullptr));
  double x = 0, y = 0;
  SetNoValuePair(x, y);
  EXPECT_EQ(NO_VALUE, x);
  EXPECT_EQ(NO_VALUE, y);
}

}  // namespace
