/*
 * Exercises the filling of a region described by a grid of labels: fill cells are replaced,
 * reference cells supply the heights, and the rest are left alone. Some tests go through
 * EraseDefectRegion, which picks the method, and others call the plane, level, smooth and marking
 * functions directly. A return of 1 means done, 0 nothing done and 2 cancelled; in the last two
 * cases the heights must be as before.
 */
#include <gtest/gtest.h>

#include "DefectRegion.h"
#include "FakeBarGraph.h"
#include "SurfaceFixtures.h"
#include "Utilities.h"
#include "ComputationContext.h"

using fixtures::PlaneSurface;

namespace {

// The labels are passed along with the grid on each call, so the filling functions do not depend
// on these particular values.
constexpr BYTE kFill = 9, kRef = 4, kOther = 0;

// A grid of the studiable's size: a square hole [x0..x1] x [y0..y1] of fill cells, its ring of
// reference cells, nothing elsewhere.
std::unique_ptr<CMask> HoleGrid(const CKXMatrix16& m, int x0, int y0, int x1, int y1) {
  // The ring is one cell wide and includes the corners, so a hole of one cell has 8 references.
  // Cells that would fall outside the grid are skipped.
  auto g = std::make_unique<CMask>(m.m_nx, m.m_ny);
  g->Fill(kOther);
  for (int y = y0 - 1; y <= y1 + 1; ++y)
    for (int x = x0 - 1; x <= x1 + 1; ++x)
      if (x >= 0 && y >= 0 && x < m.m_nx && y < m.m_ny)
        g->Cell(x, y) = (x >= x0 && x <= x1 && y >= y0 && y <= y1) ? kFill : kRef;
  return g;
}


// Larger than any surface here, so the functions must clip it to the studiable themselves.
const RECT kAll = {0, 0, 1000, 1000};

}  // namespace

TEST(EraseDefectRegion, PlaneWithAHoleGivesThePlaneBack) {
  auto s = PlaneSurface(12, 10, 30, -7, 100);
  auto ref = PlaneSurface(12, 10, 30, -7, 100);
  for (int y = 3; y <= 6; ++y)
    for (int x = 4; x <= 7; ++x) s->At(x, y) = 99999;  // the defect
  // The rectangle passed below, 3, 2 to 8, 7, is this hole with its ring, both corners included.
  auto grid = HoleGrid(*s, 4, 3, 7, 6);
  for (int nMethod : {DEFECT_REGION_PLANE, DEFECT_REGION_SMOOTH}) {
    // Filling works in place, so each method gets its own copy with the defect still in it.
    auto m = std::make_unique<CKXMatrix16>(*s);
    ASSERT_EQ(EraseDefectRegion(m.get(), grid.get(), CProxyBarGraph(nullptr), kFill, kRef, nMethod, FALSE, {3, 2, 8,
                                7}, nullptr, CurrentComputationContext()),
              1);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        const double tol = nMethod == DEFECT_REGION_PLANE ? 1e-9 : 0.06;  // the smooth shape only follows the ring
        EXPECT_NEAR(fixtures::HeightUm(*m, x, y), fixtures::HeightUm(*ref, x, y), tol) << nMethod << " " << x << "," << y;
      }
  }
}

// The references are 20 at x = 2 and 60 at x = 6, so the slope is 40 / 4 = 10 and the three
// defects become 30, 40 and 50.
TEST(EraseDefectRegion, ProfileIsBridgedByTheLineThroughItsEnds) {
  auto p = MakeProfile({0, 10, 20, 500, 600, 700, 60, 70});
  CMask g(8, 1);
  g.Fill(kOther);
  g.Cell(2, 0) = kRef;
  g.Cell(6, 0) = kRef;
  for (int x = 3; x <= 5; ++x) g.Cell(x, 0) = kFill;
  AddMask(*p)->Cell(6, 0) = MASK_NOT_MEASURED;  // the line of a profile ignores its own mask
  ASSERT_EQ(FillRegionWithPlane(p.get(), &g, kFill, kRef, CProxyBarGraph(nullptr)), 1);
  EXPECT_EQ(Samples(*p), (std::vector<LONG>{0, 10, 20, 30, 40, 50, 60, 70}));

  double a, b;
  FitLineThroughLabelEnds(nullptr, p.get(), 0, a, b);  // every point: the first two
  EXPECT_DOUBLE_EQ(a, 10);
  EXPECT_DOUBLE_EQ(b, 0);
  auto one = MakeProfile({42});
  FitLineThroughLabelEnds(nullptr, one.get(), 0, a, b);  // one end only: a level, never a division by 0
  EXPECT_DOUBLE_EQ(a, 0);
  EXPECT_DOUBLE_EQ(b, 42);
}

TEST(EraseDefectRegion, LevelsFromOutlineOrInsideWithMeasuredReferencesOnly) {
  auto s = MakeSurface(5, 5, [](int x, int y) { return x == 2 && y == 2 ? 1000 : 10 * (x + y); });
  // The eight ring cells add up to 320; without the unmeasured 60 they leave 260 over 7 cells, and
  // the maximum drops to 50. Asking for the inside adds the centre's own 1000 to the references.
  auto grid = HoleGrid(*s, 2, 2, 2, 2);  // ring values 20..60, centre 1000
  AddMask(*s)->Cell(3, 3) = MASK_NOT_MEASURED;  // the 60 of the ring does not count
  struct Case {
    int nMethod;
    BOOL bInside;
    LONG expected;
  } cases[] = {{DEFECT_REGION_MINIMUM, FALSE, 20},
               {DEFECT_REGION_MAXIMUM, FALSE, 50},
               {DEFECT_REGION_MAXIMUM, TRUE, 1000},
               {DEFECT_REGION_MEAN, FALSE, RoundToLong(260 / 7.0)},  // the ring but its unmeasured 60
               {DEFECT_REGION_MEAN, TRUE, RoundToLong((260 + 1000) / 8.0)}};
  for (const Case& c : cases) {
    auto m = std::make_unique<CKXMatrix16>(*s);
    ASSERT_EQ(FillRegionWithLevel(m.get(), grid.get(), kFill, kRef, c.nMethod, c.bInside, CProxyBarGraph(nullptr)), 1);
    EXPECT_EQ(m->At(2, 2), c.expected) << c.nMethod << c.bInside;
  }
  // No measured reference: nothing done.
  CMask none(5, 5);
  none.Fill(kOther);
  // The grid has a cell to fill but no reference cell, so neither function has a height to work
  // from.
  none.Cell(2, 2) = kFill;
  EXPECT_EQ(FillRegionWithLevel(s.get(), &none, kFill, kRef, DEFECT_REGION_MEAN, FALSE, CProxyBarGraph(nullptr)), 0);
  EXPECT_EQ(FillRegionSmoothly(s.get(), &none, kFill, kRef, CProxyBarGraph(nullptr), kAll, nullptr), 0);
  EXPECT_EQ(s->At(2, 2), 1000);
}

TEST(EraseDefectRegion, SmoothShapeReproducesAConstantAndSkipsUnmeasuredReferences) {
  auto s = MakeSurface(6, 6, [](int x, int y) { return x >= 2 && x <= 3 && y >= 2 && y <= 3 ? -5 : 321; });
  auto grid = HoleGrid(*s, 2, 2, 3, 3);
  CMask* pMask = AddMask(*s);
  // This extreme height lies in the ring but is unmeasured. If it were used, the filled points
  // would rise far above 321, the height of every other reference.
  s->At(1, 1) = 100000;
  pMask->Cell(1, 1) = MASK_NOT_MEASURED;
  pMask->Cell(2, 2) = MASK_NOT_MEASURED;
  ASSERT_EQ(FillRegionSmoothly(s.get(), grid.get(), kFill, kRef, CProxyBarGraph(nullptr), kAll, nullptr), 1);
  for (int y = 2; y <= 3; ++y)
    for (int x = 2; x <= 3; ++x) EXPECT_EQ(s->At(x, y), 321);
  EXPECT_EQ(pMask->Cell(2, 2), MASK_MEASURED);  // a replaced point is measured
  EXPECT_EQ(pMask->Cell(1, 1), MASK_NOT_MEASURED);
}

TEST(EraseDefectRegion, MarkingNonMeasured) {
  auto s = PlaneSurface(6, 5, 1, 1, 0);
  CMask g(6, 5);
  g.Fill(kOther);
  g.Cell(2, 2) = MASK_NOT_MEASURED;
  g.Cell(5, 4) = MASK_NOT_MEASURED;  // outside the rectangle
  // A rectangle spanning the full surface marks nothing, and no mask is created on the way.
  EXPECT_EQ(MarkRegionNonMeasured(s.get(), &g, {0, 0, 6, 5}), 0);  // the whole studiable
  EXPECT_EQ(s->GetMask(), nullptr);
  ASSERT_EQ(EraseDefectRegion(s.get(), &g, CProxyBarGraph(nullptr), kFill, kRef, DEFECT_REGION_NON_MEASURED, FALSE,
                              {1, 1, 3, 3}, nullptr, CurrentComputationContext()),
            1);
  ASSERT_NE(s->GetMask(), nullptr);
  // Only the marked cell inside the rectangle reaches the surface's mask; the one at (5, 4) is
  // ignored.
  EXPECT_EQ(s->GetMask()->CountValue(MASK_NOT_MEASURED), 1);
  EXPECT_EQ(s->GetMask()->Cell(2, 2), MASK_NOT_MEASURED);
}

TEST(EraseDefectRegion, CancelAndBadGridsChangeNothing) {
  auto s = PlaneSurface(8, 20, 3, 2, 1);
  for (int y = 5; y < 15; ++y) s->At(4, y) = 777;
  // Taken after the defect is written, since a cancelled run must give back the surface as it was
  // handed over, defect included.
  const auto before = Samples(*s);
  auto grid = HoleGrid(*s, 4, 5, 4, 14);
  for (int nMethod : {DEFECT_REGION_PLANE, DEFECT_REGION_SMOOTH, DEFECT_REGION_MEAN}) {
    CFakeBarGraph bar(2);
    // On cancelling, the call reports 2 and no partly filled region may remain, whichever method
    // was running.
    EXPECT_EQ(EraseDefectRegion(s.get(), grid.get(), CProxyBarGraph(&bar), kFill, kRef, nMethod, FALSE, kAll, nullptr, CurrentComputationContext()),
              2);
    EXPECT_EQ(Samples(*s), before);
    // The progress bar has to be reset even when the run is cut short.
    EXPECT_GE(bar.m_nResets, 1);
  }
  // A grid whose size differs from the surface's cannot be matched cell by cell, so it is refused
  // like a missing one.
  CMask small(3, 3);
  small.Fill(kFill);
  EXPECT_EQ(EraseDefectRegion(s.get(), &small, CProxyBarGraph(nullptr), kFill, kRef, 0, FALSE, kAll, nullptr, CurrentComputationContext()), 0);
  EXPECT_EQ(EraseDefectRegion(s.get(), nullptr, CProxyBarGraph(nullptr), kFill, kRef, 2, FALSE, kAll, nullptr, CurrentComputationContext()), 0);
  EXPECT_EQ(Samples(*s), before);
}
