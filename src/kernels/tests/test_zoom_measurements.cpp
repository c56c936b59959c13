/*
 * Checks cutting a window out of a surface, profile or binary image, and a group of small
 * measurements: profile shift, plane and line fits, developed areas and region extremes. The
 * inputs are tiny surfaces with heights given by a formula, so the expected numbers can be worked
 * out by hand. Besides the normal results, the tests pin down what happens to the outputs when a
 * call refuses its input, which differs between functions: some leave them alone, others write
 * MEASURE_NO_VALUE.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BinaryMatrix.h"
#include "FakeBarGraph.h"
#include "SmallMeasurements.h"
#include "SurfaceFixtures.h"
#include "Zoom.h"
#include "ComputationContext.h"

using fixtures::PlaneSurface;

TEST(ZoomMatrix16, WindowKeepsHeightsAndPlace) {
  // With x at most 10, the height 100 * y + x is different in every cell, so a window shifted by
  // one cell would show.
  auto s = fixtures::Metric(MakeSurface(11, 6, [](int x, int y) { return 100 * y + x; }));
  s->SetAxisOffset(AXIS_X, 0.5);  // mm
  CMask* pMask = AddMask(*s);
  pMask->Cell(4, 2) = MASK_NOT_MEASURED;
  pMask->Cell(5, 2) = MASK_OUTLINE;  // another code: measured in the window
  // The fractions apply to the last index: 0.2 * 10 = 2 and 0.8 * 10 = 8 for columns, 0.2 * 5 = 1
  // and 0.8 * 5 = 4 for rows.
  const double window[4] = {0.2, 0.2, 0.8, 0.8};  // columns 2..8, rows 1..4
  auto z = ZoomMatrix16(window, s.get(), FALSE, CurrentComputationContext());
  ASSERT_EQ(z->m_nx, 7);
  ASSERT_EQ(z->m_ny, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(z->At(x, y), s->At(x + 2, y + 1));
  // Source cell (4, 2) lands on (4 - 2, 2 - 1) = (2, 1), and the outline cell (5, 2) on (3, 1).
  EXPECT_EQ(z->GetMask()->Cell(2, 1), MASK_NOT_MEASURED);
  EXPECT_EQ(z->GetMask()->Cell(3, 1), MASK_MEASURED);
  // The window starts two columns in, at 0.001 mm each, so the offset grows from 0.5 to 0.502 mm
  // and the window keeps its place on the axis.
  EXPECT_NEAR(z->GetAxisOffsetMm(AXIS_X), 0.5 + 2 * 0.001, 1e-12);
  EXPECT_NEAR(z->GetAxisOffsetMm(AXIS_Y), 1 * 0.001, 1e-12);

  const double all[4] = {0, 0, 1, 1};
  z = ZoomMatrix16(all, s.get(), TRUE, CurrentComputationContext());
  EXPECT_EQ(z->m_nx, 11);
  EXPECT_NEAR(z->GetAxisOffsetMm(AXIS_X), 0.5, 1e-12);
  EXPECT_EQ(z->GetAxisOffset(AXIS_Y), 0);
}

TEST(ZoomMatrix16, SmallWindowsBinaryImagesAndRefusals) {
  auto p = MakeProfile({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  const double two[4] = {0.3, 0, 0.4, 0};  // columns 3..4
  auto z = ZoomMatrix16(two, p.get(), TRUE, CurrentComputationContext());
  // Two columns are asked for, yet the result has 8 points, all of them non-measured.
  ASSERT_EQ(z->m_nx, 8);
  ASSERT_EQ(z->m_ny, 1);
  EXPECT_EQ(z->GetMask()->CountValue(MASK_NOT_MEASURED), 8);
  // The corners may come in descending order; the call still yields a window.
  const double reversed[4] = {0.8, 0.8, 0.2, 0.2};
  auto s = PlaneSurface(10, 10, 1, 1, 0);
  z = ZoomMatrix16(reversed, s.get(), TRUE, CurrentComputationContext());
  EXPECT_EQ(z->m_nx, 8);
  EXPECT_EQ(z->m_ny, 8);

  CBinaryMatrix b(6, 3);
  b.At(0, 1) = 1;
  b.At(4, 1) = 2;
  b.At(5, 1) = 2;
  // 0.4 * 5 = 2, so the window starts at column 2 and leaves region 1 outside. Region 2 begins at
  // column 4, which is column 2 of the window.
  const double right[4] = {0.4, 0, 1, 1};
  z = ZoomMatrix16(right, &b, TRUE, CurrentComputationContext());
  ASSERT_NE(dynamic_cast<CBinaryMatrix*>(z.get()), nullptr);
  EXPECT_EQ(z->At(2, 1), 1);  // relabelled from 1 inside the window
  EXPECT_EQ(z->GetZMax(), 1);

  const double nan[4] = {std::nan(""), 0, 1, 1};
  EXPECT_EQ(ZoomMatrix16(nan, s.get(), TRUE, CurrentComputationContext()), nullptr);
  EXPECT_EQ(ZoomMatrix16(nullptr, s.get(), TRUE, CurrentComputationContext()), nullptr);
  CFakeBarGraph bar(1);
  // The current bar graph is shared state, so the previous one is put back before the local bar is
  // destroyed. The check in between is an EXPECT, which lets the test go on to that line.
  IBarGraph* pSaved = SetCurrentBarGraph(&bar);
  EXPECT_EQ(ZoomMatrix16(right, s.get(), TRUE, CurrentComputationContext()), nullptr);
  SetCurrentBarGraph(pSaved);
}

TEST(SmallMeasurements, BestProfileShift) {
  auto ref = MakeProfile({0, 5, 1, 9, 2, 7, 3, 3, 8, 0, 4, 6, 1, 2, 9, 5});
  // Starts at 99 so that the 0 below must have been written by the call.
  int s = 99;
  ASSERT_EQ(FindBestProfileShift(ref.get(), ref.get(), s), 1);
  EXPECT_EQ(s, 0);
  auto other = std::make_unique<CKXMatrix16>(*ref);
  // The copy is the reference moved three samples to the right. The shift leads from an index in
  // the copy to one in the reference: sample 3 matches sample 0, hence -3.
  for (int i = 0; i < 16; ++i) other->At(i, 0) = i >= 3 ? ref->At(i - 3, 0) : 0;
  ASSERT_EQ(FindBestProfileShift(ref.get(), other.get(), s), 1);
  EXPECT_EQ(s, -3);
  auto shorter = MakeProfile({1, 2});
  // Profiles of 16 and 2 samples cannot be compared, and the call returns 0.
  EXPECT_EQ(FindBestProfileShift(ref.get(), shorter.get(), s), 0);
}

TEST(SmallMeasurements, ClosedFormPlanesAndLines) {
  auto s = PlaneSurface(9, 7, 12, -5, 300);
  double a, b, c;
  FitPlaneClosedForm(s.get(), a, b, c, nullptr);
  EXPECT_NEAR(a, 12, 1e-9);
  EXPECT_NEAR(b, -5, 1e-9);
  EXPECT_NEAR(c, 300, 1e-9);
  CMask mask(9, 7);
  mask.Fill(MASK_MEASURED);
  mask.Cell(3, 3) = MASK_NOT_MEASURED;
  // The plane has height 12 * 3 - 5 * 3 + 300 = 321 here; only the mask keeps the replaced value
  // out of the fit.
  s->At(3, 3) = 999999;
  FitPlaneClosedForm(s.get(), a, b, c, &mask);
  EXPECT_NEAR(a, 12, 1e-9);
  EXPECT_NEAR(b, -5, 1e-9);
  EXPECT_NEAR(c, 300, 1e-9);

  auto p = MakeProfile({7, 10, 13, 16, 19});
  FitPlaneClosedForm(p.get(), a, b, c, nullptr);
  EXPECT_NEAR(a, 3, 1e-12);
  EXPECT_EQ(b, 0);
  EXPECT_NEAR(c, 7, 1e-12);
  CMask pm(5, 1);
  pm.Fill(MASK_NOT_MEASURED);
  pm.Cell(2, 0) = MASK_MEASURED;  // one point: no slope, no division by zero
  FitPlaneClosedForm(p.get(), a, b, c, &pm);
  // Only the sample at x = 2 counts, so the plane is level at its height, 7 + 3 * 2 = 13.
  EXPECT_EQ(a, 0);
  EXPECT_EQ(c, 13);
  auto single = MakeProfile({4});
  FitPlaneClosedForm(single.get(), a, b, c, nullptr);
  EXPECT_EQ(c, 4);

  auto line = fixtures::Metric(MakeProfile({7, 10, 13, 16, 19}));
  double slope, intercept, r2;
  ASSERT_EQ(FitLineWithDetermination(line.get(), -1, -1, slope, intercept, r2), 1);
  EXPECT_NEAR(slope, 3e-6 / 1e-3, 1e-12);  // 3 nm per um
  EXPECT_NEAR(intercept, 7e-6, 1e-15);
  EXPECT_NEAR(r2, 1, 1e-12);
  // On refusal the slope from the fit above is overwritten rather than left to be mistaken for a
  // new result.
  EXPECT_EQ(FitLineWithDetermination(line.get(), 2, 3, slope, intercept, r2), 0);
  EXPECT_EQ(slope, MEASURE_NO_VALUE);
}

// The plane over the cells of one value that the studiable measures: other cells, non-measured
// points and far-off samples there change nothing; too few or aligned points leave the outputs.
TEST(SmallMeasurements, PlaneOverMask) {
  auto s = PlaneSurface(40, 30, 7, -3, 250);
  CMask area(40, 30);
  // In this mask MASK_NOT_MEASURED merely marks the chosen cells, 20 by 15 of them; in the
  // surface's own mask it keeps its usual sense.
  area.Fill(MASK_MEASURED);
  for (int y = 5; y < 20; ++y)
    for (int x = 10; x < 30; ++x) area.Cell(x, y) = MASK_NOT_MEASURED;
  s->At(0, 0) = 999999;  // outside the area
  CMask* own = AddMask(*s);
  own->Cell(12, 7) = MASK_NOT_MEASURED;
  s->At(12, 7) = -999999;  // in the area but not measured
  double a = 0, b = 0, c = 0;
  ASSERT_EQ(FitPlaneOverMask(s.get(), &area, MASK_NOT_MEASURED, a, b, c), 1);
  EXPECT_NEAR(a, 7, 1e-9);
  EXPECT_NEAR(b, -3, 1e-9);
  EXPECT_NEAR(c, 250, 1e-7);

  // The last two cases have enough points, but points on one line do not determine a plane.
  const struct {
    const char* name;
    std::vector<POINT> cells;
  } refused[] = {{"no cell", {}}, {"two cells", {{3, 3}, {4, 3}}}, {"one row", {{3, 3}, {4, 3}, {8, 3}, {9, 3}}},
                 {"one diagonal", {{1, 1}, {2, 2}, {3, 3}, {5, 5}}}};
  for (const auto& r : refused) {
    CMask few(40, 30);
    few.Fill(MASK_MEASURED);
    for (const POINT& p : r.cells) few.Cell(p.x, p.y) = MASK_NOT_MEASURED;
    // 42 is a marker: the outputs must still hold it after a refusal.
    a = b = c = 42;
    EXPECT_EQ(FitPlaneOverMask(s.get(), &few, MASK_NOT_MEASURED, a, b, c), 0) << r.name;
    EXPECT_EQ(a, 42) << r.name;
    EXPECT_EQ(b, 42) << r.name;
    EXPECT_EQ(c, 42) << r.name;
  }
  // One column narrower than the surface, so it is refused although all its cells are chosen.
  CMask other(39, 30);
  other.Fill(MASK_NOT_MEASURED);
  EXPECT_EQ(FitPlaneOverMask(s.get(), &other, MASK_NOT_MEASURED, a, b, c), 0);
}

TEST(SmallMeasurements, AreasAndRegions) {
  auto flat = PlaneSurface(6, 5, 0, 0, 40);
  double proj, dev;
  ComputeAreasOfHeights(flat.get(), nullptr, 0, proj, dev);
  EXPECT_NEAR(proj, 30 * 1e-6, 1e-15);  // mm2
  EXPECT_NEAR(dev, proj, 1e-15);
  auto tilted = PlaneSurface(6, 5, 1000, 0, 0);  // 1 um up per um: the slope of 45 degrees
  ComputeAreasOfHeights(tilted.get(), nullptr, 0, proj, dev);
  // Inner cells developed by sqrt(2); edge cells less (their corners are clamped).
  EXPECT_GT(dev, proj);
  EXPECT_LT(dev, proj * std::sqrt(2.0) + 1e-15);
  CMask grid(6, 5);
  grid.Fill(0);
  grid.Cell(0, 0) = 7;
  // The value passed names the cells to leave out: one cell of 30 carries 7, which leaves 29.
  ComputeAreasOfHeights(flat.get(), &grid, 7, proj, dev);
  EXPECT_NEAR(proj, 29 * 1e-6, 1e-15);

  auto s = fixtures::Metric(MakeSurface(4, 3, [](int x, int y) { return (x == 2 && y == 1) ? -50 : 10 * x + y; }));
  s->m_bXAbsolute = TRUE;
  s->SetAxisOffset(AXIS_X, 2.0);
  CMask labels(4, 3);
  labels.Fill(0);
  // The region holds the heights 11, -50 and 31, so its lowest point is at x = 2 and its highest
  // at x = 3.
  labels.Cell(1, 1) = labels.Cell(2, 1) = labels.Cell(3, 1) = 5;
  double lx, ly, lz, hx, hy, hz;
  CZLengthUnitConversion um;
  FindRegionExtremes(s.get(), &labels, 5, lx, ly, lz, hx, hy, hz, um);
  EXPECT_NEAR(lx, 2.0 + 2 * 0.001, 1e-12);
  EXPECT_NEAR(ly, 0.001, 1e-12);
  EXPECT_NEAR(lz, -0.05, 1e-12);
  EXPECT_NEAR(hx, 2.0 + 3 * 0.001, 1e-12);
  EXPECT_NEAR(hz, 0.031, 1e-12);
  // The expected mean is worked out in integers: -8 / 3 gives -2, hence -0.002.
  EXPECT_NEAR(MeanRegionHeight(s.get(), &labels, 5, um), (11 - 50 + 31) / 3 / 1000.0, 1e-12);
  // No cell carries label 6, so the outputs must lose the values of the call above.
  FindRegionExtremes(s.get(), &labels, 6, lx, ly, lz, hx, hy, hz, um);
  EXPECT_EQ(lx, MEASURE_NO_VALUE);
  EXPECT_EQ(hz, MEASURE_NO_VALUE);
  EXPECT_EQ(MeanRegionHeight(s.get(), &labels, 6, um), MEASURE_NO_VALUE);
}
