// The local-extremum search covers every inner row and column, up to the last ones, and never the
// border, on a surface wider than it is high.
#include <gtest/gtest.h>

#include "LocalExtrema.h"
#include "SurfaceFixtures.h"

TEST(LocalExtremaEdges, TheLastInnerRowAndColumnAreSearchedAndTheBorderIsNot) {
  // A tilted plane (no extremum of its own); a peak at the last inner column and row, a pit at the
  // first ones, and higher and deeper points on the border.
  auto s = MakeSurface(9, 6, [](int x, int y) {
    if (x == 7 && y == 4) return 1000;
    if (x == 1 && y == 1) return -1000;
    if (x == 8 && y == 1) return 2000;
    if (x == 0 && y == 4) return -2000;
    return x + 10 * y;
  });
  std::vector<TExtremumRecord> peaks, valleys;
  FindLocalExtrema(s.get(), peaks, valleys);
  ASSERT_EQ(1u, peaks.size());
  EXPECT_EQ(7, peaks[0].x);
  EXPECT_EQ(4, peaks[0].y);
  EXPECT_EQ(1000, peaks[0].nHeight);
  ASSERT_EQ(1u, valleys.size());
  EXPECT_EQ(1, valleys[0].x);
  EXPECT_EQ(1, valleys[0].y);
}
