/*
 * Gives shapes of one, two and three points their starting places, tests the mouse against the
 * lines through them, and holds horizontal and vertical segments to their direction. Starting
 * places are fractions of the visible window, turned into real coordinates by dividing by the zoom
 * and adding m_ptStart. The two constrained segments share the helpers of CObliqueSnake, where bX
 * chooses the coordinate; these write the real and device points side by side and then refresh the
 * bounds.
 */
#include "PointSnakes.h"

#include <cmath>

#include "Archive.h"
#include "SnakeSerial.h"

IMPLEMENT_SERIAL(COnePointSnake, CSnake, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CThreePointsSnake, CSnake, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CObliqueSnake, CSnake, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CHorizontalSnake, CObliqueSnake, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CVerticalSnake, CObliqueSnake, VERSIONABLE_SCHEMA | 2)

namespace {

// Distance in pixels from p to the infinite line through a and b (to a when they coincide).
double DistanceToLine(CPoint p, CPoint a, CPoint b) {
  // Converted to double before subtracting, so that distant points cannot overflow LONG here or in
  // the products below.
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double len = std::hypot(dx, dy);
  if (len == 0) return std::hypot(double(p.x) - a.x, double(p.y) - a.y);
  // The cross product divided by the base length: for a (0, 0), b (10, 0) and p (5, 3) it is 30 /
  // 10 = 3.
  return std::fabs(dx * (double(p.y) - a.y) - dy * (double(p.x) - a.x)) / len;
}

}  // namespace

SNAKE_CLASS_WITHOUT_FIELDS(COnePointSnake, CSnake, SNAKE_ONE_POINT, FALSE)
SNAKE_CLASS_WITHOUT_FIELDS(CThreePointsSnake, CSnake, SNAKE_THREE_POINTS, FALSE)
SNAKE_CLASS_WITHOUT_FIELDS(CObliqueSnake, CSnake, SNAKE_OBLIQUE_SEGMENT, FALSE)
SNAKE_CLASS_WITHOUT_FIELDS(CHorizontalSnake, CObliqueSnake, SNAKE_HORIZONTAL_SEGMENT, FALSE)
SNAKE_CLASS_WITHOUT_FIELDS(CVerticalSnake, CObliqueSnake, SNAKE_VERTICAL_SEGMENT, FALSE)

// ---- one point, three points -------------------------------------------------------------------------

void COnePointSnake::SetDefaultPoints() {
  // The middle of the window: with zoom 2 and a start of 0.5, the point lands at 0.75.
  const CRealPoint p(m_ptStart.x + 0.5 / m_nZoomX, m_ptStart.y + 0.5 / m_nZoomY);
  SetFixedPoints(&p, 1);
}

void CThreePointsSnake::SetDefaultPoints() {
  const CRealPoint p[3] = {{m_ptStart.x + 0.75 / m_nZoomX, m_ptStart.y + 0.25 / m_nZoomY},
                           {m_ptStart.x + 0.25 / m_nZoomX, m_ptStart.y + 0.5 / m_nZoomY},
                           {m_ptStart.x + 0.75 / m_nZoomX, m_ptStart.y + 0.75 / m_nZoomY}};
  SetFixedPoints(p, 3);
}

BOOL CThreePointsSnake::HitTestBody(UINT, CPoint pt) {
  // DistanceToLine measures to endless lines, so the bounds test is what keeps clicks far along
  // their extensions from counting.
  if (!HasFixedPoints() || !PtInRect(&m_rcBounds, pt)) return FALSE;
  const CPoint* p = m_pDevicePoints.get();
  return DistanceToLine(pt, p[0], p[1]) <= 4 || DistanceToLine(pt, p[1], p[2]) <= 4 ||
         (m_bClosed && DistanceToLine(pt, p[2], p[0]) <= 4);
}

// ---- segments ---------------------------------------------------------------------------------------

void CObliqueSnake::SetWindowPoints(double x0, double y0, double x1, double y1) {
  // The window spans 1 / zoom in each direction: with zoom 4 and a start of 0.5, the fraction 0.25
  // becomes 0.5625.
  const CRealPoint p[2] = {{m_ptStart.x + x0 / m_nZoomX, m_ptStart.y + y0 / m_nZoomY},
                           {m_ptStart.x + x1 / m_nZoomX, m_ptStart.y + y1 / m_nZoomY}};
  SetFixedPoints(p, 2);
}

void CObliqueSnake::SetDefaultPoints() { SetWindowPoints(0.25, 0.75, 0.75, 0.25); }
// Spans the window's full width at a quarter of its height; the vertical variant does the same
// with x and y exchanged.
void CHorizontalSnake::SetDefaultPoints() { SetWindowPoints(0, 0.25, 1, 0.25); }
void CVerticalSnake::SetDefaultPoints() { SetWindowPoints(0.25, 0, 0.25, 1); }

BOOL CObliqueSnake::HitTestBody(UINT, CPoint pt) {
  if (!HasFixedPoints() || !PtInRect(&m_rcBounds, pt)) return FALSE;
  return DistanceToLine(pt, m_pDevicePoints[0], m_pDevicePoints[1]) <= 4;
}

BOOL CHorizontalSnake::HitTestBody(UINT, CPoint pt) { return PtInRect(&m_rcBounds, pt); }
BOOL CVerticalSnake::HitTestBody(UINT, CPoint pt) { return PtInRect(&m_rcBounds, pt); }

UINT CObliqueSnake::GetCursor(int nHandle) const {
  return nHandle == 1 ? SNAKE_CURSOR_SEGMENT_START : SNAKE_CURSOR_SEGMENT_END;
}

// The other coordinate is left alone, which is what keeps a horizontal or vertical segment
// straight while one end is dragged.
void CObliqueSnake::MoveCoordinate(int nPoint, CPoint pt, bool bX) {
  if (nPoint < 1 || nPoint > m_nCount) return;
  CPoint& p = m_pDevicePoints[static_cast<size_t>(nPoint - 1)];
  // With no pixel change, the stored real value stays as it is instead of being replaced by one
  // derived from a whole pixel.
  if ((bX ? p.x : p.y) == (bX ? pt.x : pt.y)) return;
  const CRealPoint r = DeviceToReal(pt);
  CRealPoint& q = m_pRealPoints[static_cast<size_t>(nPoint - 1)];
  if (bX) p.x = pt.x, q.x = r.x;
  else p.y = pt.y, q.y = r.y;
  UpdateBounds();
}

BOOL CObliqueSnake::SetLineCoordinate(double v, bool bX) {
  // The free coordinate is taken from the window's start, so the test turns on v. A refusal comes
  // before any write and leaves the line as it was.
  const CRealPoint test = bX ? CRealPoint(v, m_ptStart.y) : CRealPoint(m_ptStart.x, v);
  if (!IsInWindow(test)) return FALSE;
  const CPoint d = RealToDevice(test);
  for (int i = 0; i < m_nCount; ++i) {
    CRealPoint& r = m_pRealPoints[static_cast<size_t>(i)];
    CPoint& p = m_pDevicePoints[static_cast<size_t>(i)];
    // The real points take v itself, not a value converted back from pixels, so a typed number is
    // kept exactly.
    if (bX) r.x = v, p.x = d.x;
    else r.y = v, p.y = d.y;
  }
  UpdateBounds();
  return TRUE;
}

void CHorizontalSnake::MovePoint(int nPoint, CPoint pt) { MoveCoordinate(nPoint, pt, true); }
void CVerticalSnake::MovePoint(int nPoint, CPoint pt) { MoveCoordinate(nPoint, pt, false); }
BOOL CHorizontalSnake::SetSelectedPointY(double y) { return SetLineCoordinate(y, false); }
BOOL CVerticalSnake::SetSelectedPointX(double x) { return SetLineCoordinate(x, true); }
