// Erosion of a binary image by an ellipse: which background neighbours clear a set pixel for a few
// pairs of radii, the image border, and the labels that survive untouched.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "BinaryMatrix.h"
#include "MotifOperators.h"

namespace {

// A 9 x 9 image set everywhere but one background pixel at (hx, hy); the erosion clears the set
// pixels whose element reaches the hole. Returns the cleared offsets from the hole.
std::vector<std::pair<int, int>> ClearedAround(int hx, int hy, double rx, double ry) {
  CBinaryMatrix img(9, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) img.At(x, y) = BINARY_SET;
  img.At(hx, hy) = 0;
  ErodeBinaryImageByEllipse(&img, rx, ry);
  std::vector<std::pair<int, int>> cleared;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      if (img.At(x, y) == 0 && !(x == hx && y == hy)) cleared.emplace_back(x - hx, y - hy);
  return cleared;
}

}  // namespace

TEST(EllipticErosion, ElementsOfRoundedAndUnroundedRadii) {
  struct Case {
    const char* pszName;
    double rx, ry;
    int hx, hy;
    std::vector<std::pair<int, int>> cleared;  // row order
  };
  const Case cases[] = {
      {"1.2 by 0.8: the 4-neighbourhood", 1.2, 0.8, 4, 4, {{0, -1}, {-1, 0}, {1, 0}, {0, 1}}},
      {"2 by 1", 2, 1, 4, 4, {{0, -1}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {0, 1}}},
      {"2 by 2", 2, 2, 4, 4,
       {{0, -2}, {-1, -1}, {0, -1}, {1, -1}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {-1, 1}, {0, 1}, {1, 1}, {0, 2}}},
      // In the corner only the part of the window inside the image counts.
      {"2 by 1 at the corner", 2, 1, 0, 0, {{1, 0}, {2, 0}, {0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_EQ(ClearedAround(c.hx, c.hy, c.rx, c.ry), c.cleared);
  }
}

TEST(EllipticErosion, LabelsKeptAndBorderNotBackground) {
  // A labelled 5 x 3 block touching the left border loses its rim towards the background only: the
  // image border is not background, and the survivors keep their label; no relabelling.
  CBinaryMatrix img(8, 5);
  for (int y = 1; y <= 3; ++y)
    for (int x = 0; x <= 4; ++x) img.At(x, y) = 7;
  img.SetZRange(0, 7);
  ErodeBinaryImageByEllipse(&img, 1, 1);
  const LONG want[5][8] = {{0, 0, 0, 0, 0, 0, 0, 0},
                           {0, 0, 0, 0, 0, 0, 0, 0},
                           {7, 7, 7, 7, 0, 0, 0, 0},
                           {0, 0, 0, 0, 0, 0, 0, 0},
                           {0, 0, 0, 0, 0, 0, 0, 0}};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(img.At(x, y), want[y][x]) << x << "," << y;
  EXPECT_EQ(img.GetZMax(), 7);
  ErodeBinaryImageByEllipse(nullptr, 1, 1);  // nothing to erode
}
