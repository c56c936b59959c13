// Lowest and highest points: which point is found, and the markers drawn on a profile and a surface.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BinaryMatrix.h"
#include "ExtremumPoints.h"
#include "GdiTestSupport.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "StandardColors.h"
#include "ZAxisDisplayPrefs.h"

namespace extremum_test {

constexpr COLORREF kWhite = RGB(255, 255, 255);
COLORREF Ink(int n) { return GetStandardColor(n) & 0x00FFFFFF; }

std::unique_ptr<CKXMatrix16> Matrix(int nx, int ny, const std::vector<LONG>& v) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (size_t k = 0; k < v.size(); ++k) m->GetSamples()[k] = v[k];
  m->RecomputeZRange();
  m->m_dZStep = 1;
  m->m_dZRatio = 1;
  m->m_strZLengthUnit = u"µm";
  return m;
}

TEST(ExtremumPoints, ComputeFindsTheFirstPointOfEachExtreme) {
  struct Case {
    int nx, ny;
    std::vector<LONG> v;
    std::vector<int> nonMeasured;  // sample indexes
    BOOL ok;
    int lowC, lowR, highC, highR;
  } cases[] = {
      {5, 1, {3, 1, 9, 1, 9}, {}, TRUE, 1, 0, 2, 0},          // ties: the first in scan order
      {3, 2, {4, 5, 6, 0, 9, 0}, {}, TRUE, 0, 1, 1, 1},        // row then column
      {4, 1, {1, 9, 5, 0}, {1, 3}, TRUE, 0, 0, 2, 0},          // non-measured points do not count
      {3, 1, {7, 7, 7}, {}, TRUE, 0, 0, 0, 0},                 // flat: indexes as they were
      {3, 1, {1, 2, 3}, {0, 1, 2}, TRUE, 0, 0, 0, 0},          // nothing measured
  };
  for (const Case& k : cases) {
    auto m = Matrix(k.nx, k.ny, k.v);
    if (!k.nonMeasured.empty()) {
      m->NewMask();
      m->GetMask()->Fill(MASK_MEASURED);
      for (int i : k.nonMeasured) m->GetMask()->Cell(i % k.nx, i / k.nx) = MASK_NOT_MEASURED;
      m->RecomputeZRange();
    }
    CExtremumPoints e;
    EXPECT_EQ(e.Compute(m.get()), k.ok);
    EXPECT_EQ(e.m_bComputed, k.ok);
    EXPECT_EQ(e.m_nLowestColumn, k.lowC);
    EXPECT_EQ(e.m_nLowestRow, k.lowR);
    EXPECT_EQ(e.m_nHighestColumn, k.highC);
    EXPECT_EQ(e.m_nHighestRow, k.highR);
  }
  CExtremumPoints e;
  CBinaryMatrix binary(4, 4);
  EXPECT_FALSE(e.Compute(&binary));
  EXPECT_FALSE(e.Compute(nullptr));
  EXPECT_EQ(e.m_pStudiable, nullptr);
}

TEST(ExtremumPoints, ProfileTrianglesPointAtTheExtremes) {
  // 11 samples over x 10..60: 5 px a sample; range 0..10 over y 60..10
  auto m = Matrix(11, 1, {5, 5, 0, 5, 5, 5, 5, 10, 5, 5, 5});
  CZAxisDisplayPrefs p;
  p.m_nRangeMode = 1;
  p.m_dUserMax = 10;
  p.m_strUnit = u"µm";
  CExtremumPoints e;
  ASSERT_TRUE(e.Compute(m.get()));
  const RECT r{10, 10, 59, 60};
  {
    RgbCanvas cv(80, 80);
    e.Draw(&cv.dc, &r, 0, 12, nullptr);
    int inked = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x) inked += cv.At(x, y) != kWhite;
    EXPECT_EQ(inked, 0) << "a profile needs its Z display settings";
  }
  RgbCanvas cv(80, 80);
  e.Draw(&cv.dc, &r, 0, 12, &p);
  // lowest at (20, 60): a triangle of size 6 centred 4 below, base row 67, tip at 60
  EXPECT_EQ(cv.At(20, 67), Ink(0)) << "outline, base row";
  EXPECT_EQ(cv.At(20, 65), Ink(12)) << "filled with the second colour";
  EXPECT_EQ(cv.At(20, 58), kWhite) << "the tip stops at the point";
  // highest at (45, 10): base row 3, tip at 10
  EXPECT_EQ(cv.At(45, 3), Ink(0));
  EXPECT_EQ(cv.At(45, 5), Ink(12));
  EXPECT_EQ(cv.At(45, 12), kWhite);
  EXPECT_EQ(cv.At(10, 30), kWhite) << "nothing else is filled";
}

TEST(ExtremumPoints, SurfaceCrossHairsHaveAnOpenCentre) {
  // 4 x 4 samples in 40 x 40 px: cell centres at 5, 15, 25, 35
  auto m = Matrix(4, 4, {5, 5, 5, 5, 5, 9, 5, 5, 5, 5, 5, 5, 5, 5, 5, 1});
  CExtremumPoints e;
  ASSERT_TRUE(e.Compute(m.get()));
  RgbCanvas cv(60, 60);
  const RECT r{0, 0, 39, 39};
  e.Draw(&cv.dc, &r, 0, 12, nullptr);
  struct Case {
    int x, y;
    COLORREF c;
  } cases[] = {
      {15 - 6, 15, Ink(0)},  // arm of the highest point
      {15, 15 + 6, Ink(0)},
      {15, 15, kWhite},      // open centre
      {15 + 1, 15, kWhite},  // within the gap
      {35 - 6, 35, Ink(12)}, // the lowest point's arm, in the second colour
      {35, 35, kWhite},
  };
  for (const Case& k : cases) EXPECT_EQ(cv.At(k.x, k.y), k.c) << k.x << "," << k.y;
  int ring = 0;
  for (int x = 0; x < 40; ++x) ring += cv.At(x, 15 - 9) == Ink(0) || cv.At(x, 15 - 10) == Ink(0);
  EXPECT_GT(ring, 4) << "a circle around the highest point";
}

}  // namespace extremum_test
