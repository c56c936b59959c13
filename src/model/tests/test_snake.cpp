// The selection shape base: points, coordinate conversions, copies and the archive form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "Snake.h"
#include "objects_fixture.h"

using namespace objects_test;

namespace {

const RECT kLimits{0, 0, 10000, 10000};

CSnake Polygon(std::initializer_list<CRealPoint> points) {
  CSnake s(&kLimits, 1, 0, 1, 1, CRealPoint(0, 0));
  for (const CRealPoint& p : points) s.AddPoint(p);
  return s;
}

// A stored shape of schema s with n points (x = i / 100, y = 0.5), followed by a sentinel.
Bytes StoredSnake(unsigned s, int n) {
  B b;
  b.newClass("CSnake", s).i32(n);
  for (int i = 0; i < n; ++i) b.f64(i / 100.0).f64(0.5);
  b.i32(0).i32(0).i32(1000).i32(1000).i32(n).i32(1).i32(1).f64(0).f64(0).i32(0).i32(1);
  if (s >= 2) b.i32(1);
  if (s >= 3) b.zeros(64);
  return b.u32(0xD00DFEED).v;
}

}  // namespace

TEST(Snake, PointsGrowByTenAndSkipARepeatedDevicePosition) {
  CSnake s(&kLimits, 1, 0, 1, 1, CRealPoint(0, 0));
  for (int i = 0; i < 10; ++i) s.AddPoint(CRealPoint(i / 20.0, 0.25));
  EXPECT_EQ(10, s.m_nCapacity);
  s.AddPoint(CRealPoint(0.9, 0.9));
  EXPECT_EQ(20, s.m_nCapacity);
  EXPECT_EQ(11, s.GetPointCount());
  EXPECT_EQ(11, s.m_nSelectedPoint);

  s.m_nSelectedPoint = 3;
  s.AddPoint(CRealPoint(0.90001, 0.90001));  // the same pixel as the last point
  EXPECT_EQ(11, s.GetPointCount());
  EXPECT_EQ(3, s.m_nSelectedPoint);
  EXPECT_EQ(CRealPoint(0.9, 0.9), s.GetRealPoint(11));
  EXPECT_EQ(CRealPoint(0, 0), s.GetRealPoint(12));
  EXPECT_EQ(CRealPoint(0, 0), s.GetRealPoint(0));

  // Bounds: the device points inflated by 4 px.
  EXPECT_EQ(-4, s.GetBounds().left);
  EXPECT_EQ(9004, s.GetBounds().right);
  s.ClearPoints();
  EXPECT_EQ(0, s.GetPointCount());
  EXPECT_EQ(0, s.m_nCapacity);
}

TEST(Snake, DeviceAndRealCoordinates) {
  const RECT limits{0, 0, 200, 100};
  CSnake s(&limits, 1, 0, 2, 2, CRealPoint(0.5, 0.5));
  const CPoint p = s.RealToDevice(CRealPoint(0.75, 0.75));
  EXPECT_EQ(100, p.x);
  EXPECT_EQ(50, p.y);
  EXPECT_EQ(CRealPoint(0.75, 0.75), s.DeviceToReal(p));
  s.m_bInnerMargin = 1;  // (3, 3, 197, 97)
  const CRealPoint r = s.DeviceToReal(CPoint(3, 3));
  EXPECT_DOUBLE_EQ(0.5, r.x);
  EXPECT_DOUBLE_EQ(0.5, r.y);

  CSnake full(&kLimits, 1, 0, 1, 1, CRealPoint(0, 0));
  EXPECT_TRUE(full.IsInWindow(CRealPoint(0.3, -0.000001)));
  EXPECT_TRUE(full.IsInWindow(CRealPoint(0.3, 1.000001)));
  EXPECT_FALSE(full.IsInWindow(CRealPoint(0.3, -0.00001)));
  EXPECT_TRUE(s.IsInWindow(CRealPoint(0.6, 1.000001)));  // whatever the window
  EXPECT_FALSE(s.IsInWindow(CRealPoint(0.4, 0.6)));
}

TEST(Snake, CopiesCloneAndDefiningPoints) {
  CSnake s = Polygon({{0.1, 0.1}, {0.5, 0.2}, {0.3, 0.8}});
  s.m_bClosed = 1;
  s.m_nGrabbedPoint = 2;
  std::unique_ptr<CSnake> c(s.Clone());
  EXPECT_EQ(RUNTIME_CLASS(CSnake), c->GetRuntimeClass());
  EXPECT_EQ(3, c->GetPointCount());
  EXPECT_EQ(0, c->m_nGrabbedPoint);
  EXPECT_EQ(1, c->IsClosed());
  EXPECT_NE(s.GetRealPointBuffer(), c->GetRealPointBuffer());

  CRealPointArray points;
  c->GetRealPoints(points);
  ASSERT_EQ(3, points.GetSize());
  EXPECT_EQ(CRealPoint(0.5, 0.2), points[1]);
  CRealPoint buffer[3];
  c->CopyRealPoints(buffer);
  EXPECT_EQ(CRealPoint(0.3, 0.8), buffer[2]);

  CSnake other = Polygon({{0.9, 0.9}});
  other.CopyFrom(s);
  EXPECT_EQ(3, other.GetPointCount());
  EXPECT_EQ(CRealPoint(0.1, 0.1), other.GetRealPoint(1));

  // Setting the defining points needs the right count; the real points must lie in the window.
  points[0] = CRealPoint(0.2, 0.2);
  EXPECT_EQ(3, other.SetDefiningPointsFromArray(points));
  EXPECT_EQ(CRealPoint(0.2, 0.2), other.GetRealPoint(1));
  points.SetSize(2);
  points[0] = CRealPoint(0.7, 0.7);
  other.SetDefiningPointsFromArray(points);
  EXPECT_EQ(CRealPoint(0.2, 0.2), other.GetRealPoint(1));
  const CRealPoint outside[3] = {{0.1, 0.1}, {1.5, 0.1}, {0.2, 0.2}};
  EXPECT_FALSE(other.SetRealPoints(outside));
  EXPECT_EQ(CRealPoint(0.2, 0.2), other.GetRealPoint(1));

  other.ScalePoints(4.0, 0.5);
  EXPECT_EQ(CRealPoint(0.8, 0.1), other.GetRealPoint(1));
  EXPECT_EQ(CRealPoint(1.0, 0.4), other.GetRealPoint(3));
}

TEST(Snake, ArchiveLayoutAndCapacityAfterLoading) {
  CSnake s = Polygon({{0.25, 0.5}, {0.75, 0.5}});
  const Bytes expected = B()
                             .newClass("CSnake", 3)
                             .i32(2)
                             .f64(0.25).f64(0.5).f64(0.75).f64(0.5)
                             .i32(0).i32(0).i32(10000).i32(10000)
                             .i32(2).i32(1).i32(1)
                             .f64(0).f64(0)
                             .i32(0).i32(1).i32(0)
                             .zeros(64)
                             .v;
  EXPECT_EQ(expected, StoreObject(&s));

  struct Case {
    unsigned nSchema;
    int nPoints, nCapacity, bClosed;
  } cases[] = {{3, 23, 30, 1}, {3, 20, 20, 1}, {3, 0, 0, 1}, {2, 5, 10, 1}, {1, 5, 10, 0}};
  for (const Case& c : cases) {
    std::unique_ptr<CSnake> p;
    DWORD after = 0;
    Load(StoredSnake(c.nSchema, c.nPoints), [&](CArchive& ar) {
      p.reset(static_cast<CSnake*>(ar.ReadObject(RUNTIME_CLASS(CSnake))));
      ar >> after;
    });
    ASSERT_TRUE(p);
    EXPECT_EQ(0xD00DFEEDu, after) << c.nSchema << "/" << c.nPoints;
    EXPECT_EQ(c.nPoints, p->GetPointCount());
    EXPECT_EQ(c.nCapacity, p->m_nCapacity) << c.nPoints;
    EXPECT_EQ(c.bClosed, p->IsClosed()) << c.nSchema;
    if (c.nPoints > 1) {
      // Device points recomputed from the stored limits.
      EXPECT_EQ(10, p->GetDevicePointBuffer()[1].x);
      EXPECT_EQ(500, p->GetDevicePointBuffer()[1].y);
    }
  }

  Bytes hostile = B().newClass("CSnake", 3).i32(100000000).zeros(40).v;
  EXPECT_EQ(CArchiveException::endOfFile, ArchiveCause([&] { std::unique_ptr<CObject> p(LoadObject<CObject>(hostile)); }));
  hostile = B().newClass("CSnake", 3).i32(-1).zeros(200).v;
  EXPECT_EQ(CArchiveException::badIndex, ArchiveCause([&] { std::unique_ptr<CObject> p(LoadObject<CObject>(hostile)); }));
}

// Geometry that overflowed the device conversion: refused when read, also inside a collection.
TEST(Snake, ArchivedGeometryMustBeAShape) {
  auto stored = [](double x, RECT r, LONG zx, LONG zy, double sx) {
    B b;
    b.newClass("CSnake", 3).i32(1).f64(x).f64(0.5);
    b.i32(r.left).i32(r.top).i32(r.right).i32(r.bottom).i32(1).i32(zx).i32(zy).f64(sx).f64(0).i32(0).i32(1).i32(1);
    return b.zeros(64).v;
  };
  const RECT ok{0, 0, 1000, 1000};
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"limits spanning the whole int range", stored(0.5, {INT32_MIN, 0, INT32_MAX, 1000}, 1, 1, 0)},
      {"zoom overflowing the device width", stored(0.5, {0, 0, 100000, 1000}, INT32_MAX, 1, 0)},
      {"infinite point", stored(HUGE_VAL, ok, 1, 1, 0)},
      {"NaN window start", stored(0.5, ok, 1, 1, NAN)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CArchiveException::badIndex, LoadCause(c.bytes)) << c.what;
    const Bytes list = B().newClass("CObList", 0).u16(1).bytes(c.bytes).v;
    EXPECT_EQ(CArchiveException::badIndex, LoadCause(list)) << c.what << " in a collection";
  }

  // Divisions below 1 show the whole extent.
  for (LONG zoom : {0, -4, INT32_MIN}) {
    std::unique_ptr<CSnake> z(LoadObject<CSnake>(stored(0.5, ok, zoom, zoom, 0)));
    ASSERT_TRUE(z) << zoom;
    EXPECT_EQ(1, z->m_nZoomX);
    EXPECT_EQ(1, z->m_nZoomY);
    EXPECT_EQ(500, z->GetDevicePointBuffer()[0].x);
  }

  // A far point still converts without overflow: the device position saturates.
  std::unique_ptr<CSnake> p(LoadObject<CSnake>(stored(1e12, ok, 1, 1, 0)));
  ASSERT_TRUE(p);
  EXPECT_GT(p->GetDevicePointBuffer()[0].x, 1000);
  EXPECT_LT(p->GetBounds().left, p->GetBounds().right);
}

TEST(Snake, MovesStopOnePixelInsideTheLimits) {
  const RECT limits{0, 0, 200, 100};
  // Points (10, 50) and (60, 20), bounds (6, 16, 64, 54).
  struct Case {
    CPoint delta;
    CPoint first, second;
  } cases[] = {
      {{-50, 0}, {1, 50}, {51, 20}},        // held: the leftmost point stops 1 px inside
      {{-5, 0}, {5, 50}, {55, 20}},         // free
      {{0, -40}, {10, 31}, {60, 1}},        // held on the top
      {{500, 500}, {149, 99}, {199, 69}},   // held on the right and the bottom
  };
  for (const Case& c : cases) {
    CSnake s(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
    s.AddDevicePoint(CPoint(10, 50));
    s.AddDevicePoint(CPoint(60, 20));
    s.MoveBy(c.delta);
    const CPoint* p = s.GetDevicePointBuffer();
    EXPECT_EQ(c.first, CPoint(p[0])) << c.delta.x << "," << c.delta.y;
    EXPECT_EQ(c.second, CPoint(p[1])) << c.delta.x << "," << c.delta.y;
    // The real points follow the device points.
    EXPECT_EQ(s.DeviceToReal(p[0]), s.GetRealPoint(1));
  }

  // An anchored drag moves by the mouse's way since the last position; without an anchor nothing.
  CSnake s(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  s.AddDevicePoint(CPoint(50, 50));
  s.AddDevicePoint(CPoint(60, 60));
  EXPECT_EQ(0, s.DragTo(CPoint(70, 70)));
  EXPECT_EQ(50, s.GetDevicePointBuffer()[0].x);
  s.m_bAnchoredDrag = 1;
  s.m_ptDragAnchor = CPoint(100, 50);
  EXPECT_NE(0, s.DragTo(CPoint(110, 45)));
  EXPECT_EQ(CPoint(60, 45), CPoint(s.GetDevicePointBuffer()[0]));
  EXPECT_NE(0, s.DragTo(CPoint(111, 45)));
  EXPECT_EQ(61, s.GetDevicePointBuffer()[0].x);
}

TEST(Snake, RemovingAndEditingTheSelectedPoint) {
  const RECT limits{0, 0, 100, 100};
  CSnake s(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  // A B C B' E, B' on B's pixel: removing C leaves A B E.
  for (CPoint p : {CPoint(10, 10), CPoint(20, 20), CPoint(30, 10), CPoint(20, 20), CPoint(40, 40)}) s.AddDevicePoint(p);
  ASSERT_EQ(5, s.GetPointCount());
  s.m_nSelectedPoint = 3;
  EXPECT_TRUE(s.RemoveSelectedPoint());
  ASSERT_EQ(3, s.GetPointCount());
  EXPECT_EQ(CPoint(40, 40), CPoint(s.GetDevicePointBuffer()[2]));
  EXPECT_EQ(3, s.m_nSelectedPoint);

  // Indexes outside 1..count (a loaded shape keeps -1) are refused, nothing changes.
  for (int nSelected : {-1, 0, 4}) {
    s.m_nSelectedPoint = nSelected;
    EXPECT_FALSE(s.RemoveSelectedPoint()) << nSelected;
    EXPECT_FALSE(s.SetSelectedPointX(0.5)) << nSelected;
    EXPECT_FALSE(s.SetSelectedPointY(0.5)) << nSelected;
    EXPECT_FALSE(s.SetSelectedPoint(CRealPoint(0.5, 0.5))) << nSelected;
    EXPECT_EQ(3, s.GetPointCount());
  }
  s.m_nSelectedPoint = 2;
  EXPECT_TRUE(s.SetSelectedPointX(0.5));
  EXPECT_EQ(CRealPoint(0.5, 0.2), s.GetRealPoint(2));
  EXPECT_EQ(50, s.GetDevicePointBuffer()[1].x);
  EXPECT_FALSE(s.SetSelectedPointY(1.5));

  // Reversing keeps the selection on the same point.
  s.ReversePoints();
  EXPECT_EQ(2, s.m_nSelectedPoint);
  EXPECT_EQ(CRealPoint(0.4, 0.4), s.GetRealPoint(1));

  CSnake one(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  one.AddPoint(CRealPoint(0.5, 0.5));
  EXPECT_TRUE(one.RemoveSelectedPoint());
  EXPECT_EQ(0, one.GetPointCount());
  EXPECT_EQ(0, one.m_nCapacity);
  EXPECT_FALSE(one.RemoveSelectedPoint());
}

TEST(Snake, HandlesBodyAndInside) {
  const RECT limits{0, 0, 100, 100};
  CSnake s(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  // A square with a horizontal and a vertical edge on each side.
  for (CPoint p : {CPoint(20, 20), CPoint(60, 20), CPoint(60, 60), CPoint(20, 60)}) s.AddDevicePoint(p);
  s.m_bClosed = 1;
  struct Case {
    CPoint pt;
    UINT flags;
    int grabbed;
    BOOL body, inside;
  } cases[] = {
      {{64, 64}, 0, 3, FALSE, FALSE},           // squares hold x - 5 .. x + 4
      {{65, 60}, 0, 0, FALSE, FALSE},           // the right edge of the square is left out
      {{55, 15}, 0, 2, FALSE, FALSE},
      {{40, 40}, 0, 0, FALSE, FALSE},           // a free polygon moves only with Ctrl
      {{40, 40}, SNAKE_MK_CONTROL, 0, TRUE, TRUE},
      {{40, 20}, SNAKE_MK_CONTROL, 0, TRUE, TRUE},  // on an edge
      {{63, 40}, SNAKE_MK_CONTROL, 0, TRUE, FALSE}, // in the bounds, outside the outline
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.grabbed != 0, s.HitTestHandle(c.pt)) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(c.grabbed, s.m_nGrabbedPoint) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(c.body, s.HitTestBody(c.flags, c.pt)) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(c.inside, s.HitTestInside(c.flags, c.pt)) << c.pt.x << "," << c.pt.y;
  }
  // A line across the square crosses it between parameters 0.25 and 0.75.
  const TSegmentIntersectionWithSnake r = s.IntersectLine(CRealPoint(0, 0.4), CRealPoint(0.8, 0.4));
  EXPECT_TRUE(r.bIntersects);
  EXPECT_NEAR(0.25, r.dStart, 1e-12);
  EXPECT_NEAR(0.75, r.dEnd, 1e-12);
  EXPECT_FALSE(s.IntersectLine(CRealPoint(0, 0.9), CRealPoint(1, 0.9)).bIntersects);
}

TEST(Snake, WindowAndLimits) {
  // Empty limits give the window start, not a division by zero.
  const RECT empty{50, 50, 50, 50};
  CSnake s(&empty, 1, 0, 2, 2, CRealPoint(0.25, 0.5));
  EXPECT_EQ(CRealPoint(0.25, 0.5), s.DeviceToReal(CPoint(80, 10)));
  s.AddDevicePoint(CPoint(80, 10));
  EXPECT_EQ(CRealPoint(0.25, 0.5), s.GetRealPoint(1));

  const RECT limits{0, 0, 100, 100};
  CSnake z(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  z.AddPoint(CRealPoint(0.5, 0.5));
  struct Case {
    CRealPoint start;
    int zx, zy;
    bool taken;
  } cases[] = {{{0.5, 0.5}, 2, 2, true}, {{0.6, 0}, 2, 1, false}, {{0, 0}, 0, 1, false}, {{-0.1, 0}, 1, 1, false}};
  for (const Case& c : cases) {
    CSnake t(z);
    t.SetZoomWindow(c.start, c.zx, c.zy);
    EXPECT_EQ(c.taken ? c.zx : 1, t.m_nZoomX);
    // The outline keeps its place on the screen; the real point follows the window.
    EXPECT_EQ(50, t.GetDevicePointBuffer()[0].x);
    EXPECT_EQ(c.taken ? 0.75 : 0.5, t.GetRealPoint(1).x);
  }
}
