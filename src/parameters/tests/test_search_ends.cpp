// Searches reach their last position: the flattest 40 % secant of the depth curve may be the window
// that ends at 100 %, and summits and pits may sit on the last inner row and column.
#include <gtest/gtest.h>

#include "AmplitudeKernels.h"
#include "ArealKernels.h"
#include "ArealTestSurfaces.h"
#include "ParameterTestProfiles.h"
#include "RkKernels.h"

namespace {

TEST(RkSecant, TheFlattestSecantMayEndAtTheCurvesEnd) {
  // Steep down to 60 %, then half as steep as the line: the last window (60 % .. 100 %) is the
  // flattest, by one height unit over the window one class before it.
  auto depth = NewCurve(BEARING_CURVE_POINTS);
  for (int i = 0; i < BEARING_CURVE_POINTS; ++i)
    depth->GetSamples()[i] = static_cast<LONG>(i <= 600 ? 2.0 * i : 1200 + (i - 600) * 0.5);
  depth->RecomputeZRange();
  double start = 0, end = 0, Rk = 0, top = 0, Mr1 = 0, Mr2 = 0, h1 = 0, h2 = 0, Rpk = 0, Rvk = 0;
  ComputeRkFromBearingCurve(depth.get(), start, end, Rk, top, Mr1, Mr2, h1, h2, Rpk, Rvk);
  EXPECT_NEAR(0.6, start, 1e-12);
  EXPECT_NEAR(1.0, end, 1e-12);
  EXPECT_NEAR(0.5, Rk, 1e-9);  // (1400 - 1200) x 2.5 thousandths
}

TEST(SummitSearch, TheTenPointHeightFindsSummitsOnTheLastInnerRowAndColumn) {
  // A tilted plane (no summit or pit of its own), a summit at the last inner column and row and a
  // pit at the first: 2000 steps of 1 nm between them.
  auto s = MakeTestSurface(9, 6, 1.0, 1.0, [](int x, int y) {
    if (x == 7 && y == 4) return 1000.0;
    if (x == 1 && y == 1) return -1000.0;
    return x + 10.0 * y;
  });
  EXPECT_NEAR(2.0, ComputeSzfid(s.get()), 1e-9);
}

}  // namespace
