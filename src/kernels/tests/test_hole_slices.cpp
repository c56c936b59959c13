#include <gtest/gtest.h>

#include "HoleVolume.h"
#include "NoValue.h"
#include "SurfaceFixtures.h"

namespace {

// 10 x 10 flat at 0 with a pit of depth 10 nm on rows and columns 4 and 5; the hole mask marks
// rows and columns 3..6 (outside 9).
struct THoleFixture {
  std::unique_ptr<CKXMatrix16> s;
  CMask hole{10, 10};
  THoleFixture() {
    s = fixtures::Metric(MakeSurface(10, 10, [](int x, int y) { return ((x == 4 || x == 5) && (y == 4 || y == 5)) ? -10 : 0; }));
    hole.Fill(MASK_MEASURED);
    for (int y = 3; y <= 6; ++y)
      for (int x = 3; x <= 6; ++x) hole.Cell(x, y) = MASK_NOT_MEASURED;
  }
};

void ExpectPit(const THoleVolumeResults& r) {
  const double a = 1e-3 * 1e-3 * 0.9 * 0.9;
  EXPECT_NEAR(r.dVoidArea, 4 * a, 1e-18);
  EXPECT_NEAR(r.dVoidVolume, 40 * a * 1e-6, 1e-24);
  EXPECT_NEAR(r.dMeanVoidDepth, 10e-6, 1e-15);
  EXPECT_NEAR(r.dMaxVoidDepth, 10e-6, 1e-15);
  EXPECT_EQ(r.dMaterialArea, 0);
  EXPECT_EQ(r.dMeanMaterialHeight, 0);
  EXPECT_EQ(r.dMaxMaterialHeight, 0);
}

}  // namespace

TEST(HoleVolume, EveryCoverMeasuresThePit) {
  THoleFixture f;
  THoleVolumeResults r;
  ASSERT_EQ(HoleVolumeAlongColumns(f.s.get(), &f.hole, MASK_MEASURED, r), 1);
  {
    SCOPED_TRACE("columns");
    ExpectPit(r);
  }
  THoleVolumeResults rows;
  ASSERT_EQ(HoleVolumeAlongRows(f.s.get(), &f.hole, MASK_MEASURED, rows), 1);
  // Along rows the line runs from column 3 to 7, both at 0: the same pit.
  {
    SCOPED_TRACE("rows");
    ExpectPit(rows);
  }
  THoleVolumeResults plane;
  ASSERT_EQ(HoleVolumeUnderForm(f.s.get(), &f.hole, 1, MASK_MEASURED, plane), 1);
  {
    SCOPED_TRACE("plane");
    ExpectPit(plane);
  }
}

TEST(HoleVolume, LineCoverFollowsASlopeAndSkipsNonMeasuredEnds) {
  // Column heights rise 10 per row; one bump of +5 inside the run is material, none is void.
  auto s = fixtures::Metric(MakeSurface(3, 8, [](int x, int y) { return 10 * y + ((x == 1 && y == 4) ? 5 : 0); }));
  CMask hole(3, 8);
  hole.Fill(MASK_MEASURED);
  for (int y = 2; y <= 5; ++y) hole.Cell(1, y) = MASK_NOT_MEASURED;
  // The run's first cell is non-measured: the line starts one row lower, still on the slope.
  AddMask(*s)->Cell(1, 2) = MASK_NOT_MEASURED;
  THoleVolumeResults r;
  ASSERT_EQ(HoleVolumeAlongColumns(s.get(), &hole, MASK_MEASURED, r), 1);
  EXPECT_EQ(r.dVoidArea, 0);
  EXPECT_NEAR(r.dMaxMaterialHeight, 5e-6, 1e-15);
}

TEST(HoleVolume, NothingAboveOrBelowGivesNoValue) {
  THoleFixture f;
  auto flat = fixtures::Metric(MakeSurface(10, 10, [](int, int) { return 7; }));
  THoleVolumeResults r;
  EXPECT_EQ(HoleVolumeAlongColumns(flat.get(), &f.hole, MASK_MEASURED, r), 0);
  EXPECT_EQ(r.dVoidArea, NO_VALUE);
  EXPECT_EQ(r.dMaxMaterialHeight, NO_VALUE);
  // A contour over non-measured points only.
  AddMask(*f.s)->Fill(MASK_NOT_MEASURED);
  THoleVolumeResults c;
  EXPECT_EQ(HoleVolumeAlongRows(f.s.get(), &f.hole, MASK_MEASURED, c), 0);
  EXPECT_EQ(c.dVoidVolume, NO_VALUE);
  // A hole reaching the last row with a single cell there: no line, no crash.
  CMask edge(10, 10);
  edge.Fill(MASK_MEASURED);
  edge.Cell(2, 9) = MASK_NOT_MEASURED;
  THoleVolumeResults e;
  EXPECT_EQ(HoleVolumeAlongColumns(flat.get(), &edge, MASK_MEASURED, e), 0);
}

TEST(Slices, SharesRatiosAndVolumes) {
  auto s = MakeSurface(11, 1, [](int x, int) { return x; });  // heights 0..10
  s->m_dZStep = 1;
  s->m_dZRatio = 1;
  double share[3], vr[3], mr[3], vv[3], mv[3];
  ASSERT_EQ(SliceStatistics(s.get(), 0.3, 0.7, share, vr, mr, vv, mv), 1);
  // b = 3 (a point at the lower plane is in the middle slice), t = 7.
  EXPECT_DOUBLE_EQ(share[0], 300.0 / 11);
  EXPECT_DOUBLE_EQ(share[1], 400.0 / 11);
  EXPECT_DOUBLE_EQ(share[2], 400.0 / 11);
  EXPECT_DOUBLE_EQ(mv[0], 27.0 / 11);  // 0 + 1 + 2, then 3 for each of the 8 others
  EXPECT_DOUBLE_EQ(mr[0], 2700.0 / 33);
  EXPECT_DOUBLE_EQ(vv[0], 6.0 / 11);
  EXPECT_DOUBLE_EQ(vr[0], 600.0 / 33);
  EXPECT_DOUBLE_EQ(vv[2], (3 + 2 + 1 + 0 + 7 * 3) / 11.0);

  // Equal planes: the middle slice is empty with ratios 0; the slices the fractions leave out hold
  // no value.
  ASSERT_EQ(SliceStatistics(s.get(), 0.3, 0.3, share, vr, mr, vv, mv), 1);
  EXPECT_EQ(share[1], 0);
  EXPECT_EQ(vr[1], 0);
  EXPECT_EQ(mr[1], 0);
  ASSERT_EQ(SliceStatistics(s.get(), 0.0, 1.0, share, vr, mr, vv, mv), 1);
  EXPECT_EQ(share[0], NO_VALUE);
  EXPECT_EQ(mv[2], NO_VALUE);
  EXPECT_DOUBLE_EQ(share[1], 1000.0 / 11);  // the top point is at the upper plane

  // No measured point: N counts as 1, nothing divides by zero.
  AddMask(*s)->Fill(MASK_NOT_MEASURED);
  ASSERT_EQ(SliceStatistics(s.get(), 0.3, 0.7, share, vr, mr, vv, mv), 1);
  EXPECT_EQ(share[0], 0);
  EXPECT_EQ(SliceStatistics(nullptr, 0.3, 0.7, share, vr, mr, vv, mv), 0);
}
