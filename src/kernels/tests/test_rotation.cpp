/*
 * Tests the plane geometry helpers and the rotation of surfaces by quarter, half and free angles.
 * Quarter and half turns only move samples, so they are compared exactly and then serve as the
 * reference for a free turn of 90 degrees. Free turns interpolate and are checked within
 * tolerances, with TRUE for the outer box that holds the whole turned surface and FALSE for the
 * rectangle inside it. Cancelling works through the current bar graph, which the last test swaps
 * and must put back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FakeBarGraph.h"
#include "PlaneGeometry.h"
#include "Rotation.h"
#include "SurfaceFixtures.h"
#include "ComputationContext.h"

using fixtures::HeightUm;
using fixtures::PlaneSurface;
using fixtures::RandomSurface;

TEST(PlaneGeometry, LinesCirclesAndSegments) {
  int n = 0;
  CRealPoint p1, p2;
  // The count comes back in the second argument, the second point in the third and the first point
  // in the last.
  IntersectLineWithCircle({0, 0}, n, p2, 1.0, {-2, 1}, {2, 1}, p1);  // tangent
  ASSERT_EQ(n, 1);
  EXPECT_NEAR(p1.x, 0, 1e-12);
  EXPECT_NEAR(p1.y, 1, 1e-12);
  // A vertical line has no finite slope. The first point is the upper one, 1 + 2 = 3, and the
  // second the lower one, 1 - 2 = -1.
  IntersectLineWithCircle({1, 1}, n, p2, 2.0, {1, -5}, {1, 5}, p1);  // vertical through the centre
  ASSERT_EQ(n, 2);
  EXPECT_DOUBLE_EQ(p1.y, 3);
  EXPECT_DOUBLE_EQ(p2.y, -1);
  IntersectLineWithCircle({0, 0}, n, p2, 1.0, {-2, 3}, {2, 3}, p1);
  EXPECT_EQ(n, 0);

  CRealPoint x;
  ASSERT_EQ(IntersectLines({-1, -1}, {1, 1}, {-1, 1}, {1, -1}, x), 1);
  EXPECT_NEAR(x.x, 0, 1e-12);
  EXPECT_NEAR(x.y, 0, 1e-12);
  EXPECT_EQ(IntersectLines({0, 0}, {1, 1}, {0, 1}, {1, 2}, x), 0);  // parallel
  EXPECT_EQ(IntersectLines({2, 0}, {2, 1}, {5, 0}, {5, 1}, x), 0);  // both vertical
  // One vertical line is enough for a crossing: at x = 2 the line of slope 1/2 has y = 1.
  ASSERT_EQ(IntersectLines({2, 0}, {2, 1}, {0, 0}, {4, 2}, x), 1);
  EXPECT_DOUBLE_EQ(x.y, 1);

  EXPECT_EQ(IsPointAlongSegment({0.5, 0.5}, {0, 0}, {1, 1}), 1);
  EXPECT_EQ(IsPointAlongSegment({1.5, 1.5}, {0, 0}, {1, 1}), 0);  // beyond B
  // An overshoot of 1e-9 past the end still counts as on the segment, unlike the 0.5 above.
  EXPECT_EQ(IsPointAlongSegment({1 + 1e-9, 1 + 1e-9}, {0, 0}, {1, 1}), 1);
  EXPECT_EQ(IsPointAlongSegment({-0.5, -0.5}, {0, 0}, {1, 1}), 0);

  CRealPointArray pts;
  // Starting at -1 shows that the call writes both outputs, even for an empty point list.
  double lo = -1, hi = -1;
  SegmentPositionRange({0, 0}, {2, 0}, pts, lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  pts.Add(CRealPoint(0.5, 1));
  pts.Add(CRealPoint(1.5, 0));
  SegmentPositionRange({0, 0}, {2, 0}, pts, lo, hi);
  // A position is the distance from the first end divided by the length, not a projection: (0.5,
  // 1) gives sqrt(0.25 + 1) / 2 = 0.559, where a projection would give 0.25.
  EXPECT_NEAR(lo, std::sqrt(1.25) / 2, 1e-12);
  EXPECT_NEAR(hi, 0.75, 1e-12);
  // The length is zero here, so no ratio can be formed and both positions are 0.
  SegmentPositionRange({1, 1}, {1, 1}, pts, lo, hi);  // a point, not a segment
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  EXPECT_DOUBLE_EQ(PointDistance(0, 0, 3, 4), 5);
}

TEST(RotateMatrix16, QuarterAndHalfTurnsAreExact) {
  auto s = RandomSurface(7, 4, 21, 1000);
  CMask* pMask = AddMask(*s);
  pMask->Cell(6, 1) = MASK_NOT_MEASURED;
  pMask->Cell(-1, 2) = MASK_OUTLINE;  // a border cell travels too
  s->SetAxisOffset(AXIS_X, 3.0);
  s->SetAxisName(AXIS_X, u"Xa");

  std::unique_ptr<CKXMatrix16> q, q2, q3, q4, h, back;
  ASSERT_EQ(RotateMatrix16Quarter(s.get(), q, ROTATE_QUARTER_90, nullptr), 1);
  ASSERT_EQ(q->m_nx, 4);
  ASSERT_EQ(q->m_ny, 7);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(q->At(j, 0), s->At(6, j));  // the last column becomes the first row
  // New cell (i, j) comes from old cell (6 - j, i), so the hole at (6, 1) lands at (1, 0).
  EXPECT_EQ(q->GetMask()->Cell(1, 0), MASK_NOT_MEASURED);
  EXPECT_EQ(q->GetAxisName(AXIS_Y), CString(u"Xa"));
  EXPECT_EQ(q->GetAxisOffset(AXIS_X), 0);

  // The 270 turn must undo the 90 turn completely, so neither may round a sample or lose a mask
  // cell.
  ASSERT_EQ(RotateMatrix16Quarter(q.get(), back, ROTATE_QUARTER_270, nullptr), 1);
  EXPECT_EQ(Samples(*back), Samples(*s));
  EXPECT_TRUE(back->GetMask()->IsEqual(pMask));

  ASSERT_EQ(RotateMatrix16Quarter(q.get(), q2, ROTATE_QUARTER_90, nullptr), 1);
  ASSERT_EQ(RotateMatrix16Half(s.get(), h, nullptr), 1);
  EXPECT_EQ(Samples(*q2), Samples(*h));  // a half turn is two quarter turns
  EXPECT_TRUE(q2->GetMask()->IsEqual(h->GetMask()));
  EXPECT_EQ(h->m_nx, 7);
  // X is still X after a half turn, yet the source offset of 3 is not carried over.
  EXPECT_EQ(h->GetAxisOffset(AXIS_X), 0);
  ASSERT_EQ(RotateMatrix16Quarter(q2.get(), q3, ROTATE_QUARTER_90, nullptr), 1);
  ASSERT_EQ(RotateMatrix16Quarter(q3.get(), q4, ROTATE_QUARTER_90, nullptr), 1);
  EXPECT_EQ(Samples(*q4), Samples(*s));  // four quarter turns are the identity
  EXPECT_TRUE(q4->GetMask()->IsEqual(pMask));
}

TEST(RotateMatrix16, AnyAngleOuterAndInner) {
  const int n = 41;
  auto s = PlaneSurface(n, n, 0, 0, 500);
  std::unique_ptr<CKXMatrix16> r;
  ASSERT_EQ(RotateMatrix16(s.get(), r, TRUE, 45.0, nullptr, CurrentComputationContext()), 1);
  // The diagonal of 40 intervals is about 56.6 intervals long, and the outer box must hold it
  // along both axes.
  EXPECT_NEAR(r->m_nx - 1, std::sqrt(2.0) * (n - 1), 1.0);
  EXPECT_NEAR(r->m_ny - 1, std::sqrt(2.0) * (n - 1), 1.0);
  ASSERT_NE(r->GetMask(), nullptr);
  // The corners of the outer box lie outside the turned square, so they have no data and need the
  // mask.
  EXPECT_FALSE(r->GetMask()->IsMeasured(0, 0));
  EXPECT_FALSE(r->GetMask()->IsMeasured(r->m_nx - 1, r->m_ny - 1));
  EXPECT_TRUE(r->GetMask()->IsMeasured(r->m_nx / 2, r->m_ny / 2));
  EXPECT_DOUBLE_EQ(r->GetStep(AXIS_X), s->GetStep(AXIS_X));

  ASSERT_EQ(RotateMatrix16(s.get(), r, FALSE, 45.0, nullptr, CurrentComputationContext()), 1);
  // The inner rectangle lies wholly on measured data, so it needs no mask. The earlier result
  // still held in r is replaced.
  EXPECT_EQ(r->GetMask(), nullptr);
  EXPECT_NEAR(r->m_nx - 1, (n - 1) / std::sqrt(2.0), 2.0);
  for (int j = 0; j < r->m_ny; ++j)
    for (int i = 0; i < r->m_nx; ++i) EXPECT_NEAR(HeightUm(*r, i, j), 0.5, 1e-9);
}

TEST(RotateMatrix16, InnerRectangleOfASquareIsSquareAndCentred) {
  // A cone about the centre: every turn of it is the same cone, so each result point must hold its
  // own distance from the result's centre, and a square gives a square.
  struct {
    int n;
    double angle;
  } cases[] = {{201, 30}, {200, 30}, {201, 45}, {201, 10}, {201, -30}, {201, 75}, {2, 30}};
  for (const auto& c : cases) {
    auto s = fixtures::Metric(MakeSurface(c.n, c.n, [&](int x, int y) {
      // The cone rises 1000 units per point, so its height in um equals the distance from the
      // centre in points.
      return static_cast<LONG>(std::lround(1000 * std::hypot(x - (c.n - 1) / 2.0, y - (c.n - 1) / 2.0)));
    }));
    std::unique_ptr<CKXMatrix16> r;
    ASSERT_EQ(RotateMatrix16(s.get(), r, FALSE, c.angle, nullptr, CurrentComputationContext()), 1);
    SCOPED_TRACE(testing::Message() << c.n << " points at " << c.angle);
    EXPECT_EQ(r->m_nx, r->m_ny);
    // The largest square inside: (n - 1) / (|cos| + |sin|) whole intervals.
    const double t = c.angle * M_PI / 180;
    // For 201 points at 30 degrees this is 200 / 1.366 = 146.4, so 146 intervals. For 2 points it
    // would be 0, and the limit of 2 intervals applies.
    EXPECT_EQ(r->m_nx - 1, std::max(2, static_cast<int>((c.n - 1) / (std::abs(std::cos(t)) + std::abs(std::sin(t))))));
    const double ci = (r->m_nx - 1) / 2.0, cj = (r->m_ny - 1) / 2.0;
    double worst = 0;
    for (int j = 0; j < r->m_ny; ++j)
      for (int i = 0; i < r->m_nx; ++i)
        if (std::hypot(i - ci, j - cj) > 3)  // the apex is where bilinear blending cuts the cone
          worst = std::max(worst, std::abs(HeightUm(*r, i, j) - HeightUm(*r, 0, 0) -
                                           (std::hypot(i - ci, j - cj) - std::hypot(ci, cj))));
    EXPECT_LT(worst, 0.2);
  }
}

TEST(RotateMatrix16, TiltedPlaneTurnsAnticlockwise) {
  // Heights rise along X; a quarter turn anticlockwise makes them rise towards row 0.
  auto s = PlaneSurface(31, 21, 10, 0, 0);
  std::unique_ptr<CKXMatrix16> r, q;
  ASSERT_EQ(RotateMatrix16(s.get(), r, FALSE, 90.0, nullptr, CurrentComputationContext()), 1);
  ASSERT_EQ(RotateMatrix16Quarter(s.get(), q, ROTATE_QUARTER_90, nullptr), 1);
  ASSERT_EQ(r->m_nx, q->m_nx);
  ASSERT_EQ(r->m_ny, q->m_ny);
  // One Z unit is 0.001 um, so the interpolated turn may differ from the exact one by a single
  // unit of rounding.
  for (int j = 0; j < r->m_ny; ++j)
    for (int i = 0; i < r->m_nx; ++i) EXPECT_NEAR(HeightUm(*r, i, j), HeightUm(*q, i, j), 0.0011) << i << "," << j;
  EXPECT_EQ(r->GetAxisName(AXIS_X), s->GetAxisName(AXIS_Y));  // transposed header
  ASSERT_EQ(RotateMatrix16(s.get(), r, FALSE, 100.0, nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(r->GetStepUnit(AXIS_X), s->GetStepUnit(AXIS_Y));
  // A name of its own on X shows which axis the header came from: at 100 degrees it ends up on Y,
  // at 40 degrees it stays on X.
  s->SetAxisName(AXIS_X, u"A");
  ASSERT_EQ(RotateMatrix16(s.get(), r, FALSE, 100.0, nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(r->GetAxisName(AXIS_Y), CString(u"A"));
  ASSERT_EQ(RotateMatrix16(s.get(), r, FALSE, 40.0, nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(r->GetAxisName(AXIS_X), CString(u"A"));
  ASSERT_EQ(RotateMatrix16(s.get(), r, FALSE, 0.0, nullptr, CurrentComputationContext()), 1);  // no turn: the same grid
  EXPECT_EQ(r->m_nx, 31);
  EXPECT_EQ(r->m_ny, 21);
}

TEST(RotateMatrix16, UnequalStepsAndMissingNeighbours) {
  auto s = PlaneSurface(30, 20, 1, 1, 0);
  s->SetStep(AXIS_Y, 3.0);
  std::unique_ptr<CKXMatrix16> r;
  ASSERT_EQ(RotateMatrix16(s.get(), r, TRUE, 30.0, nullptr, CurrentComputationContext()), 1);
  // The source steps are 1 um and 3 um; a 30 degree turn mixes the two directions, so both new
  // steps must fall strictly between them.
  EXPECT_GT(r->GetStepMm(AXIS_X), 0.001);
  EXPECT_LT(r->GetStepMm(AXIS_X), 0.003);
  EXPECT_GT(r->GetStepMm(AXIS_Y), 0.001);
  EXPECT_LT(r->GetStepMm(AXIS_Y), 0.003);

  // A missing pair of neighbours in one row makes the turned point missing.
  auto m = PlaneSurface(11, 11, 0, 0, 9);
  CMask* pMask = AddMask(*m);
  pMask->Cell(5, 5) = pMask->Cell(6, 5) = MASK_NOT_MEASURED;
  ASSERT_EQ(RotateMatrix16(m.get(), r, FALSE, 0.0, nullptr, CurrentComputationContext()), 1);
  // The inner rectangle gets a mask here, unlike for a full surface, because the source has holes
  // inside it.
  ASSERT_NE(r->GetMask(), nullptr);
  EXPECT_FALSE(r->GetMask()->IsMeasured(5, 5));
  EXPECT_TRUE(r->GetMask()->IsMeasured(8, 8));
}

TEST(RotateMatrix16, RefusalsAndCancel) {
  std::unique_ptr<CKXMatrix16> r;
  auto p = MakeProfile({1, 2, 3});
  // A profile has a single row and cannot be turned, so the call returns 0.
  EXPECT_EQ(RotateMatrix16(p.get(), r, TRUE, 30, nullptr, CurrentComputationContext()), 0);
  auto s = RandomSurface(20, 20, 3, 100);
  EXPECT_EQ(RotateMatrix16(s.get(), r, TRUE, std::nan(""), nullptr, CurrentComputationContext()), 0);
  EXPECT_EQ(RotateMatrix16Quarter(nullptr, r, 0, nullptr), 0);
  s->SetStep(AXIS_X, 0);
  EXPECT_EQ(RotateMatrix16(s.get(), r, TRUE, 30, nullptr, CurrentComputationContext()), 0);
  // The valid step goes back in, so that the next refusal can only come from the bar.
  s->SetStep(AXIS_X, 1);
  CFakeBarGraph bar(2);
  // The bars are local, so the previous one must be restored before they go out of scope. The
  // checks in between are EXPECT, since a failing ASSERT would leave the test early with a
  // dangling current bar.
  IBarGraph* pSaved = SetCurrentBarGraph(&bar);
  EXPECT_EQ(RotateMatrix16(s.get(), r, TRUE, 30, nullptr, CurrentComputationContext()), 0);
  EXPECT_EQ(r, nullptr);
  CFakeBarGraph bar2(1);
  SetCurrentBarGraph(&bar2);
  EXPECT_EQ(RotateMatrix16Half(s.get(), r, nullptr), 0);
  EXPECT_EQ(r, nullptr);
  SetCurrentBarGraph(pSaved);
}
