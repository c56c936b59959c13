/*
 * Checks the path from scattered XYZ points to gridded heights: bounds, mapping to grid
 * coordinates, sorting, grid size estimate, and finally sampled profiles and weighted surfaces.
 * The clouds are lines, planes and small lattices, whose expected samples can be worked out by
 * hand. Matrices store integer samples, so heights are read back through the Z step, ratio and
 * offset. The builders hand over a raw matrix that the caller must own, or null for unusable input
 * and after a cancel. Random clouds use fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Cloud.h"
#include "FakeBarGraph.h"
#include "Utilities.h"
#include "ComputationContext.h"

namespace {

std::unique_ptr<CCloud> MakeCloud(const std::vector<TPointXYZ>& points) {
  // The constructor argument is a number of existing points, not a reserve: starting from 0 lets
  // Add fill the cloud from its first entry.
  auto cloud = std::make_unique<CCloud>(0);
  for (const TPointXYZ& p : points) cloud->Add(p.x, p.y, p.z);
  return cloud;
}

// Height of a sample in the matrix's Z length unit.
double Height(const CKXMatrix16& m, int i, int j) { return m.At(i, j) * m.m_dZStep / m.m_dZRatio + m.m_dZOffset; }
// The same in millimetres (compaction may change the display unit).
double HeightMm(const CKXMatrix16& m, int i, int j) { return m.ZToMm(Height(m, i, j)); }

// A proxy without a window, for calls where progress and cancelling play no part.
const CProxyBarGraph kNoProgress(nullptr);

}  // namespace

TEST(PointList, GrowthKeepsThePoints) {
  TPointXYZList list(3);
  EXPECT_EQ(list.m_nCapacity, 3);
  EXPECT_EQ(list.m_nCount, 3);
  // The list starts with three points already counted, so the count goes back to 0 before adding;
  // the capacity stays.
  list.SetCount(0);
  for (int k = 0; k < 70; ++k) list.Add(k, 2.0 * k, -k);
  EXPECT_EQ(list.m_nCapacity, 128);  // 64 first, then doubled
  EXPECT_EQ(list.GetCount(), 70);
  // 200 % 64 is 8, hence the capacity 208.
  list.SetCount(200);  // beyond the capacity: 200 + 200 % 64
  EXPECT_EQ(list.m_nCapacity, 208);
  EXPECT_EQ(list.GetCount(), 200);
  // The values must have survived each reallocation, those of Add as well as that of SetCount.
  for (int k = 0; k < 70; ++k) {
    ASSERT_EQ(list[k].x, k);
    ASSERT_EQ(list[k].y, 2.0 * k);
  }
  // Entry 150 was gained by raising the count and not written since; it reads as zero.
  EXPECT_EQ(list[150].z, 0.0);
  // A negative count acts as 0 and gives no memory back.
  list.SetCount(-5);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.m_nCapacity, 208);
}

TEST(CloudBounds, EmptyAndOnePoint) {
  CCloud empty(0);
  empty.m_dXMin = 7;  // stale values go
  empty.ComputeBounds();
  for (double d : {empty.m_dXMin, empty.m_dXMax, empty.m_dYMin, empty.m_dYMax, empty.m_dZMin, empty.m_dZMax})
    EXPECT_EQ(d, 0.0);
  // Mapping an empty cloud has to be harmless, as there is neither a first point nor an extent to
  // divide by.
  empty.Normalize(3, 5, 100);
  int nx = -1, ny = -1;
  // The sizes start at -1 to show that the call writes 0 into both.
  empty.EstimateGridSize(1e-6, nx, ny);
  EXPECT_EQ(nx, 0);
  EXPECT_EQ(ny, 0);
  EXPECT_EQ(empty.MakeProfile(10, 100, kNoProgress, TRUE, u"mm", u"mm", CurrentComputationContext()), nullptr);
  EXPECT_EQ(empty.MakeSurface(10, 10, 100, 3, kNoProgress, TRUE, u"mm", u"mm", u"mm", CurrentComputationContext()), nullptr);
  // Sizes of 0 ask for automatic ones, which cannot rescue an empty cloud either.
  EXPECT_EQ(empty.MakeSurface(0, 0, 100, 3, kNoProgress, TRUE, u"mm", u"mm", u"mm", CurrentComputationContext()), nullptr);

  auto one = MakeCloud({{4, -2, 9}});
  // Normalize works out the bounds itself, as no ComputeBounds came before. With no extent on any
  // axis the point maps to the origin instead of dividing by zero.
  one->Normalize(3, 5, 100);
  EXPECT_EQ(one->m_dXMin, 4);
  EXPECT_EQ(one->m_dXMax, 4);
  EXPECT_EQ(one->m_dZMax, 9);
  EXPECT_EQ((*one)[0].x, 0.0);
  EXPECT_EQ((*one)[0].y, 0.0);
  EXPECT_EQ((*one)[0].z, 0.0);
  // A single point has no extent to grid.
  EXPECT_EQ(one->MakeSurface(3, 3, 100, 3, kNoProgress, TRUE, u"mm", u"mm", u"mm", CurrentComputationContext()), nullptr);
}

TEST(CloudBounds, NotANumberMovesNoBoundAfterTheFirstPoint) {
  // Comparisons with a not-a-number are false, so such a coordinate moves no bound, yet the others
  // of the same point still count: Y reaches 5 and Z drops to 0 through the second point, X
  // reaches 3 through the third.
  auto cloud = MakeCloud({{1, 1, 1}, {NAN, 5, 0}, {3, NAN, 2}});
  cloud->ComputeBounds();
  EXPECT_EQ(cloud->m_dXMin, 1);
  EXPECT_EQ(cloud->m_dXMax, 3);
  EXPECT_EQ(cloud->m_dYMax, 5);
  EXPECT_EQ(cloud->m_dZMin, 0);
}

TEST(CloudNormalize, MapsOntoGridCoordinates) {
  auto cloud = MakeCloud({{0, 0, 0}, {2, 4, 10}, {1, 1, 5}});
  // X and Y map onto node indices 0..nx-1 and 0..ny-1, while Z maps onto 0..nz inclusive. Here the
  // factors are 2 / 2, 4 / 4 and 100 / 10, so the height 5 becomes 50.
  cloud->Normalize(3, 5, 100);
  const TPointXYZ expected[] = {{0, 0, 0}, {2, 4, 100}, {1, 1, 50}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ((*cloud)[k].x, expected[k].x) << k;
    EXPECT_DOUBLE_EQ((*cloud)[k].y, expected[k].y) << k;
    EXPECT_DOUBLE_EQ((*cloud)[k].z, expected[k].z) << k;
  }
  // The bounds stay those before the mapping.
  EXPECT_EQ(cloud->m_dYMax, 4);
  EXPECT_EQ(cloud->m_dZMax, 10);

  // One height for all: Z - Z minimum is 0 with the factor 1.
  auto flat = MakeCloud({{0, 0, 7}, {1, 2, 7}});
  flat->Normalize(2, 3, 50);
  EXPECT_EQ((*flat)[1].z, 0.0);
  EXPECT_DOUBLE_EQ((*flat)[1].y, 2.0);

  // Heights far from zero with a small spread are still a range to map.
  auto offset = MakeCloud({{0, 0, 1000.0}, {1, 1, 1000.0002}});
  offset->Normalize(2, 2, 100);
  // Near 1000 a double is good to about 1e-13; the factor 100 / 0.0002 = 500000 raises that to
  // about 5e-8, well within the tolerance.
  EXPECT_NEAR((*offset)[1].z, 100.0, 1e-6);
}

TEST(CloudSort, ComparisonsAndOrders) {
  const TPointXYZ a{1, 5, 0}, b{2, 4, 0}, nan{NAN, NAN, 0};
  EXPECT_EQ(ComparePointsByX(&a, &b), -1);
  EXPECT_EQ(ComparePointsByX(&b, &a), 1);
  EXPECT_EQ(ComparePointsByX(&a, &a), 0);
  EXPECT_EQ(ComparePointsByY(&a, &b), 1);
  // Against a not-a-number the answer is 1 both ways round, which is no consistent order. Code
  // that sorts such points must not depend on one.
  EXPECT_EQ(ComparePointsByX(&a, &nan), 1);
  EXPECT_EQ(ComparePointsByX(&nan, &a), 1);

  auto cloud = MakeCloud({{3, 1, 30}, {1, 3, 10}, {2, 2, 20}});
  cloud->SortByX();
  for (int k = 0; k < 3; ++k) EXPECT_EQ((*cloud)[k].x, k + 1);
  EXPECT_EQ((*cloud)[0].z, 10);  // points move whole
  cloud->SortByY();
  for (int k = 0; k < 3; ++k) EXPECT_EQ((*cloud)[k].y, k + 1);
  // The point with the smallest Y, 1, is the one whose X is 3.
  EXPECT_EQ((*cloud)[0].x, 3);

  // A not-a-number coordinate neither crashes the sort nor loses a point.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  auto mixed = std::make_unique<CCloud>(0);
  // Every 37th point gets a not-a-number X, 14 of the 500. Z holds the point's number, so each can
  // be recognised after the sort wherever it landed.
  for (int k = 0; k < 500; ++k) mixed->Add(k % 37 == 0 ? NAN : u(rng), 0, k);
  mixed->SortByX();
  std::vector<bool> seen(500, false);
  for (int k = 0; k < 500; ++k) seen[static_cast<int>((*mixed)[k].z)] = true;
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));
}

// The estimate counts the intervals between distinct positions on each axis, then scales both by
// the square root of point count over interval product. For the 3 x 3 lattice this is 2 * sqrt(9 /
// 4) = 3.
TEST(CloudGridSize, FromTheSpacingOfThePoints) {
  struct Case {
    const char* name;
    std::vector<TPointXYZ> points;
    int nx, ny;
  };
  std::vector<TPointXYZ> lattice, column, wide;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) lattice.push_back({double(x), double(y), 0});
  for (int y = 0; y < 5; ++y) column.push_back({2.0, y * 0.5, 0});
  // 20 by 4 points, spacing 0.1 in X and 1 in Y, listed in a scrambled order.
  for (int k = 0; k < 80; ++k) {
    // 37 and 80 have no common factor, so m takes each value 0..79 once and the lattice stays
    // complete.
    const int m = (k * 37) % 80;
    wide.push_back({(m % 20) * 0.1, double(m / 20), 1.0});
  }
  const Case cases[] = {
      {"3 x 3 lattice", lattice, 3, 3},
      {"one X position", column, 0, 4},  // nx' = 0 stays 0; ny = 4 * sqrt(5 / 4), rounded
      // 19 by 3 intervals scaled by sqrt(80 / 57) towards the point count.
      {"20 x 4 scrambled", wide, 23, 4},
  };
  for (const Case& c : cases) {
    auto cloud = MakeCloud(c.points);
    int nx = -1, ny = -1;
    cloud->EstimateGridSize(1e-6, nx, ny);
    EXPECT_EQ(nx, c.nx) << c.name;
    EXPECT_EQ(ny, c.ny) << c.name;
  }
  // Positions closer than the tolerance count as one.
  auto jitter = MakeCloud({{0, 0, 0}, {1e-9, 0, 0}, {1, 0, 0}, {1 + 1e-9, 0, 0}, {2, 0, 0}, {2, 0, 0}});
  int nx = 0, ny = 0;
  jitter->EstimateGridSize(1e-6, nx, ny);
  EXPECT_EQ(nx, RoundToLong(2 * std::sqrt(6.0 / 2)));
}

// The points must be in X order. The cursor keeps the index of the point left of the position, so
// rising positions can continue from the last interval; once the last point is reached it equals
// the point count, here 4.
TEST(CloudInterpolate, EndsAndCursor) {
  auto cloud = MakeCloud({{0, 0, 0}, {1, 0, 10}, {2, 0, 20}, {4, 0, 0}});
  int cursor = 0;
  EXPECT_EQ(cloud->InterpolateZAtX(-1, cursor), 0.0);
  EXPECT_EQ(cursor, 0);
  EXPECT_DOUBLE_EQ(cloud->InterpolateZAtX(1.5, cursor), 15.0);
  EXPECT_EQ(cursor, 1);
  // Halfway between the points at 2 and 4, whose heights are 20 and 0.
  EXPECT_DOUBLE_EQ(cloud->InterpolateZAtX(3, cursor), 10.0);
  EXPECT_EQ(cursor, 2);
  EXPECT_EQ(cloud->InterpolateZAtX(4, cursor), 0.0);  // the last point itself
  EXPECT_EQ(cursor, 4);
  EXPECT_EQ(cloud->InterpolateZAtX(9, cursor), 0.0);
}

TEST(CloudProfile, SamplesTheSortedPoints) {
  auto cloud = MakeCloud({{2, 0, 20}, {0, 0, 0}, {3, 0, 30}, {1, 0, 10}});
  // The points are passed unsorted. Seven columns over 0..3 give the step 3 / 6 = 0.5, and 30
  // levels over 0..30 the Z step 1; as the height is 10 x, column i holds 5 i.
  std::unique_ptr<CKXMatrix16> p(cloud->MakeProfile(7, 30, kNoProgress, FALSE, u"mm", u"um", CurrentComputationContext()));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->m_nx, 7);
  EXPECT_EQ(p->m_ny, 1);
  EXPECT_DOUBLE_EQ(p->m_dXStep, 0.5);
  EXPECT_DOUBLE_EQ(p->m_dZStep, 1.0);
  EXPECT_EQ(p->m_dXRatio, 1.0);
  EXPECT_EQ(p->m_strXLengthUnit, CString(u"mm"));
  EXPECT_EQ(p->m_strZStepUnit, CString(u"um"));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(p->At(i, 0), 5 * i) << i;
  EXPECT_EQ(p->GetZMax(), 30);

  // Too few columns, levels or points.
  EXPECT_EQ(cloud->MakeProfile(3, 30, kNoProgress, FALSE, u"mm", u"mm", CurrentComputationContext()), nullptr);
  EXPECT_EQ(cloud->MakeProfile(7, 3, kNoProgress, FALSE, u"mm", u"mm", CurrentComputationContext()), nullptr);
  auto three = MakeCloud({{0, 0, 0}, {1, 0, 1}, {2, 0, 2}});
  EXPECT_EQ(three->MakeProfile(7, 30, kNoProgress, FALSE, u"mm", u"mm", CurrentComputationContext()), nullptr);
  // No X extent: no profile.
  auto vertical = MakeCloud({{1, 0, 0}, {1, 0, 1}, {1, 0, 2}, {1, 0, 3}});
  // All points share one X, which would leave a column step of zero.
  EXPECT_EQ(vertical->MakeProfile(7, 30, kNoProgress, FALSE, u"mm", u"mm", CurrentComputationContext()), nullptr);
}

TEST(CloudProfile, PointsOfALineGiveTheLine) {
  struct Case {
    const char* name;
    double slope, intercept;
    BOOL bCompact;
  };
  const Case cases[] = {
      {"near zero", 0.002, -0.01, TRUE},
      {"far from zero", 1e-7, 1000.0, FALSE},  // absolute heights would overflow the samples
      {"flat", 0.0, 0.25, FALSE},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 10.0);
    auto cloud = std::make_unique<CCloud>(0);
    // The two end points pin the X range to exactly 0..10, whatever the random ones do, so 101
    // columns give the step 0.1.
    cloud->Add(0.0, 0, c.intercept);
    cloud->Add(10.0, 0, c.intercept + 10.0 * c.slope);
    for (int k = 0; k < 300; ++k) {
      const double x = u(rng);
      cloud->Add(x, 0, c.intercept + c.slope * x);
    }
    std::unique_ptr<CKXMatrix16> p(cloud->MakeProfile(101, 20000, kNoProgress, c.bCompact, u"mm", u"mm", CurrentComputationContext()));
    ASSERT_TRUE(p) << c.name;
    EXPECT_DOUBLE_EQ(p->m_dXStep, 0.1) << c.name;
    // Allows 20 of the 20000 levels, plus rounding relative to the intercept and a small floor for
    // the flat line.
    const double dTolerance = 1e-3 * std::fabs(10.0 * c.slope) + 1e-12 * std::fabs(c.intercept) + 1e-15;
    for (int i = 0; i <= 100; i += 5)
      EXPECT_NEAR(HeightMm(*p, i, 0), c.intercept + c.slope * 0.1 * i, dTolerance) << c.name << " " << i;
  }
}

TEST(CloudProfile, CancelGivesNull) {
  CFakeBarGraph window(1);
  std::vector<TPointXYZ> pts;
  for (int k = 0; k < 10; ++k) pts.push_back({double(k), 0, double(k)});
  auto cloud = MakeCloud(pts);
  EXPECT_EQ(cloud->MakeProfile(10, 100, CProxyBarGraph(&window), TRUE, u"mm", u"mm", CurrentComputationContext()), nullptr);
  // A cancelled run must still close the levels it opened.
  EXPECT_EQ(window.m_nDepth, 0);
}

TEST(CloudSurface, PointsOfAPlaneGiveThePlane) {
  // z = 0.5 x - 0.25 y + 3 on an 11 x 6 lattice of spacing 0.2 x 0.4, listed scrambled.
  auto cloud = std::make_unique<CCloud>(66);
  for (int k = 0; k < 66; ++k) {
    const int m = (k * 29) % 66;
    const double x = (m % 11) * 0.2, y = (m / 11) * 0.4;
    (*cloud)[k] = TPointXYZ{x, y, 0.5 * x - 0.25 * y + 3.0};
  }
  CFakeBarGraph window;
  std::unique_ptr<CKXMatrix16> s(
      cloud->MakeSurface(11, 6, 10000, 3, CProxyBarGraph(&window), FALSE, u"mm", u"mm", u"um", CurrentComputationContext()));
  ASSERT_TRUE(s);
  EXPECT_EQ(window.m_nDepth, 0);
  EXPECT_EQ(s->m_nx, 11);
  EXPECT_EQ(s->m_ny, 6);
  EXPECT_DOUBLE_EQ(s->m_dXStep, 0.2);
  EXPECT_DOUBLE_EQ(s->m_dYStep, 0.4);
  // The lowest corner is x = 0, y = 2 and the highest x = 2, y = 0: heights 2.5 and 4, a Z step of
  // 1.5e-4.
  const double zmin = 3.0 - 0.25 * 2.0, zmax = 3.0 + 1.0;
  EXPECT_DOUBLE_EQ(s->m_dZStep, (zmax - zmin) / 10000);
  EXPECT_EQ(s->m_strZLengthUnit, CString(u"um"));
  ASSERT_TRUE(s->GetMask());
  EXPECT_EQ(s->GetMask()->CountValue(MASK_MEASURED), 66);
  // Heights from the lowest point; inside, the symmetric weights reproduce the plane; at the border
  // the one-sided neighbourhood pulls a sample by less than a grid step's rise.
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 11; ++i) {
      const double expected = 0.5 * 0.2 * i - 0.25 * 0.4 * j + 3.0 - zmin;
      const bool bInside = i > 0 && i < 10 && j > 0 && j < 5;
      // Inside, 1e-4 is less than one Z step, so only rounding to a level is allowed for. At the
      // border, 0.1 is the plane's rise over one grid step on either axis: 0.5 * 0.2 or 0.25 *
      // 0.4.
      EXPECT_NEAR(Height(*s, i, j), expected, bInside ? 1e-4 : 0.1) << i << "," << j;
    }
}

TEST(CloudSurface, FarCellsAreNonMeasured) {
  // Two clusters in opposite corners of a 10 x 10 grid; the window 1 reaches only the nearest node.
  auto cloud = MakeCloud({{0, 0, 1}, {0.1, 0.1, 2}, {9, 9, 5}, {8.9, 9, 6}});
  std::unique_ptr<CKXMatrix16> s(cloud->MakeSurface(10, 10, 100, 1, kNoProgress, FALSE, u"mm", u"mm", u"mm", CurrentComputationContext()));
  ASSERT_TRUE(s);
  const CMask* pMask = s->GetMask();
  ASSERT_TRUE(pMask);
  EXPECT_EQ(pMask->Cell(0, 0), MASK_MEASURED);
  EXPECT_EQ(pMask->Cell(9, 9), MASK_MEASURED);
  EXPECT_EQ(pMask->CountValue(MASK_MEASURED), 2);
  EXPECT_EQ(pMask->Cell(5, 5), MASK_NOT_MEASURED);
  // A non-measured node holds sample 0, which is also a valid height, so the mask has to be
  // consulted.
  EXPECT_EQ(s->At(5, 5), 0);
  // Both points of a cluster fall on one node: their weighted mean.
  EXPECT_GT(s->At(0, 0), 0);
  EXPECT_LT(s->At(0, 0), 20);
}

TEST(CloudSurface, SizesArgumentsAndCancel) {
  std::vector<TPointXYZ> pts;
  for (int k = 0; k < 16; ++k) pts.push_back({double(k % 4), double(k / 4), double(k)});
  {
    // Both sizes 0: 2 * sqrt(count) each.
    auto cloud = MakeCloud(pts);
    // Sixteen points give 2 * sqrt(16) = 8 on each axis.
    std::unique_ptr<CKXMatrix16> s(cloud->MakeSurface(0, 0, 100, 3, kNoProgress, TRUE, u"mm", u"mm", u"mm", CurrentComputationContext()));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->m_nx, 8);
    EXPECT_EQ(s->m_ny, 8);
  }
  for (int nz : {0, -4}) {
    auto cloud = MakeCloud(pts);
    EXPECT_EQ(cloud->MakeSurface(4, 4, nz, 3, kNoProgress, TRUE, u"mm", u"mm", u"mm", CurrentComputationContext()), nullptr) << nz;
  }
  {
    auto cloud = MakeCloud(pts);
    // A single column has no interval to spread the X range over.
    EXPECT_EQ(cloud->MakeSurface(1, 4, 100, 3, kNoProgress, TRUE, u"mm", u"mm", u"mm", CurrentComputationContext()), nullptr);
  }
  // Cancelling at the first or at the third progress call lands in different phases; both must
  // discard the matrix, reset the window once and leave its levels balanced.
  for (int nCancelAt : {1, 3}) {  // while weighting, while writing the rows
    auto cloud = MakeCloud(pts);
    CFakeBarGraph window(nCancelAt);
    EXPECT_EQ(cloud->MakeSurface(4, 4, 100, 3, CProxyBarGraph(&window), TRUE, u"mm", u"mm", u"mm", CurrentComputationContext()), nullptr)
        << nCancelAt;
    EXPECT_EQ(window.m_nResets, 1);
    EXPECT_EQ(window.m_nDepth, 0);
  }
}
