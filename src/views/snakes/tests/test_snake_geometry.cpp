// The fixed shapes' geometry: default points, handle drags and swaps, body tests, the constrained
// segments, the bars, the band and the spectrum portion.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "KXMatrix16.h"
#include "Mask.h"
#include "MaskShapes.h"
#include "SnakeClasses.h"

namespace {

// Points and handles are numbered from 1 in these tests, the way GetRealPoint takes them.
CRealPoint Real(const CSnake& s, int i) { return s.GetRealPoint(i); }
// The device buffer counts from 0, so handle 1 is element 0. Nothing checks the range: i must lie
// between 1 and the point count.
CPoint Dev(const CSnake& s, int i) { return s.GetDevicePointBuffer()[i - 1]; }

// Builds a shape on the given limits with its default points set and returns it by value, so T
// must be copyable or movable. On 400 x 400 limits a rectangle starts at real 0.25 to 0.75, which
// is device 100 to 300.
template <class T>
T Fresh(RECT limits) {
  T s(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  s.SetDefaultPoints();
  return s;
}

// The rectangle's invariant: corners share their edges, middles sit at the middles.
void ExpectRectangle(const CSnake& s) {
  // The eight points run clockwise from the top left: corners at the even indices 0, 2, 4 and 6,
  // side middles at the odd ones. Handle numbers are one higher, so handle 5 is the bottom right
  // corner.
  const CPoint* p = s.GetDevicePointBuffer();
  EXPECT_EQ(p[0].y, p[1].y);
  EXPECT_EQ(p[0].y, p[2].y);
  EXPECT_EQ(p[2].x, p[3].x);
  EXPECT_EQ(p[2].x, p[4].x);
  EXPECT_EQ(p[4].y, p[5].y);
  EXPECT_EQ(p[4].y, p[6].y);
  EXPECT_EQ(p[6].x, p[7].x);
  EXPECT_EQ(p[0].x, p[6].x);
  // These are whole-number divisions, so an odd sum loses its half pixel: sides at 100 and 131 put
  // the middle at 115.
  EXPECT_EQ((p[0].x + p[2].x) / 2, p[1].x);
  EXPECT_EQ((p[2].y + p[4].y) / 2, p[3].y);
  // Equality is allowed because a drag may flatten the rectangle to a line or a point; only an
  // inverted one fails.
  EXPECT_LE(p[0].x, p[2].x);
  EXPECT_LE(p[0].y, p[4].y);
}

}  // namespace

// MovePoint and AdjustGrabbedHandle share the work of dragging past the opposite side. The first
// clamps the moved side there; the second hands the grab to the handle across and snaps the mouse
// point, so a following drag can open the rectangle on the other side.
TEST(RectangleShapes, DragsNeverInvertAndGrabsSwapAcrossTheOppositeSide) {
  const RECT limits{0, 0, 400, 400};  // default corners (100, 100) and (300, 300)
  // Corners take both coordinates of the mouse, side middles just one. Handle 4 sent to (50, 999)
  // ignores 999 and stops the right side at the left one, x = 100. Handle 7 sent to (380, 20) is
  // stopped on both axes, at (300, 100).
  struct Drag {
    int h;
    CPoint to;
    CPoint tl, br;
  } drags[] = {
      {1, {350, 350}, {300, 300}, {300, 300}},  // stops at the opposite corner
      {1, {150, 120}, {150, 120}, {300, 300}},
      {4, {50, 999}, {100, 100}, {100, 300}},   // the right side stops on the left
      {6, {0, 150}, {100, 100}, {300, 150}},
      {7, {380, 20}, {300, 100}, {300, 100}},
      {2, {0, 10}, {100, 10}, {300, 300}},
  };
  for (const Drag& d : drags) {
    auto s = Fresh<CRectangularSnake>(limits);
    s.MovePoint(d.h, d.to);
    EXPECT_EQ(d.tl, Dev(s, 1)) << d.h;
    EXPECT_EQ(d.br, Dev(s, 5)) << d.h;
    ExpectRectangle(s);
    // The real corner must equal the conversion of its own pixel exactly, so that both sets of
    // points describe the same rectangle after a drag.
    EXPECT_EQ(s.DeviceToReal(Dev(s, 5)), Real(s, 5));
  }

  // Each axis is judged by itself. Handle 1 at (350, 200) has passed only the right side, so the
  // grab goes to handle 3 and x snaps to 300 while y stays 200; at (350, 350) it has passed both
  // and goes to handle 5. The last row crosses nothing and must change nothing.
  struct Swap {
    int g;
    CPoint pt;
    int swapped;
    CPoint snapped;
  } swaps[] = {
      {1, {350, 350}, 5, {300, 300}}, {1, {350, 200}, 3, {300, 200}}, {1, {200, 350}, 7, {200, 300}},
      {2, {200, 350}, 6, {200, 300}}, {3, {50, 350}, 7, {100, 300}},  {3, {50, 200}, 1, {100, 200}},
      {4, {50, 200}, 8, {100, 200}},  {5, {200, 50}, 3, {200, 100}},  {5, {50, 50}, 1, {100, 100}},
      {6, {200, 50}, 2, {200, 100}},  {7, {350, 50}, 3, {300, 100}},  {7, {350, 200}, 5, {300, 200}},
      {8, {350, 200}, 4, {300, 200}}, {6, {200, 200}, 6, {200, 200}},
  };
  for (const Swap& c : swaps) {
    auto s = Fresh<CRectangularSnake>(limits);
    s.m_nGrabbedPoint = c.g;
    // AdjustGrabbedHandle writes the snapped position back into its argument, hence a copy that
    // leaves the table row intact.
    CPoint pt = c.pt;
    EXPECT_TRUE(s.AdjustGrabbedHandle(pt));
    EXPECT_EQ(c.swapped, s.m_nGrabbedPoint) << c.g << " at " << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(c.snapped, pt) << c.g;
  }

  // A rectangle collapsed onto its corner opens again from a press below and right of it.
  auto s = Fresh<CRectangularSnake>(limits);
  // All eight handles now lie on (300, 300), so the press itself has to decide between them.
  // Handle 5 is the one that can be pulled both right and down from there.
  s.MovePoint(1, CPoint(350, 350));
  EXPECT_TRUE(s.HitTestHandle(CPoint(303, 303)));
  EXPECT_EQ(5, s.m_nGrabbedPoint);
}

// Three ways to reach the rectangle other than by mouse: its defining points, a typed edge or
// size, and the crossing with a line. All work in real coordinates, where the default rectangle
// spans 0.25 to 0.75.
TEST(RectangleShapes, DefiningPointsEdgesAndCrossings) {
  const RECT limits{0, 0, 400, 400};
  auto s = Fresh<CRectangularSnake>(limits);
  CRealPointArray a;
  s.GetDefiningPoints(a);
  ASSERT_EQ(2, a.GetSize());
  EXPECT_EQ(CRealPoint(0.75, 0.75), a[1]);
  // With the flag set all four corners are given, clockwise from the top left, so index 3 is the
  // bottom left one. Without it two opposite corners are enough.
  s.m_bFourCorners = 1;
  s.GetDefiningPoints(a);
  ASSERT_EQ(4, a.GetSize());
  EXPECT_EQ(CRealPoint(0.25, 0.75), a[3]);

  // Width and height are counted from the left and top edges, which stay put: width 0.25 moves the
  // right edge to 0.25 + 0.25 = 0.5, and height 0.9 would put the bottom at 1.15. A refused value
  // must leave all edges as they were.
  struct Edge {
    UINT id;
    double v;
    BOOL ok;
    double left, top, right, bottom;
  } edges[] = {
      {RECT_EDGE_RIGHT, 0.2, FALSE, 0.25, 0.25, 0.75, 0.75},  // right of the left edge only
      {RECT_EDGE_RIGHT, 0.5, TRUE, 0.25, 0.25, 0.5, 0.75},
      {RECT_EDGE_LEFT, 0.8, FALSE, 0.25, 0.25, 0.75, 0.75},
      {RECT_EDGE_TOP, 0.1, TRUE, 0.25, 0.1, 0.75, 0.75},
      {RECT_EDGE_WIDTH, 0.25, TRUE, 0.25, 0.25, 0.5, 0.75},
      {RECT_EDGE_HEIGHT, 0.9, FALSE, 0.25, 0.25, 0.75, 0.75},  // beyond the window
      {RECT_EDGE_BOTTOM, 1.2, FALSE, 0.25, 0.25, 0.75, 0.75},
  };
  for (const Edge& e : edges) {
    auto r = Fresh<CRectangularSnake>(limits);
    EXPECT_EQ(e.ok, r.SetEdgeValue(e.id, e.v)) << e.id;
    EXPECT_EQ(CRealPoint(e.left, e.top), Real(r, 1)) << e.id;
    EXPECT_EQ(CRealPoint(e.right, e.bottom), Real(r, 5)) << e.id;
    ExpectRectangle(r);
  }

  // t0 and t1 are fractions of the way from a to b, not coordinates. The row at y = 0.9 passes
  // below the bottom edge at 0.75 and misses.
  struct Line {
    CRealPoint a, b;
    BOOL crosses;
    double t0, t1;
  } lines[] = {
      {{0, 0.5}, {1, 0.5}, TRUE, 0.25, 0.75},
      {{0.5, 0}, {0.5, 1}, TRUE, 0.25, 0.75},
      {{0, 0}, {1, 1}, TRUE, 0.25, 0.75},
      {{0, 0.9}, {1, 0.9}, FALSE, 0, 0},
  };
  for (const Line& l : lines) {
    const TSegmentIntersectionWithSnake r = s.IntersectLine(l.a, l.b);
    EXPECT_EQ(l.crosses, r.bIntersects);
    if (l.crosses) {
      EXPECT_NEAR(l.t0, r.dStart, 1e-12);
      EXPECT_NEAR(l.t1, r.dEnd, 1e-12);
    }
  }
}

// The sides can be dragged, but top and bottom are tied to the limits: in real coordinates they
// are stored as the two mark constants rather than as positions.
TEST(RectangleShapes, FixedHeightKeepsTheWholeHeight) {
  const RECT limits{0, 0, 400, 100};
  auto s = Fresh<CRectangularSnakeWithFixedHeight>(limits);
  // The side middles at x = 200 cannot be grabbed, and a miss must also reset m_nGrabbedPoint to
  // 0. The reach is uneven by one pixel: 297 still grabs the corner at 300, while 103 no longer
  // grabs the one at 100.
  struct Case {
    CPoint pt;
    int grabbed;
  } cases[] = {{{200, 0}, 0}, {{200, 100}, 0}, {{102, 0}, 1}, {{103, 0}, 0}, {{297, 100}, 5}, {{303, 50}, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.grabbed != 0, s.HitTestHandle(c.pt)) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(c.grabbed, s.m_nGrabbedPoint);
  }
  // The untouched s serves as the reference for every y, so it must not be dragged before this
  // loop.
  for (int h : {1, 2, 4, 6, 7}) {
    auto t = Fresh<CRectangularSnakeWithFixedHeight>(limits);
    t.MovePoint(h, CPoint(350, 60));
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(Dev(s, i).y, Dev(t, i).y) << h;
    ExpectRectangle(t);
  }
  CRealPointArray a;
  s.GetDefiningPoints(a);
  ASSERT_EQ(4, a.GetSize());
  EXPECT_EQ(CRealPoint(0.25, FIXED_HEIGHT_TOP_MARK), a[0]);
  EXPECT_EQ(CRealPoint(0.75, FIXED_HEIGHT_BOTTOM_MARK), a[2]);
  // The marks pass any window.
  s.SetZoomWindow(CRealPoint(0, 0.5), 1, 2);
  // Only the second defining point, the top right corner, is changed. Handle 3 must take its x
  // from there, while its y comes back as the mark itself and not as a position converted through
  // the zoom window.
  a[1].x = 0.5;
  s.SetDefiningPoints(a.GetData());
  EXPECT_EQ(CRealPoint(0.5, FIXED_HEIGHT_TOP_MARK), Real(s, 3));
}

// A dragged side is mirrored about the axis, and whichever side meets the limits first stops both.
TEST(RectangleShapes, VerticalBarStaysSymmetric) {
  const RECT limits{0, 0, 300, 100};
  // The bar starts at 50 to 150 around x = 100. Handle 1 at 20 gives a half width of 80, so the
  // right side goes to 180. Handle 3 at 350 asks for 250, but the left side reaches 0 at a half
  // width of 100, so the result is 0 to 200. Handle 2 is a middle and changes nothing.
  struct Case {
    int h;
    LONG x;
    LONG left, right;
  } cases[] = {{1, 20, 20, 180}, {1, -10, 0, 200}, {3, 350, 0, 200}, {8, 60, 60, 140}, {4, 130, 70, 130}, {2, 0, 50, 150}};
  for (const Case& c : cases) {
    CVerticalBarSnake s(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
    const CRealPoint sides[2] = {{50 / 300.0, FIXED_HEIGHT_TOP_MARK}, {150 / 300.0, FIXED_HEIGHT_BOTTOM_MARK}};
    ASSERT_TRUE(s.SetRealPoints(sides));
    ASSERT_EQ(100, Dev(s, 2).x);
    s.MovePoint(c.h, CPoint(c.x, 50));
    EXPECT_EQ(c.left, Dev(s, 1).x) << c.h << " to " << c.x;
    EXPECT_EQ(c.right, Dev(s, 3).x) << c.h << " to " << c.x;
    EXPECT_EQ(100, Dev(s, 2).x);
    ExpectRectangle(s);
  }
}

// An ellipse keeps two handles, the top and the right end. Its centre is not stored among them: it
// is read as the x of the first and the y of the second, so each handle may move along one axis
// only.
TEST(EllipseShapes, HandlesChangeOnlyTheRadii) {
  const RECT limits{0, 0, 400, 200};
  auto e = Fresh<CEllipticSnake>(limits);  // top (200, 50), right end (300, 100)
  CRealPointArray a;
  e.GetDefiningPoints(a);
  ASSERT_EQ(3, a.GetSize());
  EXPECT_EQ(CRealPoint(0.5, 0.25), a[0]);
  EXPECT_EQ(CRealPoint(0.5, 0.5), a[1]);
  EXPECT_EQ(CRealPoint(0.75, 0.5), a[2]);

  // The radius is limited on the mirrored side too. With the centre at y = 150, dragging the top
  // to 50 asks for 100, but the bottom would then be at 250 on limits 200 high, so the radius
  // stays 50.
  struct Drag {
    CPoint centre;  // moved there first (device)
    int h;
    CPoint to;
    LONG rx, ry;
  } drags[] = {
      {{200, 100}, 1, {200, 150}, 100, 0},   // below the centre: flat, never inverted
      {{200, 100}, 1, {200, -50}, 100, 100}, // the top stops on the limits
      {{200, 150}, 1, {200, 50}, 100, 50},   // the mirrored bottom stops on the limits
      {{200, 100}, 2, {390, 0}, 190, 50},
      {{100, 100}, 2, {390, 0}, 100, 50},    // the mirrored left stops on the limits
      {{200, 100}, 2, {100, 0}, 0, 50},
  };
  for (const Drag& d : drags) {
    auto s = Fresh<CEllipticSnake>(limits);
    // The centre is placed before the drag because the room left for each radius depends on it.
    ASSERT_TRUE(s.MoveCentreTo(s.DeviceToReal(d.centre)));
    s.MovePoint(d.h, d.to);
    // The centre never moves with a handle.
    EXPECT_EQ(d.centre, CPoint(Dev(s, 1).x, Dev(s, 2).y)) << d.h << " to " << d.to.x << "," << d.to.y;
    EXPECT_EQ(d.rx, Dev(s, 2).x - Dev(s, 1).x) << d.h << " to " << d.to.x << "," << d.to.y;
    EXPECT_EQ(d.ry, Dev(s, 2).y - Dev(s, 1).y) << d.h << " to " << d.to.x << "," << d.to.y;
  }

  // Slots of the rectangle that would read eight points: no swap, no edge, its own crossing.
  e.m_nGrabbedPoint = 1;
  // This point lies far beyond the centre and would make a rectangle swap handles; here the grab
  // must stay on handle 1.
  CPoint pt(390, 190);
  EXPECT_TRUE(e.AdjustGrabbedHandle(pt));
  EXPECT_EQ(1, e.m_nGrabbedPoint);
  EXPECT_TRUE(e.HitTestHandle(CPoint(304, 96)));
  EXPECT_EQ(2, e.m_nGrabbedPoint);
  EXPECT_FALSE(e.SetEdgeValue(RECT_EDGE_RIGHT, 0.9));
  // The radii are real units: a vertical line through the centre crosses at 0.5 - 0.1 and 0.5 +
  // 0.1.
  e.SetRadii(0.25, 0.1);
  const TSegmentIntersectionWithSnake r = e.IntersectLine(CRealPoint(0.5, 0), CRealPoint(0.5, 1));
  EXPECT_TRUE(r.bIntersects);
  EXPECT_NEAR(0.4, r.dStart, 1e-12);
  EXPECT_NEAR(0.6, r.dEnd, 1e-12);
  EXPECT_FALSE(e.IntersectLine(CRealPoint(0, 0.95), CRealPoint(1, 0.95)).bIntersects);

  // A centre outside the image is refused, and the old one must survive the attempt.
  EXPECT_FALSE(e.MoveCentreTo(CRealPoint(1.3, 0.5)));
  EXPECT_EQ(CRealPoint(0.5, 0.5), CRealPoint(Real(e, 1).x, Real(e, 2).y));
}

// One drag sets both radii, since the circle keeps their ratio. Unlike the ellipse, which goes
// flat, a circle ignores a handle dragged past its centre.
TEST(EllipseShapes, CircleKeepsItsRadiiInTheAspect) {
  const RECT limits{0, 0, 400, 200};  // k = 2
  // On these limits the horizontal radius is twice the vertical one in pixels. The top at y = 60
  // gives 100 - 60 = 40, hence 80 across; the right end at x = 350 gives 150, hence 75 upwards.
  struct Drag {
    int h;
    CPoint to;
    LONG rx, ry;
  } drags[] = {
      {1, {200, 50}, 100, 50},   // the same y: nothing
      {1, {200, 60}, 80, 40},
      {1, {200, 120}, 100, 50},  // below the centre: nothing
      {2, {350, 0}, 150, 75},
      {2, {150, 0}, 100, 50},    // left of the centre: nothing
  };
  for (const Drag& d : drags) {
    auto c = Fresh<CCircularSnake>(limits);
    c.MovePoint(d.h, d.to);
    EXPECT_EQ(d.rx, Dev(c, 2).x - Dev(c, 1).x) << d.h << " to " << d.to.x << "," << d.to.y;
    EXPECT_EQ(d.ry, Dev(c, 2).y - Dev(c, 1).y) << d.h << " to " << d.to.x << "," << d.to.y;
  }

  auto c = Fresh<CCircularSnake>(limits);
  c.MoveBy(CPoint(-250, 30));  // not held by the limits
  EXPECT_EQ(CPoint(-50, 80), Dev(c, 1));
  EXPECT_EQ(100, Dev(c, 2).x - Dev(c, 1).x);
  // An aspect of 2 halves the vertical radius, from 50 to 25 pixels.
  c.SetAspect(2.0);
  EXPECT_EQ(25, Dev(c, 2).y - Dev(c, 1).y);
  c.SetAspect(0.0);  // no ratio: 1
  EXPECT_EQ(1.0, c.m_dAspect);

  // Top and right end on the same row mean a vertical radius of 0, from which no ratio can be
  // formed; the aspect must still come out as 1.
  const CRealPoint twoOnALine[2] = {{0.5, 0.5}, {0.75, 0.5}};
  c.AddPoints(twoOnALine, 2);
  EXPECT_EQ(1.0, c.m_dAspect);

  auto h = Fresh<CCircularSnake>(limits);  // centre (200, 100), radii 100 and 50
  // A point is inside when (dx / 100)² + (dy / 50)² does not exceed 1. (250, 120) gives 0.25 +
  // 0.16 = 0.41 and is in; (280, 140) gives 0.64 + 0.64 = 1.28 and is out, although each offset
  // alone would fit.
  struct Hit {
    CPoint pt;
    BOOL in;
  } hits[] = {{{200, 140}, TRUE}, {{290, 100}, TRUE}, {{280, 140}, FALSE}, {{250, 120}, TRUE}, {{200, 151}, FALSE}};
  for (const Hit& t : hits) EXPECT_EQ(t.in, h.HitTestBody(0, t.pt)) << t.pt.x << "," << t.pt.y;
}

// Covers the shapes made of points and segments: where they start, which coordinate a drag may
// change, and what counts as a hit on the body.
TEST(PointShapes, DefaultsConstrainedDragsAndBodies) {
  const RECT limits{0, 0, 400, 400};
  struct Default {
    std::unique_ptr<CSnake> s;
    std::vector<CRealPoint> points;
    UINT cursor1, cursor2;
  };
  Default defaults[5];
  defaults[0] = {std::make_unique<COnePointSnake>(&limits, 1, 0, 1, 1, CRealPoint()), {{0.5, 0.5}}, 710, 710};
  defaults[1] = {std::make_unique<CThreePointsSnake>(&limits, 1, 0, 1, 1, CRealPoint()),
                 {{0.75, 0.25}, {0.25, 0.5}, {0.75, 0.75}}, 710, 710};
  defaults[2] = {std::make_unique<CObliqueSnake>(&limits, 1, 0, 1, 1, CRealPoint()), {{0.25, 0.75}, {0.75, 0.25}}, 711, 712};
  defaults[3] = {std::make_unique<CHorizontalSnake>(&limits, 1, 0, 1, 1, CRealPoint()), {{0, 0.25}, {1, 0.25}}, 711, 712};
  defaults[4] = {std::make_unique<CVerticalSnake>(&limits, 1, 0, 1, 1, CRealPoint()), {{0.25, 0}, {0.25, 1}}, 711, 712};
  for (Default& d : defaults) {
    d.s->SetDefaultPoints();
    ASSERT_EQ(static_cast<int>(d.points.size()), d.s->GetPointCount());
    for (size_t i = 0; i < d.points.size(); ++i) EXPECT_EQ(d.points[i], Real(*d.s, static_cast<int>(i) + 1));
    EXPECT_EQ(d.cursor1, d.s->GetCursor(1));
    EXPECT_EQ(d.cursor2, d.s->GetCursor(2));
  }

  auto h = Fresh<CHorizontalSnake>(limits);
  // Only x follows the mouse on a horizontal segment, so a drag that leaves x at 400 has no
  // effect, however far y moves.
  h.MovePoint(2, CPoint(400, 300));  // straight down: nothing
  EXPECT_EQ(CRealPoint(1, 0.25), Real(h, 2));
  h.MovePoint(2, CPoint(350, 300));
  EXPECT_EQ(CRealPoint(0.875, 0.25), Real(h, 2));
  EXPECT_FALSE(h.SetSelectedPointY(1.5));
  EXPECT_EQ(0.25, Real(h, 1).y);
  // Setting y moves both ends together, or the segment would tilt. The refused 1.5 before it must
  // leave both where they were.
  EXPECT_TRUE(h.SetSelectedPointY(0.5));
  EXPECT_EQ(200, Dev(h, 1).y);
  EXPECT_EQ(200, Dev(h, 2).y);
  auto v = Fresh<CVerticalSnake>(limits);
  v.MovePoint(1, CPoint(300, 40));
  EXPECT_EQ(CRealPoint(0.25, 0.1), Real(v, 1));
  EXPECT_TRUE(v.SetSelectedPointX(0.5));
  EXPECT_EQ(CRealPoint(0.5, 1), Real(v, 2));

  // A segment of direction (4, 3): 4 px from its line grabs the body, 5 px does not.
  CObliqueSnake o(&limits, 1, 0, 1, 1, CRealPoint());
  o.SetDefaultPoints();
  const CRealPoint ends[2] = {{0.25, 0.25}, {0.75, 0.625}};
  ASSERT_TRUE(o.SetRealPoints(ends));
  // The segment runs from (100, 100) to (300, 250). For an offset (dx, dy) from its start the
  // distance is |4 dy - 3 dx| / 5: (0, 5) gives 4, and (1, 7) gives 25 / 5 = 5.
  EXPECT_TRUE(o.HitTestBody(0, CPoint(100, 105)));
  EXPECT_FALSE(o.HitTestBody(0, CPoint(101, 107)));

  // The line from the third point back to the first counts only on a closed shape.
  auto t = Fresh<CThreePointsSnake>(limits);
  EXPECT_FALSE(t.HitTestBody(0, CPoint(300, 150)));
  t.m_bClosed = 1;
  EXPECT_TRUE(t.HitTestBody(0, CPoint(300, 150)));
  auto one = Fresh<COnePointSnake>(limits);
  // Even a press exactly on the point is no body hit unless the control flag is passed.
  EXPECT_FALSE(one.HitTestBody(0, CPoint(200, 200)));
  EXPECT_TRUE(one.HitTestBody(SNAKE_MK_CONTROL, CPoint(200, 200)));
}

// Handles 1 and 2 are the ends of the axis; 3 and 4 sit half a width left and right of its middle,
// so they follow whenever an end moves.
TEST(BarShapes, ObliqueBarEndsAndWidth) {
  const RECT limits{0, 0, 400, 200};
  auto fresh = [&] { return Fresh<CObliqueBarSnake>(limits); };  // axis x 200, width handles 160 and 240
  // The half width is 40 here. End 1 sent to x = -100 stops at 40 so that the bar's side stays on
  // the image, and the axis middle becomes (120, 100), with handles at 80 and 160. End 1 sent
  // below end 2 stops at 190, which is 0.05 x 200 above it.
  struct Drag {
    int h;
    CPoint to;
    CPoint p1, p2, p3, p4;
  } drags[] = {
      {1, {-100, 0}, {40, 0}, {200, 200}, {80, 100}, {160, 100}},      // w pixels inside the first column
      {1, {200, 250}, {200, 190}, {200, 200}, {160, 195}, {240, 195}},  // 0.05 before the other end
      {2, {500, 150}, {200, 0}, {360, 150}, {240, 75}, {320, 75}},
      {3, {200, 100}, {200, 0}, {200, 200}, {199, 100}, {201, 100}},    // onto the axis: 2 px wide
      {4, {260, 40}, {200, 0}, {200, 200}, {140, 100}, {260, 100}},
  };
  for (const Drag& d : drags) {
    auto s = fresh();
    s.MovePoint(d.h, d.to);
    EXPECT_EQ(d.p1, Dev(s, 1)) << d.h;
    EXPECT_EQ(d.p2, Dev(s, 2)) << d.h;
    EXPECT_EQ(d.p3, Dev(s, 3)) << d.h;
    EXPECT_EQ(d.p4, Dev(s, 4)) << d.h;
  }
  auto s = fresh();
  // The right side runs at x = 240; a point exactly on it is already outside.
  EXPECT_TRUE(s.HitTestBody(0, CPoint(230, 50)));
  EXPECT_FALSE(s.HitTestBody(0, CPoint(240, 50)));
  // Limits of no height put the ends on one row: no hit, and no division by zero.
  const RECT flat{0, 0, 400, 0};
  auto f = Fresh<CObliqueBarSnake>(flat);
  EXPECT_FALSE(f.HitTestBody(0, CPoint(200, 0)));
  EXPECT_EQ(1, f.GetBarOrientation());
}

// Handle 1 turns the band, handle 3 sets its width and handle 5 is the centre.
TEST(BarShapes, ObliqueBandCapsAndMoves) {
  const RECT limits{0, 0, 400, 400};
  auto b = Fresh<CObliqueBandSnake>(limits);
  EXPECT_EQ(CRealPoint(0.5, 0.5), Real(b, 5));
  b.MovePoint(3, CPoint(0, 400));  // far away: the half width is capped
  EXPECT_EQ(CObliqueBandSnake::kMaxHalfWidth, b.m_dHalfWidth);
  b.MovePoint(1, CPoint(200, 0));  // the angle handle straight up
  // Device y grows downwards, so straight up is a negative angle. The handle does not stay under
  // the mouse: it sits 0.2 from the centre, at 0.5 - 0.2 = 0.3.
  EXPECT_NEAR(-M_PI / 2, b.m_dAngle, 1e-12);
  EXPECT_NEAR(0.3, Real(b, 1).y, 1e-12);

  // Leaving the image along x, the centre moves along y only.
  auto m = Fresh<CObliqueBandSnake>(limits);
  // Each axis is accepted or refused by itself: x = 200 + 300 leaves the 400 pixel image and is
  // dropped, y = 210 is kept. In the next move both would leave it, so nothing changes.
  m.MoveBy(CPoint(300, 10));
  EXPECT_EQ(CPoint(200, 210), Dev(m, 5));
  m.MoveBy(CPoint(-300, 500));
  EXPECT_EQ(CPoint(200, 210), Dev(m, 5));
  m.MovePoint(5, CPoint(900, -20));  // the centre handle stays on the image
  // The far limit is the last pixel, 399, not the width 400.
  EXPECT_EQ(CPoint(399, 0), Dev(m, 5));

  auto v = Fresh<CObliqueBandSnake>(limits);
  // The arguments are the two edges in x: the centre becomes their mean, 0.3, and the half width
  // 0.1. In pixels the band covers 80 to 160, so x = 120 hits at any height and x = 200 misses.
  v.SetVerticalBand(0.2, 0.4);
  EXPECT_EQ(M_PI / 2, v.GetBandAngle());
  EXPECT_NEAR(0.1, v.GetBandHalfWidth(), 1e-15);
  EXPECT_NEAR(0.3, Real(v, 5).x, 1e-15);
  EXPECT_EQ(0.5, Real(v, 5).y);
  EXPECT_TRUE(v.HitTestBody(0, CPoint(120, 390)));  // unbounded along its axis
  EXPECT_FALSE(v.HitTestBody(0, CPoint(200, 200)));
  EXPECT_EQ(725u, v.GetCursor(2));
  EXPECT_EQ(726u, v.GetCursor(4));
  EXPECT_EQ(UINT(SNAKE_CURSOR_SIZEALL), v.GetCursor(5));
}

TEST(SectorShape, FitsTheSpectrumGridAndFollowsTheMouse) {
  CKXMatrix16 surface(300, 200);
  surface.SetStepUnit(1, u"mm");
  surface.SetStepUnit(2, u"mm");
  surface.SetStep(1, 0.002);
  surface.SetStep(2, 0.001);
  const RECT limits{0, 0, 512, 512};
  CFrequencyPortionSnake s(&limits, 0, 0, 1, 1, CRealPoint());
  ASSERT_TRUE(s.FitToStudiable(&surface));
  // The grid sizes are the next powers of two above 300 and 200. The centre is the middle of a
  // grid cell, half a cell past 0.5: 0.5 / 512 = 1 / 1024 in x and 0.5 / 256 = 1 / 512 in y.
  EXPECT_EQ(512, s.m_nSpectrumNx);
  EXPECT_EQ(256, s.m_nSpectrumNy);
  EXPECT_DOUBLE_EQ(0.5 + 1.0 / 1024, s.m_ptCentre.x);
  EXPECT_DOUBLE_EQ(0.5 + 1.0 / 512, s.m_ptCentre.y);
  EXPECT_EQ(1.0, s.m_dScaleX);
  // The scales follow the steps: 0.001 / 0.002 = 0.5, so a radius covers half as much of the image
  // in y as in x.
  EXPECT_EQ(0.5, s.m_dScaleY);
  EXPECT_EQ(4, s.GetPointCount());
  EXPECT_EQ(8, s.GetDefiningPointCount());
  EXPECT_FALSE(s.FitToStudiable(nullptr));

  // Drags, at scale 1 on a square image.
  auto fitted = [&] {
    CKXMatrix16 square(256, 256);
    CFrequencyPortionSnake f(&limits, 0, 0, 1, 1, CRealPoint());
    f.FitToStudiable(&square);
    f.RebuildPoints();
    return f;
  };
  CFrequencyPortionSnake f = fitted();
  const CPoint c = f.RealToDevice(f.m_ptCentre);
  // The inner radius is held between 0 and the outer one. The next drag, to the far side of the
  // centre, must give 0 and not a negative radius.
  f.MovePoint(1, CPoint(c.x, c.y - 400));  // beyond the outer radius
  EXPECT_DOUBLE_EQ(f.m_dOuterRadius, f.m_dInnerRadius);
  f.MovePoint(1, CPoint(c.x, c.y + 100));  // through the centre
  EXPECT_EQ(0.0, f.m_dInnerRadius);
  const double a1 = f.m_dAngle1, a2 = f.m_dAngle2;
  f.MovePoint(3, CPoint(c.x - 200, c.y - 10));  // past the second edge: refused
  EXPECT_EQ(a1, f.m_dAngle1);
  f.MovePoint(4, CPoint(c.x + 200, c.y - 10));
  EXPECT_EQ(a2, f.m_dAngle2);
  // Without m_bBodyInSector even a press in the image corner, far outside the sector, counts as
  // the body; with the flag, tested below, only the sector does.
  EXPECT_TRUE(f.HitTestBody(0, CPoint(0, 511)));

  // The body drag puts the mouse at mid radius on the bisector, measured from the centre.
  CFrequencyPortionSnake g = fitted();
  const CPoint mouse(c.x + 100, c.y);
  // MoveBy takes the mouse position here, not an offset as for the other shapes. The mouse is 100
  // pixels from the centre and the radii keep their ratio of 3, so they become 50 and 150 pixels,
  // whose mean is 100.
  g.MoveBy(mouse);
  const CRealPoint q = g.DeviceToReal(mouse);
  const double d = std::hypot(q.x - g.m_ptCentre.x, q.y - g.m_ptCentre.y);
  EXPECT_NEAR(d, (g.m_dInnerRadius + g.m_dOuterRadius) / 2, 1e-12);
  // Taken modulo pi, because the bisector may point either way along the line through the mouse.
  EXPECT_NEAR(0.0, std::remainder((g.m_dAngle1 + g.m_dAngle2) / 2, M_PI), 1e-12);
  EXPECT_NEAR(3.0, g.m_dOuterRadius / g.m_dInnerRadius, 1e-12);  // the ratio of the radii is kept
  g.m_bBodyInSector = 1;
  EXPECT_TRUE(g.HitTestBody(0, mouse));
  EXPECT_FALSE(g.HitTestBody(0, CPoint(c.x - 100, c.y)));

  // The other lobe, twice, gives the points back.
  CFrequencyPortionSnake m = fitted();
  const CRealPoint p1 = Real(m, 1);
  // Each call adds pi to the angles without wrapping them, so after two the points are back but
  // the angle is 2 pi larger.
  m.MirrorThroughCentre();
  EXPECT_NEAR(2 * m.m_ptCentre.x - p1.x, Real(m, 1).x, 1e-15);
  m.MirrorThroughCentre();
  EXPECT_NEAR(p1.x, Real(m, 1).x, 1e-15);
  EXPECT_NEAR(CFrequencyPortionSnake::kDefaultAngle1 + 2 * M_PI, m.m_dAngle1, 1e-12);

  // A line through the centre along the bisector (upwards) meets the sector from 0.5 + r to 0.5 + R.
  CFrequencyPortionSnake l = fitted();
  const CRealPoint& ctr = l.m_ptCentre;
  // The line has length 1 and passes the centre at 0.5, so with radii 0.125 and 0.375 the hits are
  // at 0.625 and 0.875. Walked from the other end, the same stretch lies at 0.125 to 0.375.
  TSegmentIntersectionWithSnake r = l.IntersectLine(CRealPoint(ctr.x, ctr.y + 0.5), CRealPoint(ctr.x, ctr.y - 0.5));
  EXPECT_TRUE(r.bIntersects);
  EXPECT_NEAR(0.625, r.dStart, 1e-12);
  EXPECT_NEAR(0.875, r.dEnd, 1e-12);
  r = l.IntersectLine(CRealPoint(ctr.x, ctr.y - 0.5), CRealPoint(ctr.x, ctr.y + 0.5));  // the mirrored lobe
  EXPECT_TRUE(r.bIntersects);
  EXPECT_NEAR(0.125, r.dStart, 1e-12);
  EXPECT_NEAR(0.375, r.dEnd, 1e-12);
  EXPECT_FALSE(l.IntersectLine(CRealPoint(ctr.x - 0.5, ctr.y), CRealPoint(ctr.x + 0.5, ctr.y)).bIntersects);
}

// Compares the share of mask pixels inside each shape with its area by formula, which ties the
// geometry of the shapes to the mask code.
TEST(ShapeMasks, EveryAreaShapeRasterisesToItsArea) {
  const RECT limits{0, 0, 10000, 10000};
  CKXMatrix16 square(64, 64);
  CFrequencyPortionSnake sector(&limits, 0, 0, 1, 1, CRealPoint());
  sector.FitToStudiable(&square);
  struct Case {
    std::unique_ptr<CSnake> s;
    double area;  // fraction of the image inside
  };
  Case cases[6];
  cases[0] = {std::make_unique<CRectangularSnake>(Fresh<CRectangularSnake>(limits)), 0.25};
  cases[1] = {std::make_unique<CEllipticSnake>(Fresh<CEllipticSnake>(limits)), M_PI / 16};
  cases[2] = {std::make_unique<CCircularSnake>(Fresh<CCircularSnake>(limits)), M_PI / 16};
  cases[3] = {std::make_unique<CObliqueBarSnake>(Fresh<CObliqueBarSnake>(limits)), 0.2};
  // A ring sector covers half its opening angle times (R² - r²); the bracket is 0.125 here, for an
  // area of about 0.049.
  cases[4] = {std::make_unique<CFrequencyPortionSnake>(sector), M_PI / 8 * (0.375 * 0.375 - 0.125 * 0.125)};
  auto band = std::make_unique<CObliqueBandSnake>(Fresh<CObliqueBandSnake>(limits));
  band->SetVerticalBand(0.2, 0.5);
  cases[5] = {std::move(band), 0.3};
  for (const Case& c : cases) {
    CMask mask(64, 64);
    mask.Fill(MASK_NOT_MEASURED);
    RECT rc{0, 0, 0, 0};
    mask.SetFromSnake(c.s.get(), rc, MASK_MEASURED, MASK_NOT_MEASURED);
    // Outline pixels have their own value but belong to the shape, so they must be added to the
    // measured ones.
    const double inside = double(mask.CountValue(MASK_MEASURED) + mask.CountValue(MASK_OUTLINE)) / (64 * 64);
    // The tolerance allows for the coarse 64 x 64 grid: a quarter of the area, plus a fixed 0.01
    // that matters for small shapes. The rectangle may be off by 0.0725, the sector by about
    // 0.022.
    EXPECT_NEAR(c.area, inside, 0.25 * c.area + 0.01) << c.s->GetRuntimeClass()->m_lpszClassName;
  }
}
