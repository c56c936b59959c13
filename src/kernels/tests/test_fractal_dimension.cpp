#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ComplexMatrix.h"
#include "FractalDimension.h"
#include "NoValue.h"
#include "SurfaceFixtures.h"
#include "Units.h"

namespace {

// Fractional Brownian heights by spectral synthesis: amplitudes |k|^-(H + d/2) with random phases
// (d = 1 for a profile, 2 for a surface), scaled to about +-amplitude samples.
std::unique_ptr<CKXMatrix16> FractionalBrownian(int n, int ny, double H, unsigned seed, double amplitude) {
  CKXComplexMatrix spectrum(n, ny);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> phase(0, 2 * M_PI);
  const double exponent = H + (ny > 1 ? 1.0 : 0.5);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < n; ++x) {
      const int kx = x <= n / 2 ? x : x - n, ky = y <= ny / 2 ? y : y - ny;
      const double k = std::sqrt(static_cast<double>(kx) * kx + static_cast<double>(ky) * ky);
      const double a = k > 0 ? std::pow(k, -exponent) : 0.0, f = phase(rng);
      spectrum.Re(x, y) = static_cast<float>(a * std::cos(f));
      spectrum.Im(x, y) = static_cast<float>(a * std::sin(f));
    }
  if (ny > 1)
    spectrum.Transform2D(0);
  else
    spectrum.Transform1D(0);
  double peak = 0;
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < n; ++x) peak = std::max(peak, std::fabs(static_cast<double>(spectrum.Re(x, y))));
  auto m = fixtures::Metric(MakeSurface(n, ny, [&](int x, int y) {
    return static_cast<LONG>(std::lround(spectrum.Re(x, y) / peak * amplitude));
  }));
  m->RecomputeZRange();
  return m;
}

std::unique_ptr<CKXMatrix16> StraightProfile(int nx, double slope) {
  auto m = fixtures::Metric(MakeSurface(nx, 1, [&](int x, int) { return static_cast<LONG>(std::lround(slope * x)); }));
  m->RecomputeZRange();
  return m;
}

}  // namespace

TEST(FractalDimension, ScaleCountStartsFromAQuarterMadeOdd) {
  // 15 / 4 = 3 is below 5: no scale, no dimension; 16 / 4 = 4 becomes 5, one scale.
  auto p15 = StraightProfile(15, 3.0), p16 = StraightProfile(16, 3.0);
  EXPECT_EQ(FractalScaleCount(p15.get(), 95), 0);
  EXPECT_EQ(FractalDimensionValue(FRACTAL_BOX_COUNTING, p15.get(), 95), NO_VALUE);
  EXPECT_EQ(FractalScaleCount(p16.get(), 95), 1);
  EXPECT_EQ(FractalScaleCount(nullptr, 95), 0);
}

TEST(FractalDimension, CompassRulersFollowTheRatio) {
  // First ruler 101: then 95 (95.95 truncated, odd) and 91 (90.25 -> 90, made odd). The plot's x is
  // ln((r - 1) * sx).
  auto p = StraightProfile(404, 5.0);
  std::unique_ptr<CKXComplexMatrix> plot;
  FractalCompass(p.get(), plot, 95);
  ASSERT_TRUE(plot);
  ASSERT_GE(plot->GetNx(), 3);
  const double sx = p->GetStepInLengthUnits(1);
  EXPECT_NEAR(plot->Re(0, 0), std::log(100 * sx), 1e-5);
  EXPECT_NEAR(plot->Re(1, 0), std::log(94 * sx), 1e-5);
  EXPECT_NEAR(plot->Re(2, 0), std::log(90 * sx), 1e-5);
  // At 100 % the ruler shrinks by 2 at each scale.
  FractalCompass(p.get(), plot, 100);
  ASSERT_GE(plot->GetNx(), 2);
  EXPECT_NEAR(plot->Re(1, 0), std::log(98 * sx), 1e-5);
  // The compass measures profiles only.
  auto s = fixtures::PlaneSurface(64, 64, 1, 0, 0);
  FractalCompass(s.get(), plot, 95);
  EXPECT_FALSE(plot);
}

TEST(FractalDimension, StraightProfileIsOne) {
  for (const double slope : {0.0, 2.0, 50.0}) {
    auto p = StraightProfile(4000, slope);
    EXPECT_NEAR(FractalDimensionValue(FRACTAL_BOX_COUNTING, p.get(), 95), 1.0, 0.03) << "slope " << slope;
    // The envelopes of a flat profile enclose no volume: no dimension rather than a number.
    const double d = FractalDimensionValue(FRACTAL_MORPHOLOGICAL, p.get(), 95);
    if (slope == 0)
      EXPECT_EQ(d, NO_VALUE);
    else
      EXPECT_NEAR(d, 1.0, 0.03) << "slope " << slope;
  }
}

TEST(FractalDimension, BrownianProfilesAndSurfacesFollowTheirHurstExponent) {
  for (const double H : {0.3, 0.7}) {
    auto p = FractionalBrownian(8192, 1, H, 11u, 1e6);
    EXPECT_NEAR(FractalDimensionValue(FRACTAL_BOX_COUNTING, p.get(), 95), 2.0 - H, 0.15) << "profile H " << H;
    // The envelope method leans low on rough profiles; the compass keeps within its range.
    EXPECT_NEAR(FractalDimensionValue(FRACTAL_MORPHOLOGICAL, p.get(), 95), 2.0 - H, 0.2) << "profile H " << H;
    const double dCompass = FractalDimensionValue(FRACTAL_COMPASS, p.get(), 95);
    EXPECT_TRUE(dCompass >= 1.0 && dCompass < 2.0) << dCompass;
    auto s = FractionalBrownian(256, 256, H, 7u, 1e6);
    EXPECT_NEAR(FractalDimensionValue(FRACTAL_MORPHOLOGICAL, s.get(), 95), 3.0 - H, 0.2) << "surface H " << H;
    EXPECT_NEAR(FractalDimensionValue(FRACTAL_BOX_COUNTING, s.get(), 95), 3.0 - H, 0.15) << "surface H " << H;
  }
}

TEST(FractalDimension, BoxCountingPointsFromTheirDefinition) {
  // Each point of the plot from its width h: windows of h (h x h) samples starting at 0, h, 2h, ...
  // while their end (exclusive) is below the side; a profile sums max(range, h / h0), a surface
  // max(range, h). Sides chosen so that a window ends on the last sample or one before it.
  for (const auto& [nx, ny] : {std::pair{4000, 1}, std::pair{1025, 1}, std::pair{97, 83}, std::pair{130, 161}}) {
    auto p = fixtures::RandomSurface(nx, ny, static_cast<unsigned>(nx + ny), 5000);
    std::unique_ptr<CKXComplexMatrix> plot;
    FractalBoxCounting(p.get(), plot, 90);
    ASSERT_TRUE(plot);
    ASSERT_GT(plot->GetNx(), 3);
    const double sx = p->GetStepInLengthUnits(1), sz = p->GetStepMm(3) / UnitToMillimetreFactor(p->GetLengthUnit(1));
    const int h0 = (ny == 1 ? nx : std::min(nx, ny)) / 4;
    for (int k = 0; k < plot->GetNx(); ++k) {
      const int h = static_cast<int>(std::lround(std::exp(plot->Re(k, 0)) / sx));
      auto range = [&](int x0, int y0, int w, int hh) {
        LONG lo = p->At(x0, y0);
        LONG hi = lo;
        for (int y = y0; y < y0 + hh; ++y)
          for (int x = x0; x < x0 + w; ++x) lo = std::min(lo, p->At(x, y)), hi = std::max(hi, p->At(x, y));
        return static_cast<double>(hi - lo);
      };
      double sum = 0, want;
      if (ny == 1) {
        for (int x = 0; x + h < nx; x += h) sum += std::max(range(x, 0, h, 1), static_cast<double>(h) / h0);
        want = std::log(sum * sz / (h * sx));
      } else {
        for (int y = 0; y + h < ny; y += h)
          for (int x = 0; x + h < nx; x += h) sum += std::max(range(x, y, h, h), static_cast<double>(h));
        want = std::log(sum * sz / (sx * (h - 1)));
      }
      EXPECT_NEAR(plot->Im(k, 0), want, 1e-5) << nx << " x " << ny << ", width " << h;
    }
  }
}

TEST(FractalDimension, FitsNeedEightPoints) {
  CKXComplexMatrix plot(7, 1);
  for (int i = 0; i < 7; ++i) plot.Re(i, 0) = static_cast<float>(i), plot.Im(i, 0) = static_cast<float>(2 * i);
  TFractalFit fit;
  FitFractalPlot(&plot, fit);
  EXPECT_EQ(fit.dLastSlope, 0.0);
  EXPECT_EQ(fit.dFirstR2, 0.0);
  CKXComplexMatrix line(12, 1);
  for (int i = 0; i < 12; ++i) line.Re(i, 0) = static_cast<float>(i), line.Im(i, 0) = static_cast<float>(3 - 0.5 * i);
  FitFractalPlot(&line, fit);
  EXPECT_NEAR(fit.dLastSlope, -0.5, 1e-6);
  EXPECT_NEAR(fit.dFirstR2, 1.0, 1e-6);
  EXPECT_EQ(fit.nLastTo, 11);  // the last point is never used
}
