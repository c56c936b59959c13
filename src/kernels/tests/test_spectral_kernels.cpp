#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "AngularSpectrum.h"
#include "ComputationContext.h"
#include "Apodization.h"
#include "ComplexMatrix.h"
#include "Correlation.h"
#include "ParallelFor.h"
#include "NumbersPrefs.h"
#include "SurfaceFixtures.h"

TEST(Apodization, WeightsFollowTheirFormulas) {
  struct TCase {
    int type, n;
    std::vector<double> w;
  };
  const TCase cases[] = {
      {APODIZATION_HANN, 4, {0.5, 1, 0.5, 0}},
      {APODIZATION_HAMMING, 4, {0.54, 1, 0.54, 0.08}},
      {APODIZATION_BARTLETT, 5, {0, 0.5, 1, 0.5, 0}},
      {APODIZATION_BLACKMAN, 5, {0, 0.34, 1, 0.34, 0}},
      {APODIZATION_NONE, 3, {1, 1, 1}},
      {7, 3, {1, 1, 1}},
  };
  for (const TCase& c : cases)
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(ApodizationWeight(c.type, i, c.n), c.w[i], 0.005) << c.type << " " << i;
  EXPECT_EQ(ApodizationWeight(APODIZATION_HANN, 0, 1), 1.0);
  // Even Bartlett: the last point is slightly negative.
  EXPECT_NEAR(ApodizationWeight(APODIZATION_BARTLETT, 3, 4), 1.0 - 4.0 / 3.0, 1e-12);
}

TEST(Apodization, AppliedWindowTruncatesAndCopies) {
  auto p = MakeProfile({-3, -3, -3, -3});
  std::unique_ptr<CKXMatrix16> r;
  ASSERT_TRUE(ApplyApodizationWindow(p.get(), r, CProxyBarGraph(nullptr), APODIZATION_NONE, CurrentComputationContext()));
  EXPECT_EQ(Samples(*r), Samples(*p));
  EXPECT_EQ(r->GetZMin(), p->GetZMin());
  ASSERT_TRUE(ApplyApodizationWindow(p.get(), r, CProxyBarGraph(nullptr), APODIZATION_HANN, CurrentComputationContext()));
  // Heights -1 (truncated toward zero), -3, -1, 0, whatever the compaction did to the samples.
  const double base = fixtures::HeightUm(*r, 3, 0);
  EXPECT_NEAR((fixtures::HeightUm(*r, 0, 0) - base) / (fixtures::HeightUm(*r, 1, 0) - base), 1.0 / 3.0, 1e-9);
  EXPECT_FALSE(ApplyApodizationWindow(nullptr, r, CProxyBarGraph(nullptr), APODIZATION_HANN, CurrentComputationContext()));

  auto s = fixtures::Metric(MakeSurface(5, 5, [](int, int) { return 1000; }));
  ASSERT_TRUE(ApplyApodizationWindow(s.get(), r, CProxyBarGraph(nullptr), APODIZATION_BARTLETT, CurrentComputationContext()));
  EXPECT_EQ(r->At(2, 2) - r->At(0, 0), 1000);
  EXPECT_EQ(r->At(1, 2) - r->At(0, 0), 500);
  EXPECT_EQ(r->At(1, 1) - r->At(0, 0), 250);
}

TEST(Correlation, AutocorrelationOfASinusoidPeaksAtItsPeriod) {
  const int period = 16;
  auto p = fixtures::Metric(
      MakeSurface(128, 1, [&](int x, int) { return static_cast<LONG>(1000 * std::sin(2 * std::numbers::pi * x / period)); }));
  std::unique_ptr<CKXMatrix16> ac;
  ASSERT_TRUE(ComputeCorrelation(p.get(), ac, CProxyBarGraph(nullptr), CurrentComputationContext()));
  ASSERT_EQ(ac->m_nx, 128);
  const LONG* v = ac->GetSamples();
  EXPECT_EQ(v[64], *std::max_element(v, v + 128));  // periodic: every whole period is a maximum too
  EXPECT_NEAR(ac->GetZMax() * ac->m_dZStep, 1.0, 1e-9);
  // Next maxima one period away, minima half a period away.
  for (int d : {period, -period}) {
    EXPECT_GT(v[64 + d], v[64 + d - 1]);
    EXPECT_GT(v[64 + d], v[64 + d + 1]);
  }
  EXPECT_LT(v[64 + period / 2], v[64 + period / 2 - 2]);
  EXPECT_LT(v[64 + period / 2], 0);

  // A 100-point profile: 128 points, zero lag at 64 (the sequence repeats every 23 points, so a
  // whole period reads about 1 too); a surface: the maximum at the centre.
  auto q = fixtures::Metric(MakeSurface(100, 1, [](int x, int) { return (x * 37) % 23; }));
  ASSERT_TRUE(ComputeCorrelation(q.get(), ac, CProxyBarGraph(nullptr), CurrentComputationContext()));
  EXPECT_EQ(ac->m_nx, 128);
  EXPECT_NEAR(ac->GetSamples()[64 + 23] * ac->m_dZStep, 1.0, 0.01);
  EXPECT_NEAR(ac->GetSamples()[64] * ac->m_dZStep, 1.0, 1e-9);
  EXPECT_LT(ac->GetSamples()[64 + 11], ac->GetSamples()[64]);
  auto s = fixtures::RandomSurface(30, 20, 7, 500);
  ASSERT_TRUE(ComputeCorrelation(s.get(), ac, CProxyBarGraph(nullptr), CurrentComputationContext()));
  EXPECT_EQ(ac->At(16, 16), ac->GetZMax());
  auto flat = fixtures::Metric(MakeSurface(16, 16, [](int, int) { return 5; }));
  EXPECT_FALSE(ComputeCorrelation(flat.get(), ac, CProxyBarGraph(nullptr), CurrentComputationContext()));
  EXPECT_FALSE(ac);
}

TEST(Correlation, AutocorrelationOverTheMeasuredPairs) {
  // Each lag: the mean of the products of the mean-free heights over the pairs of measured points it
  // joins, over the same at zero lag; with and without a hole in the mask, on sizes at, above and
  // below powers of two (one above pads to one less than the size plus the longest lag, which wraps
  // that lag), one column and one row. Then a changed sample or mask gives new lags (inside
  // a reuse scope the lags of a surface are kept for the next value that reads them, never for
  // another surface).
  struct TCase {
    int nx, ny;
  };
  for (const bool bReuse : {false, true})
  for (const TCase& c : {TCase{30, 20}, TCase{33, 17}, TCase{17, 33}, TCase{16, 16}, TCase{3, 3}, TCase{2, 5},
                            TCase{1, 9}, TCase{9, 2}, TCase{100, 1}, TCase{65, 1}, TCase{129, 3}}) {
    std::optional<CCorrelationReuse> reuse;
    if (bReuse) reuse.emplace();
    const int nx = c.nx, ny = c.ny;
    auto s = fixtures::RandomSurface(nx, ny, 5, 500);
    auto direct = [&](int dx, int dy) {
      const CMask* m = s->GetMask();
      auto used = [&](int i, int j) { return !m || m->IsMeasured(i, j); };
      double mean = 0;
      int n = 0;
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
          if (used(i, j)) mean += s->At(i, j), ++n;
      mean /= n;
      double sum = 0;
      int pairs = 0;
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
          if (i + dx >= 0 && i + dx < nx && j + dy >= 0 && j + dy < ny && used(i, j) && used(i + dx, j + dy))
            sum += (s->At(i, j) - mean) * (s->At(i + dx, j + dy) - mean), ++pairs;
      return pairs ? sum / pairs : 0.0;
    };
    const int nxP = PowerOfTwoAtLeast(nx), nyP = ny == 1 ? 1 : PowerOfTwoAtLeast(ny);
    auto check = [&](const char* what) {
      std::unique_ptr<CKXMatrix16> ac;
      ASSERT_TRUE(ComputeCorrelation(s.get(), ac, CProxyBarGraph(nullptr), CurrentComputationContext())) << what;
      ASSERT_EQ(ac->m_nx, nxP);
      ASSERT_EQ(ac->m_ny, nyP);
      const double zero = direct(0, 0);
      for (int dy = -nyP / 2; dy < nyP - nyP / 2; ++dy)
        for (int dx = -nxP / 2; dx < nxP - nxP / 2; ++dx)
          ASSERT_NEAR(ac->At(nxP / 2 + dx, nyP / 2 + dy) * ac->m_dZStep, direct(dx, dy) / zero, 1e-6)
              << what << " " << nx << " x " << ny << " lag " << dx << " " << dy;
    };
    check("whole");
    check("again");
    s->At(nx / 2, ny / 2) += 400;
    check("one sample raised");
    if (nx * ny > 20) {
      auto* mask = new CMask(nx, ny);
      mask->Fill(MASK_MEASURED);
      for (int j = ny / 4; j <= ny / 2; ++j)
        for (int i = nx / 3; i <= nx / 2; ++i) mask->Cell(i, j) = MASK_NOT_MEASURED;
      s->SetMask(mask);
      check("holed");
      mask->Cell(0, 0) = MASK_NOT_MEASURED;
      check("another hole");
    }
  }
}

TEST(Correlation, IntercorrelationPeaksAtTheShift) {
  auto a = fixtures::RandomSurface(64, 32, 11, 1000);
  auto b = fixtures::Metric(MakeSurface(64, 32, [&](int x, int y) { return a->At((x + 5) % 64, (y + 3) % 32); }));
  auto r = ComputeIntercorrelation(a.get(), b.get(), CurrentComputationContext(), nullptr);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->m_nx, 64);
  int bx = 0, by = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      if (r->At(x, y) > r->At(bx, by)) bx = x, by = y;
  EXPECT_EQ(std::abs(bx - 32), 5);
  EXPECT_EQ(std::abs(by - 16), 3);
  auto profile = MakeProfile({1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_FALSE(ComputeIntercorrelation(a.get(), profile.get(), CurrentComputationContext(), nullptr));
  EXPECT_FALSE(ComputeIntercorrelation(nullptr, a.get(), CurrentComputationContext(), nullptr));

  std::unique_ptr<CKXMatrix16> m = MakeSurface(3, 2, [](int x, int y) { return 1 + x + 10 * y; });
  PadCentreMatrix(4, m, 5, CurrentComputationContext());
  ASSERT_EQ(m->m_nx, 5);
  EXPECT_EQ(m->At(1, 1) - m->At(0, 0), 1);
  EXPECT_EQ(m->At(3, 2) - m->At(0, 0), 13);
}

TEST(AngularSpectrum, ParallelGroovesPeakAtTheirDirection) {
  EXPECT_EQ(AngularClassOf(1.0, 0.0), 360);   // along X: 0 degrees
  EXPECT_EQ(AngularClassOf(0.0, -1.0), 0);    // 90 degrees
  EXPECT_EQ(AngularClassOf(-1.0, -1.0), 180);  // 45 degrees
  std::vector<LONG> v(720, 0);
  v[10] = 1100;
  SmoothAngularClasses(v.data(), 720);
  EXPECT_EQ(v[8], 100);
  EXPECT_EQ(v[9], 200);
  EXPECT_EQ(v[10], 500);
  EXPECT_EQ(v[12], 100);
  EXPECT_EQ(v[13], 0);

  // Grooves along Y: heights vary along X only.
  auto s = fixtures::Metric(
      MakeSurface(64, 64, [](int x, int) { return static_cast<LONG>(1000 * std::sin(2 * std::numbers::pi * x / 8)); }));
  std::unique_ptr<CKXMatrix16> image, r;
  ASSERT_EQ(ComputeAngularSpectrum(s.get(), image, r, FALSE, 0.05, 1.0, nullptr, CurrentComputationContext()), 1);
  EXPECT_FALSE(image);
  ASSERT_EQ(r->m_nx, 720);
  const LONG* p = r->GetSamples();
  EXPECT_EQ(std::max_element(p, p + 720) - p, 360);
  EXPECT_EQ(ComputeAngularSpectrum(nullptr, image, r, FALSE, 0, 1, nullptr, CurrentComputationContext()), 0);
  EXPECT_FALSE(r);
}

// The power of every bin of the whole plane of a complex transform, summed per class as defined
// (the atan2 of each bin's frequency folded to -90 .. 90, in quarter degrees): the profile of the half
// plane of the real transform is the same to a millionth, on sizes that pad, with steps unequal,
// over a band, and whatever the number of threads.
TEST(AngularSpectrum, PowerClassesOverTheHalfPlaneAreThoseOfTheWholePlane) {
  struct TCase {
    int nx, ny;
    double xUm, yUm, lower, upper;
  };
  for (const TCase& c : {TCase{40, 24, 1.0, 1.0, 0.0, 1.0}, TCase{33, 50, 0.5, 2.0, 0.1, 0.8}, TCase{64, 64, 1.0, 1.0, 0.0, 1.0}}) {
    auto s = fixtures::RandomSurface(c.nx, c.ny, 17, 3000);
    for (int y = 0; y < c.ny; ++y)
      for (int x = 0; x < c.nx; ++x) s->At(x, y) += static_cast<LONG>(2000 * std::sin(0.7 * x + 0.3 * y));
    fixtures::SetMetricUnits(*s, c.xUm, c.yUm);
    s->RecomputeZRange();
    const int nx = c.nx, ny = c.ny, px = PowerOfTwoAtLeast(nx), py = PowerOfTwoAtLeast(ny);
    double mean = 0;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) mean += s->At(i, j);
    mean /= nx * ny;
    CKXComplexMatrixDouble F(px, py);
    std::fill_n(F.GetData(), 2 * F.GetCount(), 0.0);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        F.Re(i, j) = (s->At(i, j) - mean) * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / nx)) *
                     (0.5 - 0.5 * std::cos(2 * std::numbers::pi * (j + 0.5) / ny));
    ASSERT_TRUE(F.Transform2D(1));
    std::vector<double> ref(720, 0.0);
    const double xs = s->GetStepMm(1), ys = s->GetStepMm(2), R = 0.5 * std::min(1 / xs, 1 / ys);
    for (int j = 0; j < py; ++j)
      for (int i = 0; i < px; ++i) {
        const int kx = i <= px / 2 ? i : i - px, ky = j <= py / 2 ? j : j - py;
        if (kx == 0 && ky == 0) continue;
        const double fx = kx / (px * xs), fy = ky / (py * ys), f = std::hypot(fx, fy);
        if (f > R * c.upper || f < R * c.lower) continue;
        double a = std::atan2(fy, fx) * 180 / std::numbers::pi;
        if (a <= -90) a += 180;
        if (a > 90) a -= 180;
        ref[static_cast<int>(std::lround((90 - a) * 4)) % 720] += F.Re(i, j) * F.Re(i, j) + F.Im(i, j) * F.Im(i, j);
      }
    const double top = *std::max_element(ref.begin(), ref.end());
    for (int nThreads : {1, 3}) {
      qpar::SetThreadCount(nThreads);
      std::unique_ptr<CKXMatrix16> profile;
      ASSERT_EQ(ComputeAngularPowerSpectrum(s.get(), profile, FALSE, c.lower, c.upper), 1);
      for (int k = 0; k < 720; ++k)
        ASSERT_NEAR(profile->GetSamples()[k], ref[k] / top * 1e6, 0.5 + 1e-6)
            << c.nx << " x " << c.ny << " class " << k << " threads " << nThreads;
    }
    qpar::SetThreadCount(0);
  }
}
