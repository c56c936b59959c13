// The hole and peak volumes of shapes whose volume is known in closed form, on a 1 um grid with 1 nm
// Z steps, by the four covers: two kinds of chords, the plane and a polynomial.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HoleVolume.h"
#include "Mask.h"
#include "Snake.h"
#include "NoValue.h"
#include "SurfaceFixtures.h"

namespace {

constexpr int kN = 301;        // samples a side; the centre is sample 150
constexpr double kUm = 1e-3;   // mm

// The contour: a polygon of 96 corners around the centre, radius in samples, as fractions 0..1.
CMask CircleHole(double dRadius) {
  std::vector<CRealPoint> points;
  for (int k = 0; k < 96; ++k) {
    const double a = 2 * M_PI * k / 96;
    points.emplace_back((150 + dRadius * std::cos(a)) / (kN - 1), (150 + dRadius * std::sin(a)) / (kN - 1));
  }
  CMask hole(kN, kN);
  INT_PTR outside = 0;
  hole.FillShape(MASK_NOT_MEASURED, points.data(), static_cast<int>(points.size()), 4, MASK_MEASURED, outside);
  return hole;
}

// Runs one cover: 0 and 1 are the chords along columns and rows, 2 the plane, 3 a polynomial.
int RunCover(int nCover, const CKXMatrix16* s, const CMask& hole, THoleVolumeResults& r) {
  switch (nCover) {
    case 0: return HoleVolumeAlongColumns(s, &hole, MASK_MEASURED, r);
    case 1: return HoleVolumeAlongRows(s, &hole, MASK_MEASURED, r);
    case 2: return HoleVolumeUnderForm(s, &hole, 1, MASK_MEASURED, r);
    default: return HoleVolumeUnderForm(s, &hole, 2, MASK_MEASURED, r);
  }
}

// The kernels count a sample as (nx - 1)/nx x (ny - 1)/ny of a cell.
constexpr double kCellFactor = (kN - 1.0) / kN * (kN - 1.0) / kN;

struct TShapeCase {
  const char* name;
  int nSign;         // -1 a hole, +1 a peak
  bool bSphere;      // a spherical cap, else a cylinder
  double dDepthUm;   // cap height or cylinder depth
  double dRadiusUm;  // sphere radius or cylinder radius
  double dAreaTolerance, dVolumeTolerance;  // relative: the staircase of the pixel outline
};

}  // namespace

// A dimple of depth h in a sphere of radius rho holds pi h^2 (3 rho - h) / 3 over pi h (2 rho - h); a
// cylinder of radius r and depth d holds pi r^2 d; a bump gives the same numbers as peak.
TEST(HoleVolumeClosedForms, CapsAndCylindersByEveryCover) {
  const TShapeCase cases[] = {
      {"spherical dimple", -1, true, 40, 100, 0.01, 0.01},
      {"spherical bump", +1, true, 40, 100, 0.01, 0.01},
      {"cylindrical hole", -1, false, 20, 60, 0.02, 0.02},
  };
  for (const TShapeCase& c : cases) {
    const double h = c.dDepthUm, rho = c.dRadiusUm;
    const double a = c.bSphere ? std::sqrt(h * (2 * rho - h)) : rho;  // radius of the rim
    auto s = fixtures::Metric(MakeSurface(kN, kN, [&](int x, int y) -> LONG {
      const double r2 = (x - 150.0) * (x - 150.0) + (y - 150.0) * (y - 150.0);
      if (r2 >= a * a) return 0;
      const double depth = c.bSphere ? std::sqrt(rho * rho - r2) - (rho - h) : h;
      return static_cast<LONG>(std::lround(c.nSign * depth * 1000.0));  // nm
    }));
    const CMask hole = CircleHole(a + 8);
    const double area = (c.bSphere ? M_PI * h * (2 * rho - h) : M_PI * a * a) * kUm * kUm * kCellFactor;
    const double volume = (c.bSphere ? M_PI * h * h * (3 * rho - h) / 3 : M_PI * a * a * h) * kUm * kUm * kUm *
                          kCellFactor;
    for (int cover = 0; cover < 4; ++cover) {
      SCOPED_TRACE(testing::Message() << c.name << ", cover " << cover);
      THoleVolumeResults r;
      ASSERT_EQ(RunCover(cover, s.get(), hole, r), 1);
      const bool hollow = c.nSign < 0;
      const double measuredArea = hollow ? r.dVoidArea : r.dMaterialArea;
      const double measuredVolume = hollow ? r.dVoidVolume : r.dMaterialVolume;
      EXPECT_NEAR(measuredArea, area, c.dAreaTolerance * area);
      EXPECT_NEAR(measuredVolume, volume, c.dVolumeTolerance * volume);
      EXPECT_NEAR(hollow ? r.dMaxVoidDepth : r.dMaxMaterialHeight, h * kUm, 1e-3 * h * kUm);
      EXPECT_NEAR(hollow ? r.dMeanVoidDepth : r.dMeanMaterialHeight, measuredVolume / measuredArea, 1e-15);
      // The other side holds nothing: zeros, not the no-value marker.
      EXPECT_EQ(hollow ? r.dMaterialArea : r.dVoidArea, 0);
      EXPECT_EQ(hollow ? r.dMaterialVolume : r.dVoidVolume, 0);
      EXPECT_EQ(hollow ? r.dMaxMaterialHeight : r.dMaxVoidDepth, 0);
    }
  }
}

// A groove along X, 21 rows wide and 5 um deep, inside a square contour: chords along Y (across the
// groove, column by column) rest on the flat top and measure the groove; chords along X lie in its
// bottom and find neither hole nor peak.
TEST(HoleVolumeClosedForms, GrooveAlongXSeenAcrossButNotAlong) {
  auto s = fixtures::Metric(MakeSurface(kN, kN, [](int, int y) -> LONG { return std::abs(y - 150) <= 10 ? -5000 : 0; }));
  const CRealPoint square[4] = {{100.0 / (kN - 1), 100.0 / (kN - 1)}, {200.0 / (kN - 1), 100.0 / (kN - 1)},
                                {200.0 / (kN - 1), 200.0 / (kN - 1)}, {100.0 / (kN - 1), 200.0 / (kN - 1)}};
  CMask hole(kN, kN);
  INT_PTR outside = 0;
  hole.FillShape(MASK_NOT_MEASURED, square, 4, 4, MASK_MEASURED, outside);
  int firstColumn = kN, lastColumn = -1;
  for (int x = 0; x < kN; ++x)
    if (hole.Cell(x, 150) != MASK_MEASURED) {
      firstColumn = std::min(firstColumn, x);
      lastColumn = std::max(lastColumn, x);
    }
  ASSERT_LT(firstColumn, lastColumn);
  const double columns = lastColumn - firstColumn + 1;
  THoleVolumeResults across;
  ASSERT_EQ(HoleVolumeAlongColumns(s.get(), &hole, MASK_MEASURED, across), 1);
  const double cell = kUm * kUm * kCellFactor;
  EXPECT_NEAR(across.dVoidArea, columns * 21 * cell, 1e-9 * cell);
  EXPECT_NEAR(across.dVoidVolume, columns * 21 * 5 * kUm * cell, 1e-6 * cell * kUm);
  EXPECT_NEAR(across.dMaxVoidDepth, 5 * kUm, 1e-12);
  THoleVolumeResults along;
  EXPECT_EQ(HoleVolumeAlongRows(s.get(), &hole, MASK_MEASURED, along), 0);
  EXPECT_EQ(along.dVoidVolume, NO_VALUE);
  EXPECT_EQ(along.dMaterialVolume, NO_VALUE);
}
