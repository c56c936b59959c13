#include <gtest/gtest.h>

#include <algorithm>

#include "FakeBarGraph.h"
#include "FilterPrefs.h"
#include "Flatness.h"
#include "KernelTestHelpers.h"
#include "SurfaceFixtures.h"
#include "ComputationSettings.h"

namespace {

// A tilted plate, a lower rest on the left, one tall spike on the plate (under 0.05 % of its points).
std::unique_ptr<CKXMatrix16> Plate() {
  return fixtures::Metric(MakeSurface(80, 40, [](int x, int y) {
    if (x < 10) return static_cast<LONG>(-20000 + x);
    if (x == 40 && y == 20) return static_cast<LONG>(60000);
    return static_cast<LONG>(3 * x + 2 * y + (x * 7 + y * 3) % 5);
  }));
}

double MeasuredRange(const CKXMatrix16& m) {
  double lo = 1e300, hi = -1e300;
  for (int y = 0; y < m.m_ny; ++y)
    for (int x = 0; x < m.m_nx; ++x)
      if (!m.GetMask() || m.GetMask()->Cell(x, y) == MASK_MEASURED) {
        lo = std::min(lo, fixtures::HeightUm(m, x, y));
        hi = std::max(hi, fixtures::HeightUm(m, x, y));
      }
  return hi - lo;
}

}  // namespace

TEST(Flatness, SeparatesLevelsAndClipsTheSpike) {
  auto s = Plate();
  EXPECT_FALSE(MakeFlatnessSurface(s.get(), FALSE, 0, FALSE, 0, 3, 0.2,
                                   FilteringContext(nullptr)));  // no progress window
  CFakeBarGraph bar;
  k2test::CBarGraphScope scope(&bar);
  auto r = MakeFlatnessSurface(s.get(), FALSE, 0, FALSE, 0, 3, 0.2,
                               FilteringContext(nullptr));
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->GetMask());
  EXPECT_EQ(r->GetMask()->Cell(5, 5), MASK_NOT_MEASURED);  // the rest, below the separation
  EXPECT_EQ(r->GetMask()->Cell(30, 5), MASK_MEASURED);
  // Levelled and clipped: the 60 um spike is cut down to the level of the plate.
  EXPECT_LT(MeasuredRange(*r), 0.2);  // within one class of the 1001-point curve
  EXPECT_EQ(bar.m_nDepth, 0);

  auto smoothed = MakeFlatnessSurface(s.get(), TRUE, 1, TRUE, FLATNESS_SMOOTH_MEDIAN, 3, 0.2,
                                      FilteringContext(nullptr));
  ASSERT_TRUE(smoothed);
  EXPECT_LT(MeasuredRange(*smoothed), 0.2);
  EXPECT_TRUE(MakeFlatnessSurface(s.get(), FALSE, 0, TRUE, FLATNESS_SMOOTH_MEAN, 5, 0.2,
                                  FilteringContext(nullptr)));
  EXPECT_FALSE(MakeFlatnessSurface(s.get(), FALSE, 0, TRUE, 2, 3, 0.2,
                                   FilteringContext(nullptr)));
  EXPECT_FALSE(MakeFlatnessSurface(nullptr, FALSE, 0, FALSE, 0, 3, 0.2,
                                   FilteringContext(nullptr)));
}

TEST(Flatness, SeparationLiesHalfwayBetweenTheTwoFullestLevels) {
  // Heights by column: the fullest class of each half of the range decides, whatever lies elsewhere.
  const struct {
    const char* name;
    std::function<LONG(int)> height;  // by column, 0..19
    bool maskLastColumn;              // its points not measured
    double separation;
  } rows[] = {
      {"two levels", [](int x) { return x < 10 ? 0 : 1000; }, false, 0.5},
      {"a pit under the lower level", [](int x) { return x == 0 ? 0 : x < 10 ? 100 : 1000; }, false, 0.55},
      {"a few points over the upper level", [](int x) { return x < 10 ? 0 : x < 18 ? 800 : 1000; }, false, 0.4},
      {"a spike not measured", [](int x) { return x == 19 ? 9000 : x < 10 ? 0 : 1000; }, true, 0.5},
      {"flat", [](int) { return 5; }, false, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto s = MakeSurface(20, 6, [&](int x, int) { return r.height(x); });
    if (r.maskLastColumn) {
      auto* mask = new CMask(20, 6);
      mask->Fill(MASK_MEASURED);
      for (int y = 0; y < 6; ++y) mask->Cell(19, y) = MASK_NOT_MEASURED;
      s->SetMask(mask);
    }
    EXPECT_NEAR(EstimateFlatnessSeparation(s.get()), r.separation, 1e-12);
  }
  EXPECT_EQ(EstimateFlatnessSeparation(nullptr), 0);
}
