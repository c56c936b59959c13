#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FilterPrefs.h"
#include "KernelTestHelpers.h"
#include "ScratchFolder.h"
#include "SplineFilter.h"
#include "ComputationContext.h"

using namespace k2test;

namespace {

const double kPi = std::acos(-1.0);

// The settings the filter reads come from a private, empty store.
const bool g_registry = [] {
  static const QScratchFolder dir("q_kernels2_registry");  // removed at exit
  setenv("QUORLANDS_REGISTRY", dir.Path().c_str(), 1);
  return true;
}();

// Amplitude of the sinusoid of the given period in the middle half of a line (least squares on
// sine and cosine).
double Amplitude(const std::vector<double>& v, double period) {
  const int n = static_cast<int>(v.size());
  double ss = 0, sc = 0, s2 = 0, c2 = 0;
  for (int i = n / 4; i < 3 * n / 4; ++i) {
    const double s = std::sin(2 * kPi * i / period), c = std::cos(2 * kPi * i / period);
    ss += v[i] * s, sc += v[i] * c, s2 += s * s, c2 += c * c;
  }
  return std::hypot(ss / s2, sc / c2);
}

struct Slots {
  CKXMatrix16* w = nullptr;
  CKXMatrix16* r = nullptr;
  ~Slots() {
    delete w;
    delete r;
  }
};

}  // namespace

TEST(SplineLine, TransmissionFollowsTheSplineCharacteristic) {
  // 50 % at the cut-off; elsewhere 1 / (1 + 16 alpha^4 sin^4(pi / lambda)) with alpha from the cut-off.
  const double a = 100.0;
  const double alpha4 = std::pow(1.0 / (2 * std::sin(kPi / a)), 4);
  for (double period : {25.0, 50.0, 80.0, 100.0, 125.0, 200.0, 400.0}) {
    std::vector<double> z(4000), w(4000);
    for (int i = 0; i < 4000; ++i) z[i] = 1000.0 * std::sin(2 * kPi * i / period);
    ASSERT_TRUE(SplineFilterLine(z.data(), 4000, a, 0.0, w.data()));
    const double expected = 1.0 / (1.0 + 16.0 * alpha4 * std::pow(std::sin(kPi / period), 4));
    EXPECT_NEAR(Amplitude(w, period) / 1000.0, expected, 2e-3) << period;
    if (period == a) {
      EXPECT_NEAR(Amplitude(w, period) / 1000.0, 0.5, 2e-3);
    }
  }
}

TEST(SplineLine, LinesAndConstants) {
  std::vector<double> z(300), w(300);
  for (int i = 0; i < 300; ++i) z[i] = 17.0 + 3.5 * i;
  ASSERT_TRUE(SplineFilterLine(z.data(), 300, 40, 0.0, w.data()));
  for (int i = 0; i < 300; ++i) EXPECT_NEAR(w[i], z[i], 1e-6) << i;  // Q vanishes on lines
  // With tension the end rows of P pull a sloped line.
  ASSERT_TRUE(SplineFilterLine(z.data(), 300, 40, 0.5, w.data()));
  EXPECT_GT(std::fabs(w[0] - z[0]), 1.0);
  EXPECT_NEAR(w[150], z[150], 1e-3);
  // A constant survives any tension; short lines are solved too.
  for (int n : {1, 2, 3, 5}) {
    std::vector<double> c(n, 9.0), o(n);
    ASSERT_TRUE(SplineFilterLine(c.data(), n, 10, 0.3, o.data()));
    for (double v : o) EXPECT_NEAR(v, 9.0, 1e-9);
  }
  EXPECT_FALSE(SplineFilterLine(nullptr, 3, 10, 0.0, w.data()));
  EXPECT_FALSE(SplineFilterLine(z.data(), 3, 10, 0.0, nullptr));
}

TEST(SplineStudiable, ConstantProfileAndRoughnessOnly) {
  auto p = MakeSurface(500, 1, [](int, int) { return 1234; });
  Slots s;
  ASSERT_TRUE(SplineFilterStudiable(p.get(), nullptr, &s.w, TRUE, &s.r, TRUE, FALSE, FALSE, 0.08, ReadFilterPrefs(), CurrentComputationContext()));
  ASSERT_TRUE(s.w && s.r);
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(s.w->At(i, 0), 1234);
    EXPECT_EQ(s.r->At(i, 0), 0);
  }
  EXPECT_EQ(s.r->m_dZOffset, 0.0);
  Slots only;
  only.w = new CKXMatrix16(2, 1);  // a stale object in the slot is released
  ASSERT_TRUE(SplineFilterStudiable(p.get(), nullptr, &only.w, FALSE, &only.r, TRUE, FALSE, FALSE, 0.08,
                                    ReadFilterPrefs(), CurrentComputationContext()));
  EXPECT_EQ(only.w, nullptr);
  ASSERT_TRUE(only.r);
  EXPECT_FALSE(SplineFilterStudiable(p.get(), nullptr, &only.w, FALSE, &only.r, FALSE, FALSE, FALSE, 0.08,
                                     ReadFilterPrefs(), CurrentComputationContext()));
  EXPECT_FALSE(SplineFilterStudiable(nullptr, nullptr, &only.w, TRUE, &only.r, TRUE, FALSE, FALSE, 0.08,
                                     ReadFilterPrefs(), CurrentComputationContext()));
}

TEST(SplineStudiable, CutEndsShortenAndShiftTheOutputs) {
  auto p = MakeSurface(1000, 1, [](int i, int) { return (i * 37) % 101; });
  Slots s;
  // Cut-off of 100 steps of 1 um: 50 points off each end.
  ASSERT_TRUE(SplineFilterStudiable(p.get(), nullptr, &s.w, TRUE, &s.r, TRUE, TRUE, FALSE, 0.1, ReadFilterPrefs(), CurrentComputationContext()));
  ASSERT_TRUE(s.w && s.r);
  EXPECT_EQ(s.w->m_nx, 900);
  EXPECT_EQ(s.r->m_nx, 900);
  EXPECT_EQ(s.w->m_nWindowFirstColumn, -50);
  EXPECT_EQ(s.w->m_nWindowLastColumn, 949);
  EXPECT_NEAR(s.w->m_dXOffset, 0.05, 1e-12);  // lc * c1, in the X length unit (mm)
  // Roughness plus waviness gives the source back point by point.
  for (int i = 0; i < 900; i += 37) EXPECT_NEAR(s.w->At(i, 0) + s.r->At(i, 0), p->At(i + 50, 0), 1);

  auto tiny = MakeSurface(3, 1, [](int i, int) { return i; });
  Slots t;
  EXPECT_FALSE(SplineFilterStudiable(tiny.get(), nullptr, &t.w, TRUE, &t.r, TRUE, TRUE, FALSE, 0.002,
                                     ReadFilterPrefs(), CurrentComputationContext()));
  EXPECT_EQ(t.w, nullptr);
}

TEST(SplineStudiable, SurfaceSeparatesAlongBothAxesAndCarriesTheMask) {
  // Waviness along Y at the cut-off: half passes; a tilt along X passes whole.
  const int nx = 300, ny = 800;
  auto s = MakeSurface(nx, ny, [](int i, int j) {
    return static_cast<LONG>(std::lround(5.0 * i + 1000.0 * std::sin(2 * kPi * j / 100.0)));
  });
  CMask mask(nx, ny);
  mask.Fill(MASK_MEASURED);
  mask.Cell(60, 110) = MASK_NOT_MEASURED;
  Slots out;
  ASSERT_TRUE(SplineFilterStudiable(s.get(), &mask, &out.w, TRUE, &out.r, TRUE, TRUE, FALSE, 0.1, ReadFilterPrefs(), CurrentComputationContext()));
  ASSERT_TRUE(out.w && out.r);
  ASSERT_EQ(out.w->m_nx, nx - 100);
  ASSERT_EQ(out.w->m_ny, ny - 100);
  EXPECT_EQ(out.w->m_nWindowFirstRow, -50);
  ASSERT_TRUE(out.w->GetMask());
  EXPECT_EQ(out.w->GetMask()->Cell(10, 60), MASK_NOT_MEASURED);
  EXPECT_EQ(out.r->GetMask()->Cell(10, 61), MASK_MEASURED);
  std::vector<double> col(out.w->m_ny);
  for (int r = 0; r < out.w->m_ny; ++r) col[r] = out.w->At(100, r) - out.w->At(99, r);
  for (double d : col) EXPECT_NEAR(d, 5.0, 1.0);
  for (int r = 0; r < out.w->m_ny; ++r) col[r] = out.w->At(100, r) - 5.0 * 150;
  EXPECT_NEAR(Amplitude(col, 100.0) / 1000.0, 0.5, 5e-3);
}
