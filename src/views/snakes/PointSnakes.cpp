#include "PointSnakes.h"

#include <cmath>

#include "Archive.h"

IMPLEMENT_SERIAL(COnePointSnake, CSnake, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CThreePointsSnake, CSnake, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CObliqueSnake, CSnake, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CHorizontalSnake, CObliqueSnake, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CVerticalSnake, CObliqueSnake, VERSIONABLE_SCHEMA | 2)

namespace {

// Distance in pixels from p to the infinite line through a and b (to a when they coincide).
double DistanceToLine(CPoint p, CPoint a, CPoint b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double len = std::hypot(dx, dy);
  if (len == 0) return std::hypot(double(p.x) - a.x, double(p.y) - a.y);
  return std::fabs(dx * (double(p.y) - a.y) - dy * (double(p.x) - a.x)) / len;
}

}  // namespace

#define SNAKE_CONSTRUCTORS(Class, Base, Kind)                                                                  \
  Class::Class() { m_nKind = Kind; }                                                                           \
  Class::Class(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY, CRealPoint ptStart) \
      : Base(pLimits, bMarkHandles, bInnerMargin, nZoomX, nZoomY, ptStart) {                                   \
    m_nKind = Kind;                                                                                            \
  }                                                                                                            \
  void Class::Serialize(CArchive& ar) {                                                                        \
    const UINT nSchema = SerializeArchiveBase(ar, RUNTIME_CLASS(Base));                                        \
    Base::Serialize(ar);                                                                                       \
    SerializeReserved(ar, nSchema, FALSE);                                                                     \
  }

SNAKE_CONSTRUCTORS(COnePointSnake, CSnake, SNAKE_ONE_POINT)
SNAKE_CONSTRUCTORS(CThreePointsSnake, CSnake, SNAKE_THREE_POINTS)
SNAKE_CONSTRUCTORS(CObliqueSnake, CSnake, SNAKE_OBLIQUE_SEGMENT)
SNAKE_CONSTRUCTORS(CHorizontalSnake, CObliqueSnake, SNAKE_HORIZONTAL_SEGMENT)
SNAKE_CONSTRUCTORS(CVerticalSnake, CObliqueSnake, SNAKE_VERTICAL_SEGMENT)

// ---- one point, three points -------------------------------------------------------------------------

void COnePointSnake::SetDefaultPoints() {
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
  if (!HasFixedPoints() || !PtInRect(&m_rcBounds, pt)) return FALSE;
  const CPoint* p = m_pDevicePoints.get();
  return DistanceToLine(pt, p[0], p[1]) <= 4 || DistanceToLine(pt, p[1], p[2]) <= 4 ||
         (m_bClosed && DistanceToLine(pt, p[2], p[0]) <= 4);
}

// ---- segments ---------------------------------------------------------------------------------------

void CObliqueSnake::SetWindowPoints(double x0, double y0, double x1, double y1) {
  const CRealPoint p[2] = {{m_ptStart.x + x0 / m_nZoomX, m_ptStart.y + y0 / m_nZoomY},
                           {m_ptStart.x + x1 / m_nZoomX, m_ptStart.y + y1 / m_nZoomY}};
  SetFixedPoints(p, 2);
}

void CObliqueSnake::SetDefaultPoints() { SetWindowPoints(0.25, 0.75, 0.75, 0.25); }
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

void CHorizontalSnake::MovePoint(int nPoint, CPoint pt) {
  if (nPoint < 1 || nPoint > m_nCount) return;
  CPoint& p = m_pDevicePoints[static_cast<size_t>(nPoint - 1)];
  if (p.x == pt.x) return;
  p.x = pt.x;
  m_pRealPoints[static_cast<size_t>(nPoint - 1)].x = DeviceToReal(pt).x;
  UpdateBounds();
}

void CVerticalSnake::MovePoint(int nPoint, CPoint pt) {
  if (nPoint < 1 || nPoint > m_nCount) return;
  CPoint& p = m_pDevicePoints[static_cast<size_t>(nPoint - 1)];
  if (p.y == pt.y) return;
  p.y = pt.y;
  m_pRealPoints[static_cast<size_t>(nPoint - 1)].y = DeviceToReal(pt).y;
  UpdateBounds();
}

BOOL CHorizontalSnake::SetSelectedPointY(double y) {
  const CRealPoint test(m_ptStart.x, y);
  if (!IsInWindow(test)) return FALSE;
  const LONG dy = RealToDevice(test).y;
  for (int i = 0; i < m_nCount; ++i) {
    m_pRealPoints[static_cast<size_t>(i)].y = y;
    m_pDevicePoints[static_cast<size_t>(i)].y = dy;
  }
  UpdateBounds();
  return TRUE;
}

BOOL CVerticalSnake::SetSelectedPointX(double x) {
  const CRealPoint test(x, m_ptStart.y);
  if (!IsInWindow(test)) return FALSE;
  const LONG dx = RealToDevice(test).x;
  for (int i = 0; i < m_nCount; ++i) {
    m_pRealPoints[static_cast<size_t>(i)].x = x;
    m_pDevicePoints[static_cast<size_t>(i)].x = dx;
  }
  UpdateBounds();
  return TRUE;
}
