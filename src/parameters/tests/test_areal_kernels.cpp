#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include "ComputationSettings.h"
#include "AmplitudeKernels.h"
#include "ArealKernels.h"
#include "ArealTestSurfaces.h"
#include "BearingCurve.h"
#include "Lpe.h"
#include "NoValue.h"
#include "SharedKernels.h"
#include "Utilities.h"

namespace {

std::unique_ptr<CKXMatrix16> CurveOf(const CKXMatrix16* p) {
  auto curve = std::make_unique<CKXMatrix16>(BEARING_CURVE_POINTS, 1);
  CKXMatrix16 density(BEARING_CURVE_POINTS, 1);
  EXPECT_TRUE(ComputeAbbottCurve(&density, p, curve.get()));
  return curve;
}

}  // namespace

TEST(ArealKernels, EggBoxAmplitudesAndGradient) {
  // a sin sin over whole periods: Sa = 4a/pi^2 (sampled: the mean |sin| of L points is
  // (2/L) cot(pi/L)), Sq = a/2, Ssk = 0, Sku = 2.25, Sp = Sv = a, and the backward differences give
  // Sdq = sqrt(2) pi a / L x sinc(pi h / L).
  const double a = 20000, L = 32;  // samples (nm), points (um)
  auto s = MakeEggBox(128, L, a);
  double sa, st, sp, sv, sq, ssk, sku;
  ComputeSaSpSvSt(s.get(), sa, st, sp, sv);
  ComputeSqSskSku(s.get(), sq, ssk, sku);
  const double au = a / 1000;  // um
  const double meanAbsSin = 2 / L / std::tan(M_PI / L);
  EXPECT_NEAR(sa, au * meanAbsSin * meanAbsSin, 1e-4 * au);
  EXPECT_NEAR(sa, 4 * au / (M_PI * M_PI), 1e-2 * au);
  EXPECT_NEAR(sq, au / 2, 1e-3 * au);
  EXPECT_NEAR(ssk, 0, 1e-3);
  EXPECT_NEAR(sku, 2.25, 1e-3);
  EXPECT_NEAR(sp, au, 1e-3 * au);
  EXPECT_NEAR(sv, au, 1e-3 * au);
  EXPECT_NEAR(st, 2 * au, 1e-3 * au);
  const double x = M_PI / L;
  EXPECT_NEAR(ComputeSdq(s.get()), std::sqrt(2.0) * M_PI * au / L * std::sin(x) / x, 0.01 * au / L);
}

TEST(ArealKernels, TiltedPlaneClosedForms) {
  const double t = 0.5;
  auto s = MakeTiltedPlane(1001, 5, t);
  const double R = 500.0;  // um
  double sa, st, sp, sv, sq, ssk, sku, slopeX, slopeY;
  ComputeSaSpSvSt(s.get(), sa, st, sp, sv);
  ComputeSqSskSku(s.get(), sq, ssk, sku);
  EXPECT_NEAR(sa, R / 4, 1e-3 * R);
  EXPECT_NEAR(sq, R / std::sqrt(12.0), 1e-3 * R);
  EXPECT_NEAR(sku, 1.8, 1e-2);
  EXPECT_NEAR(ssk, 0, 1e-6);
  EXPECT_NEAR(ComputeSdq(s.get()), t, 1e-9);
  EXPECT_NEAR(ComputeSdr(s.get()), (std::sqrt(1 + t * t) - 1) * 100, 1e-6);
  EXPECT_EQ(ComputeSlopeX(s.get(), slopeX), 1);
  ComputeSlopeY(s.get(), slopeY);
  EXPECT_NEAR(slopeX, std::atan(t) * 180 / M_PI, 1e-9);
  EXPECT_NEAR(slopeY, 0, 1e-12);
  // ISO volumes of evenly spread heights: Vm(p) = R p^2 / 2 above the level, Vv(p) = R (1 - p)^2 / 2.
  auto curve = CurveOf(s.get());
  double vmp, vmc, vvc, vvv;
  EXPECT_EQ(ComputeVolumeParameters(vmp, vmc, vvc, 10, 80, vvv, s.get(), curve.get()), 1);
  EXPECT_NEAR(vmp, 0.005, 2e-4);
  EXPECT_NEAR(vmc, 0.315, 2e-3);
  EXPECT_NEAR(vvc, 0.385, 2e-3);
  EXPECT_NEAR(vvv, 0.02, 2e-4);
  // Vm at a ratio is the material above its level: none at 0.01 %, R / 8 at 50 %; Vm(1) is all of it.
  EXPECT_NEAR(ComputeVmAtRatio(curve.get(), s.get(), 0.0001), 0.0, 2e-3);
  EXPECT_NEAR(ComputeVmAtRatio(curve.get(), s.get(), 0.5), 0.125, 2e-3);
  EXPECT_NEAR(ComputeVmAtRatio(curve.get(), s.get(), 1.0), 0.5, 2e-3);
  EXPECT_NEAR(ComputeVvAtRatio(curve.get(), s.get(), 0.5), 0.125, 2e-3);
  // Functional indices: Sbi = Sq over the depth of the 5 % level below the top (0.05 R); the void
  // below the level at ratio p is R (1 - p)^2 / 2, so Sci = (V5 - V80) / Sq and Svi = V80 / Sq. Ten
  // heights to a class of the 1001-point curve, so that the ratio of a level is within a class.
  auto fine = MakeTiltedPlane(10001, 3, t);
  double sbi, sci, svi;
  ComputeSbiSciSvi(fine.get(), sbi, sci, svi);
  const double Sq = 10 * R / std::sqrt(12.0);
  const double R10 = 10 * R;
  EXPECT_NEAR(Sq / sbi, 0.05 * R10, 2 * R10 / 10000) << "the depth of the 5 % level, within two heights of the plane";
  EXPECT_NEAR(sci, (R10 * 0.95 * 0.95 / 2 - R10 * 0.2 * 0.2 / 2) / Sq, 2e-3 * sci);
  EXPECT_NEAR(svi, R10 * 0.2 * 0.2 / 2 / Sq, 2e-3 * svi);
}

TEST(ArealKernels, NullAndFlatSurfaces) {
  double a, b, c, d;
  ComputeSaSpSvSt(nullptr, a, b, c, d);
  EXPECT_EQ(a, NO_VALUE);
  EXPECT_EQ(ComputeSdq(nullptr), NO_VALUE);
  EXPECT_EQ(ComputeVolumeParameters(a, b, c, 10, 80, d, nullptr, nullptr), 0);
  EXPECT_EQ(d, NO_VALUE);
  auto flat = MakeTestSurface(20, 20, 1.0, 1.0, [](int, int) { return 0.0; });
  ComputeSaSpSvSt(flat.get(), a, b, c, d);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
  ComputeSqSskSku(flat.get(), a, b, c);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, NO_VALUE);  // no skewness of a flat surface
  EXPECT_EQ(ComputeSdr(flat.get()), 0.0);
}

TEST(ArealKernels, MaskedPointsNeverEnter) {
  // A plane whose disc of non-measured points holds garbage gives the values of the same plane whose
  // disc holds true heights: neither the heights nor the slopes read non-measured points.
  auto clean = MakeTiltedPlane(101, 101, 0.3);
  auto dirty = std::make_unique<CKXMatrix16>(*clean);
  for (CKXMatrix16* p : {clean.get(), dirty.get()}) {
    auto* pMask = new CMask(p->m_nx, p->m_ny);
    pMask->Fill(MASK_MEASURED);
    for (int y = 0; y < p->m_ny; ++y)
      for (int x = 0; x < p->m_nx; ++x)
        if ((x - 50) * (x - 50) + (y - 40) * (y - 40) < 15 * 15) {
          pMask->Cell(x, y) = MASK_NOT_MEASURED;
          if (p == dirty.get()) p->At(x, y) = (x * 7919 + y * 104729) % 2000000 - 1000000;
        }
    p->SetMask(pMask);
    p->RecomputeZRange();
  }
  auto curveC = CurveOf(clean.get()), curveD = CurveOf(dirty.get());
  double c[11], d[11];
  for (auto [p, v, k] : {std::tuple{clean.get(), c, curveC.get()}, std::tuple{dirty.get(), d, curveD.get()}}) {
    ComputeSaSpSvSt(p, v[0], v[1], v[2], v[3]);
    ComputeSqSskSku(p, v[4], v[5], v[6]);
    ComputeVolumeParameters(v[7], v[8], v[9], 10, 80, v[10], p, k);
  }
  for (int i = 0; i < 11; ++i) EXPECT_DOUBLE_EQ(c[i], d[i]) << i;
  double sc, sd;
  ComputeSlopeX(clean.get(), sc);
  ComputeSlopeX(dirty.get(), sd);
  EXPECT_DOUBLE_EQ(sc, sd);
  EXPECT_NEAR(sd, std::atan(0.3) * 180 / M_PI, 1e-9);
  ComputeSlopeY(dirty.get(), sd);
  EXPECT_NEAR(sd, 0, 1e-12);
  // A surface with non-measured points is refused where the definition needs every point.
  EXPECT_EQ(ComputeSdq(dirty.get()), NO_VALUE);
  EXPECT_EQ(ComputeSdr(dirty.get()), NO_VALUE);
}

TEST(ArealKernels, AllMeasuredMaskAndOffsetChangeNothing) {
  auto plain = MakeEggBox(64, 16, 5000);
  plain->AddToAll(0);
  auto masked = std::make_unique<CKXMatrix16>(*plain);
  auto* pMask = new CMask(masked->m_nx, masked->m_ny);
  pMask->Fill(MASK_MEASURED);
  masked->SetMask(pMask);
  auto shifted = std::make_unique<CKXMatrix16>(*plain);
  shifted->AddToAll(123457);
  double ref[12];
  auto values = [](const CKXMatrix16* p, double* v) {
    auto k = CurveOf(p);
    ComputeSaSpSvSt(p, v[0], v[1], v[2], v[3]);
    ComputeSqSskSku(p, v[4], v[5], v[6]);
    ComputeVolumeParameters(v[7], v[8], v[9], 10, 80, v[10], p, k.get());
    v[11] = ComputeVvAtRatio(k.get(), p, 0.3);
  };
  values(plain.get(), ref);
  for (const CKXMatrix16* p : {masked.get(), shifted.get()}) {
    double v[12];
    values(p, v);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(v[i], ref[i], 1e-9 * (1 + std::fabs(ref[i]))) << i;
  }
  // The void below a level over used points is the same with an all-measured mask.
  EXPECT_DOUBLE_EQ(ComputeVoidDepthBelowHeight(masked.get(), 0.6), ComputeVoidDepthBelowHeight(plain.get(), 0.6));
}

TEST(ArealKernels, SummitsOfTheEggBox) {
  // 4 x 4 periods of 32 points: two summits per period, all inside the margins.
  const double a = 20000, L = 32;
  auto s = MakeEggBox(128, L, a);
  double sds, ssc;
  ComputeSdsSscEur(s.get(), sds, ssc, ParameterComputationContext());
  const double area = 127e-3 * 127e-3;  // mm2
  EXPECT_NEAR(sds, 32 / area, 1e-6);
  // Curvature of the second differences at a summit, per um: a (2 cos(2 pi / L) - 2) nm per um2 on each axis.
  const double second = a * 1e-3 * (2 * std::cos(2 * M_PI / L) - 2);
  EXPECT_NEAR(ssc, -0.5 * 2 * second, 1e-3 * std::fabs(second));
  double sdsIso, sscIso;
  EXPECT_EQ(ComputeSdsSscIso(s.get(), sdsIso, sscIso, 0.05, ParameterComputationContext()), 1);
  EXPECT_NEAR(sdsIso, sds, 1e-6);
  EXPECT_NEAR(sscIso, ssc, 1e-9);
  EXPECT_EQ(ComputeSdsSscIso(s.get(), sdsIso, sscIso, 1.5, ParameterComputationContext()), 0);
  // Ten-point height: five highest summits less five lowest pits.
  EXPECT_NEAR(ComputeSzfid(s.get()), 2 * a / 1000, 1e-6);
}

TEST(ArealKernels, PeakDensityTakesThresholdsInEitherOrder) {
  // Two bumps joined by a ridge in the band count once; a third, isolated bump counts on its own.
  auto s = MakeTestSurface(60, 20, 1.0, 1.0, [](int x, int y) {
    if (y < 5 || y > 14) return 0.0;
    if ((x >= 5 && x < 10) || (x >= 20 && x < 25) || (x >= 45 && x < 50)) return 3000.0;  // 3 um
    if (x >= 10 && x < 20) return 1500.0;  // ridge in the band
    return 0.0;
  });
  const double area = 59e-3 * 19e-3;
  EXPECT_NEAR(ComputeSPc(s.get(), 0.002, 0.001, ParameterComputationContext()), 2 / area, 1e-6);
  EXPECT_NEAR(ComputeSPc(s.get(), 0.001, 0.002, ParameterComputationContext()), 2 / area, 1e-6);
  EXPECT_NEAR(ComputeSPc(s.get(), 0.002, 0.0018, ParameterComputationContext()), 3 / area, 1e-6);
  // Heights at the thresholds themselves: a peak rises above the upper one, and the band holds the
  // lower one. A ridge exactly at the lower threshold joins two peaks; a bump exactly at the upper
  // threshold is no peak.
  const double a = 0.002, b = 0.001, zmm = s->GetStepMm(3);
  const double ta = std::trunc(a / zmm), tb = std::trunc(b / zmm);
  auto edges = MakeTestSurface(60, 20, 1.0, 1.0, [&](int x, int y) {
    if (y < 5 || y > 14) return 0.0;
    if ((x >= 5 && x < 10) || (x >= 20 && x < 25) || (x >= 45 && x < 50)) return ta + 1;
    if (x >= 10 && x < 20) return tb;
    if (x >= 30 && x < 35) return ta;
    return 0.0;
  });
  // The thresholds lie above the mean plane: one deep pit in a corner puts it at the stored zero.
  double sum = 0;
  for (int y = 0; y < edges->m_ny; ++y)
    for (int x = 0; x < edges->m_nx; ++x) sum += edges->At(x, y);
  edges->At(0, 0) = -static_cast<LONG>(sum);
  edges->RecomputeZRange();
  EXPECT_NEAR(ComputeSPc(edges.get(), a, b, ParameterComputationContext()), 2 / area, 1e-6);
}

TEST(ArealKernels, SlopeHistogramOfAPlaneTiltedAlongY) {
  auto s = MakeTestSurface(20, 20, 1.0, 1.0, [](int, int y) { return 200.0 * y; });
  CKXMatrix16* pDir = nullptr;
  CKXMatrix16* pSlope = nullptr;
  ASSERT_EQ(BuildSlopeHistograms(s.get(), &pDir, &pSlope, ParameterComputationContext()), 1);
  std::unique_ptr<CKXMatrix16> dir(pDir), slope(pSlope);
  // Counts are the heights of the compacted curve.
  auto count = [&](int i) { return dir->At(i, 0) * dir->GetStep(3) / dir->GetUnitRatio(3) + dir->GetAxisOffset(3); };
  double sum = 0;
  for (int i = 0; i < 360; ++i) sum += count(i);
  EXPECT_NEAR(count(0), 19.0 * 19.0, 1e-6);
  EXPECT_NEAR(sum, 19.0 * 19.0, 1e-6);  // 180 degrees wraps to bin 0
  EXPECT_EQ(dir->GetAxisOffset(1), -90.0);
}

TEST(ArealKernels, MainDirectionsStaySeparatedAcrossTheWrap) {
  // Peaks at 0.5 and at 358 degrees (steps of 0.25) lie 2.5 degrees apart across the end.
  CKXMatrix16 curve(1440, 1);
  curve.SetStep(1, 0.25);
  for (int i = 0; i < 1440; ++i) curve.At(i, 0) = 1;
  curve.At(2, 0) = 100;
  curve.At(1432, 0) = 90;
  curve.At(400, 0) = 50;
  curve.At(800, 0) = 40;
  double d1, d2, d3;
  FindMainDirections(&curve, d1, d2, d3);
  EXPECT_NEAR(d1, 0.5, 0.2);
  EXPECT_NEAR(d2, 100, 0.2);
  EXPECT_NEAR(d3, 200, 0.2);
}

TEST(ArealKernels, TextureOfGrooves) {
  // Grooves along Y: the autocorrelation stays high along them, so Str is small; Sal is about a
  // fifth of the period.
  auto s = MakeTestSurface(128, 128, 1.0, 1.0, [](int x, int) { return 1000.0 * std::sin(2 * M_PI * x / 16); });
  double sal, str;
  ComputeStrSal(sal, s.get(), str, ParameterComputationContext());
  ASSERT_NE(sal, NO_VALUE);
  EXPECT_LT(str, 0.3);
  EXPECT_GT(sal, 1.0);
  EXPECT_LT(sal, 8.0);
}

TEST(ArealKernels, RemainingMotifHeightsByNumber) {
  auto s = MakeEggBox(64, 32, 20000);
  CLpe lpe(s.get(), 1, 16, 1.0);
  double h = -1;
  EXPECT_EQ(GetRemainingMotifHeight(lpe, 0, h), 0);  // no motif list yet
  EXPECT_EQ(h, -1);
  ASSERT_TRUE(lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  ASSERT_TRUE(lpe.Run(1, 0, 0, 0));
  int n = 0;
  lpe.GetMotifCount(n);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(GetRemainingMotifHeight(lpe, i, h), 1) << i;
    EXPECT_GE(h, 0);
  }
  h = -1;
  EXPECT_EQ(GetRemainingMotifHeight(lpe, n, h), 0);
  EXPECT_EQ(GetRemainingMotifHeight(lpe, -1, h), 0);
  EXPECT_EQ(h, -1);
}

TEST(ArealKernels, TextureDirectionOfGrooves) {
  // Grooves along Y vary along X (direction 0); turned a quarter, they give 90 degrees.
  auto alongY = MakeTestSurface(128, 128, 1.0, 1.0, [](int x, int) { return 1000.0 * std::sin(2 * M_PI * x / 8); });
  auto alongX = MakeTestSurface(128, 128, 1.0, 1.0, [](int, int y) { return 1000.0 * std::sin(2 * M_PI * y / 8); });
  EXPECT_NEAR(ComputeStd(alongY.get(), nullptr), 0, 0.5);
  EXPECT_NEAR(ComputeStd(alongX.get(), nullptr), 90, 0.5);
  // With non-measured points the companion gives the spectrum; without one there is no value.
  auto masked = std::make_unique<CKXMatrix16>(*alongX);
  auto* pMask = new CMask(128, 128);
  pMask->Fill(MASK_MEASURED);
  pMask->Cell(5, 5) = MASK_NOT_MEASURED;
  masked->SetMask(pMask);
  EXPECT_EQ(ComputeStd(masked.get(), nullptr), NO_VALUE);
  EXPECT_NEAR(ComputeStd(masked.get(), alongY.get()), 0, 0.5);
  EXPECT_EQ(ComputeStd(nullptr, nullptr), NO_VALUE);
}

namespace {

// The same surface with X and Y exchanged, each axis keeping its step and units.
std::unique_ptr<CKXMatrix16> Transposed(const CKXMatrix16& s) {
  auto t = std::make_unique<CKXMatrix16>(s.m_ny, s.m_nx);
  for (SHORT axis : {1, 2}) {
    const SHORT from = axis == 1 ? 2 : 1;
    t->SetStepUnit(axis, s.GetStepUnit(from));
    t->SetLengthUnit(axis, s.GetLengthUnit(from));
    t->SetUnitRatio(axis, s.GetUnitRatio(from));
    t->SetStep(axis, s.GetStep(from));
  }
  t->SetStepUnit(3, s.GetStepUnit(3));
  t->SetLengthUnit(3, s.GetLengthUnit(3));
  t->SetUnitRatio(3, s.GetUnitRatio(3));
  t->SetStep(3, s.GetStep(3));
  for (int y = 0; y < s.m_ny; ++y)
    for (int x = 0; x < s.m_nx; ++x) t->At(y, x) = s.At(x, y);
  t->RecomputeZRange();
  return t;
}

}  // namespace

TEST(ArealKernels, ValuesThatReadBothAxesTakeEachAxisWithItsOwnStepAndUnit) {
  // A smooth irregular surface sampled 1 um along X and 2.5 um along Y; the same surface transposed,
  // and the same surface with its Y axis stated in millimetres. A value that reads both axes is the
  // same on all three (the slopes exchanged on the transposed one); a value that takes one axis's step
  // or unit for the other's differs.
  auto s = MakeTestSurface(96, 64, 1.0, 1.0, [](int x, int y) {
    const double u = x, v = 2.5 * y;  // um
    return 3000 * std::sin(u / 7.3 + 0.4) * std::cos(v / 11.9) + 1800 * std::sin(u / 3.1 - v / 5.7 + 1.3) +
           900 * std::cos(u / 2.3 + v / 17.1) + 40 * std::sin(13.7 * x * x + 7.1 * y * y);
  });
  s->SetStep(2, 2.5);
  auto t = Transposed(*s);
  auto mm = std::make_unique<CKXMatrix16>(*s);
  mm->SetStepUnit(2, u"mm");
  mm->SetLengthUnit(2, u"mm");
  mm->SetStep(2, 0.0025);
  struct Value {
    const char* name;
    std::function<double(const CKXMatrix16*)> f;
    const char* transposed;  // the value it becomes on the transposed surface (the same when null)
    bool bRowOrder = false;  // found in row order: the transposed surface may give another value
  };
  auto slopeX = [](const CKXMatrix16* p) { double a; ComputeSlopeX(p, a); return a; };
  auto slopeY = [](const CKXMatrix16* p) { double a; ComputeSlopeY(p, a); return a; };
  auto sds = [](const CKXMatrix16* p) { double d, c; ComputeSdsSscEur(p, d, c, ParameterComputationContext()); return d; };
  auto ssc = [](const CKXMatrix16* p) { double d, c; ComputeSdsSscEur(p, d, c, ParameterComputationContext()); return c; };
  auto sal = [](const CKXMatrix16* p) { double a, r; ComputeStrSal(a, p, r, ParameterComputationContext()); return a; };
  auto str = [](const CKXMatrix16* p) { double a, r; ComputeStrSal(a, p, r, ParameterComputationContext()); return r; };
  const Value values[] = {
      {"slope X", slopeX, "slope Y"},
      {"slope Y", slopeY, "slope X"},
      {"Sdq", ComputeSdq, nullptr},
      {"Sdr", ComputeSdr, nullptr},
      {"Sds", sds, nullptr},
      {"Ssc", ssc, nullptr},
      {"Spc", [](const CKXMatrix16* p) { return ComputeSPc(p, 0.002, 0.0005, ParameterComputationContext()); }, nullptr, true},
      {"Szfid", ComputeSzfid, nullptr},
      {"Sal", sal, nullptr},
      {"Str", str, nullptr},
      {"Sz", [](const CKXMatrix16* p) { return ComputeSz(nullptr, p, ParameterComputationContext()); }, nullptr},
  };
  auto byName = [&](const char* name) -> const Value& {
    for (const Value& v : values)
      if (std::string(v.name) == name) return v;
    ADD_FAILURE() << "no value " << name;
    return values[0];
  };
  for (const Value& v : values) {
    const double ref = v.f(s.get());
    ASSERT_FALSE(IsNoValue(ref)) << v.name;
    if (!v.bRowOrder) {
      const double onTransposed = (v.transposed ? byName(v.transposed) : v).f(t.get());
      EXPECT_NEAR(onTransposed, ref, 1e-9 * std::fabs(ref)) << v.name << " on the transposed surface";
    }
    EXPECT_NEAR(v.f(mm.get()), ref, 1e-9 * std::fabs(ref)) << v.name << " with Y in millimetres";
  }
  // The slopes from their definition: the angle of the RMS difference between neighbours over the step.
  for (const auto& [name, dx, dy, step] : {std::tuple{"slope X", 1, 0, 1.0}, std::tuple{"slope Y", 0, 1, 2.5}}) {
    double sum = 0;
    int n = 0;
    for (int y = dy; y < s->m_ny; ++y)
      for (int x = dx; x < s->m_nx; ++x, ++n) sum += std::pow((s->At(x, y) - s->At(x - dx, y - dy)) * 1e-3 / step, 2);
    EXPECT_NEAR(byName(name).f(s.get()), std::atan(std::sqrt(sum / n)) * 180 / M_PI, 1e-9) << name;
  }
}

// Sz from its definition: windows of twice Sal along each axis over the interior points, in each the
// highest summit and the lowest pit over the 8 neighbours (threshold 1), then the mean difference of
// the five highest distinct summits and five lowest distinct pits; on plateaus (few levels, so that
// neighbours tie) and on a rough surface.
TEST(ArealKernels, WindowedSzFollowsItsDefinition) {
  std::mt19937 rng(5);
  for (int nLevels : {1, 4, 3000}) {
    std::uniform_int_distribution<int> d(0, nLevels);
    auto s = MakeTestSurface(70, 53, 1.0, 1.0, [&](int x, int y) {
      return 40.0 * nLevels * std::sin(x * 0.4) * std::cos(y * 0.3) / 4000.0 * 100 + d(rng);
    });
    double sal = NO_VALUE, str = NO_VALUE;
    ComputeStrSal(sal, s.get(), str, ParameterComputationContext());
    ASSERT_FALSE(IsNoValue(sal));
    const int nx = s->m_nx, ny = s->m_ny;
    const int wx = std::clamp<int>(RoundToLong(2 * sal / s->GetStepInLengthUnits(1)), 1, nx - 2);
    const int wy = std::clamp<int>(RoundToLong(2 * sal / s->GetStepInLengthUnits(2)), 1, ny - 2);
    std::set<LONG, std::greater<LONG>> summits;
    std::set<LONG> pits;
    for (int wj = 0; wj < std::max(1, (ny - 2) / wy); ++wj)
      for (int wi = 0; wi < std::max(1, (nx - 2) / wx); ++wi) {
        std::optional<LONG> hi, lo;
        for (int i = 1 + wj * wy; i < std::min(ny - 1, 1 + (wj + 1) * wy); ++i)
          for (int j = 1 + wi * wx; j < std::min(nx - 1, 1 + (wi + 1) * wx); ++j) {
            const SHORT k = ClassifyLocalExtremum(s.get(), j, i, 1);
            if (k == 1 && (!hi || s->At(j, i) > *hi)) hi = s->At(j, i);
            if (k == -1 && (!lo || s->At(j, i) < *lo)) lo = s->At(j, i);
          }
        if (hi) summits.insert(*hi);
        if (lo) pits.insert(*lo);
      }
    const size_t n = std::min<size_t>({5, summits.size(), pits.size()});
    ASSERT_GT(n, 0u);
    double sum = 0;
    auto a = summits.begin();
    auto b = pits.begin();
    for (size_t k = 0; k < n; ++k, ++a, ++b) sum += static_cast<double>(*a) - *b;
    EXPECT_NEAR(ComputeSz(nullptr, s.get(), ParameterComputationContext()), s->GetStepMm(3) * 1000 * sum / n, 1e-9) << nLevels << " levels";
  }
}
