/*
 * Lets a user shape, move, hit-test and draw an axis-parallel ellipse, and a circle whose two
 * radii are tied by a ratio. The centre is not stored as a point: it is read as the top's x and
 * the right end's y, so changing a radius edits one coordinate and leaves the centre alone. The
 * points exist in real and in device coordinates; drags change the device pair and convert back,
 * while SetRadii and MoveCentreTo start from the real pair. The bounds come from the device pair,
 * so that must be current before UpdateBounds runs. The circle's drags derive one radius from the
 * other through m_dAspect.
 */
#include "EllipticSnake.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "Mask.h"
#include "SnakeDeviceScale.h"
#include "SnakeDrawing.h"
#include "SnakeSerial.h"
#include "Utilities.h"

IMPLEMENT_SERIAL(CEllipticSnake, CRectangularSnake, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CCircularSnake, CEllipticSnake, VERSIONABLE_SCHEMA | 2)

using snakes::CSelectedPen;

namespace {
// A ratio of radii that drags can divide by: 0, infinite or undefined ratios become 1.
double UsableAspect(double d) { return std::isfinite(d) && d > 0 ? d : 1.0; }
}  // namespace

// ---- ellipse ----------------------------------------------------------------------------------------

SNAKE_CLASS_WITHOUT_FIELDS(CEllipticSnake, CRectangularSnake, SNAKE_ELLIPSE, FALSE)

void CEllipticSnake::TakePoints(const CRealPoint& top, const CRealPoint& right) {
  const CRealPoint p[2] = {top, right};
  SetFixedPoints(p, 2);
}

// Any other count is ignored and leaves the present points as they are. The middle one of three,
// the centre, is dropped because the other two already determine it.
void CEllipticSnake::AddPoints(const CRealPoint* pPoints, int n) {
  if (!pPoints) return;
  if (n == 2) TakePoints(pPoints[0], pPoints[1]);
  else if (n == 3) TakePoints(pPoints[0], pPoints[2]);
}

void CEllipticSnake::CopyDefiningPoints(CRealPoint* pBuffer) const {
  if (!pBuffer || !HasFixedPoints()) return;
  pBuffer[0] = Real(TOP);
  pBuffer[1] = CRealPoint(Real(TOP).x, Real(RIGHT).y);
  pBuffer[2] = Real(RIGHT);
}

// The centre at index 1 is not read back. Only the real points are written here, so device points
// and bounds keep their old values until they are updated.
void CEllipticSnake::SetDefiningPoints(const CRealPoint* pPoints) {
  if (!pPoints || !HasFixedPoints()) return;
  Real(TOP) = pPoints[0];
  Real(RIGHT) = pPoints[2];
}

// The centre lands in the middle of the visible window and both radii are a quarter of it. At zoom
// 2 the X radius is therefore 0.125 in real units.
void CEllipticSnake::SetDefaultPoints() {
  TakePoints(CRealPoint(m_ptStart.x + 0.5 / m_nZoomX, m_ptStart.y + 0.25 / m_nZoomY),
             CRealPoint(m_ptStart.x + 0.75 / m_nZoomX, m_ptStart.y + 0.5 / m_nZoomY));
}

// Mirrors each point through the centre to get the missing sides: top (50, 20) and right end (90,
// 45) give left 10, top 20, right 90, bottom 70. The points are read unchecked, so callers test
// HasFixedPoints first.
RECT CEllipticSnake::BoxOfPoints() const {
  const CPoint& t = Dev(TOP);
  const CPoint& r = Dev(RIGHT);
  return RECT{2 * t.x - r.x, t.y, r.x, 2 * r.y - t.y};
}

BOOL CEllipticSnake::UpdateBounds() {
  if (!HasFixedPoints()) return FALSE;
  RECT r = BoxOfPoints();
  InflateRect(&r, 4, 4);
  if (EqualRect(&r, &m_rcBounds)) return FALSE;
  m_rcBounds = r;
  return TRUE;
}

// Both points must pass the window test before either is stored, so a refusal leaves the ellipse
// as it was.
BOOL CEllipticSnake::SetRealPoints(const CRealPoint* pPoints) {
  if (!pPoints || !IsInWindow(pPoints[0]) || !IsInWindow(pPoints[1])) return FALSE;
  TakePoints(pPoints[0], pPoints[1]);
  return TRUE;
}

UINT CEllipticSnake::GetCursor(int nHandle) const {
  return nHandle == 2 ? SNAKE_CURSOR_SIZEWE : SNAKE_CURSOR_SIZENS;
}

// Handles count from 1. Each moves along its own axis, and just that real coordinate is converted
// back, so the centre picks up no pixel rounding.
void CEllipticSnake::MovePoint(int nPoint, CPoint pt) {
  if (!HasFixedPoints()) return;
  const RECT& L = m_rcLimits;
  CPoint& top = Dev(TOP);
  CPoint& right = Dev(RIGHT);
  if (nPoint == 1) {
    // The top never passes the centre, and the mirrored bottom stops on the limits' bottom.
    LONG y = std::max(std::min(pt.y, right.y), L.top);
    // With the centre at y 60, limits 0 to 100 and the mouse at 10, the bottom would be at 110, so
    // y becomes 20 and the bottom 100. The outer min gives a zero radius, not a negative one, when
    // the centre itself lies below the limits.
    if (2 * right.y - y > L.bottom) y = std::min(2 * right.y - L.bottom, right.y);
    top.y = y;
    Real(TOP).y = DeviceToReal(top).y;
  } else if (nPoint == 2) {
    LONG x = std::min(std::max(pt.x, top.x), L.right);
    if (2 * top.x - x < L.left) x = std::max(2 * top.x - L.left, top.x);
    right.x = x;
    Real(RIGHT).x = DeviceToReal(right).x;
  }
  UpdateBounds();
}

BOOL CEllipticSnake::HasMarkOutside(const CMask* pMask, const CMask* pShapeMask, BYTE mark) {
  return pMask && HasMarkOutsideInLimits(pMask, pShapeMask, mark);
}

TSegmentIntersectionWithSnake CEllipticSnake::IntersectLine(CRealPoint a, CRealPoint b) {
  if (!HasFixedPoints()) return TSegmentIntersectionWithSnake();
  const CRealPoint c(Real(TOP).x, Real(RIGHT).y);
  CRealPoint p[2];
  const int n = snake_geometry::IntersectLineWithEllipse(c, Real(RIGHT).x - Real(TOP).x, Real(RIGHT).y - Real(TOP).y,
                                                         a, b, p[0], p[1]);
  if (n != 2) return TSegmentIntersectionWithSnake();
  return snake_geometry::CrossingFromPoints(a, b, p, 2);
}

// The centre stays put because neither the top's x nor the right end's y is written. Device points
// are updated first, since UpdateBounds reads them.
void CEllipticSnake::SetRadii(double rx, double ry) {
  if (!HasFixedPoints()) return;
  Real(TOP).y = Real(RIGHT).y - ry;
  Real(RIGHT).x = Real(TOP).x + rx;
  UpdateDevicePoints();
  UpdateBounds();
}

void CEllipticSnake::SetDeviceRadii(int ry, int rx) {
  if (!HasFixedPoints()) return;
  Dev(TOP).y = Dev(RIGHT).y - ry;
  Dev(RIGHT).x = Dev(TOP).x + rx;
  UpdateBounds();
  UpdateRealPoints();
}

BOOL CEllipticSnake::MoveCentreTo(CRealPoint c) {
  if (!HasFixedPoints()) return FALSE;
  const double rx = Real(RIGHT).x - Real(TOP).x;
  if (c.x < -rx || c.x > 1 + rx || c.y < -rx || c.y > 1 + rx) return FALSE;
  // Both shifts are taken before either point is overwritten, because the old centre is read from
  // the two points.
  const double dx = c.x - Real(TOP).x, dy = c.y - Real(RIGHT).y;
  Real(TOP) = CRealPoint(c.x, Real(TOP).y + dy);
  Real(RIGHT) = CRealPoint(Real(RIGHT).x + dx, c.y);
  UpdateDevicePoints();
  UpdateBounds();
  return TRUE;
}

void CEllipticSnake::DrawEllipse(CDC* pDC) {
  const RECT box = snakes::ScaleRectToDeviceDpi(pDC, BoxOfPoints());
  // One arc from a point back to itself: the whole outline, nothing filled.
  const int cy = (box.top + box.bottom) / 2;
  snakes::StyledArc(pDC, box, POINT{box.right, cy}, POINT{box.right, cy}, snakes::ScaleYToDeviceDpi(pDC, 1), PS_DOT,
                    snakes::ScaleXToDevice(pDC, m_nPenWidth), PALETTERGB(0, 0, 0));
}

void CEllipticSnake::Draw(CDC* pDC, const RECT&) {
  if (!pDC || !HasFixedPoints()) return;
  if (m_bAnchoredDrag)
    m_ptDragAnchor = CPoint((m_rcBounds.left + m_rcBounds.right) / 2, (m_rcBounds.top + m_rcBounds.bottom) / 2);
  const int nSaved = pDC->SaveDC();
  const RECT rcClip = snakes::ScaleRectToDeviceDpi(pDC, m_rcLimits);
  pDC->IntersectClipRect(&rcClip);
  DrawEllipse(pDC);
  DrawHandles(pDC, RECT{0, 0, 0, 0});
  pDC->RestoreDC(nSaved);
}

// ---- circle -----------------------------------------------------------------------------------------

CCircularSnake::CCircularSnake() : m_dAspect(1.0) {
  m_nKind = SNAKE_CIRCLE;
  m_bFourCorners = 0;
  m_bMarkHandles = 0;
}

CCircularSnake::CCircularSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY,
                               CRealPoint ptStart)
    : CEllipticSnake(pLimits, bMarkHandles, bInnerMargin, nZoomX, nZoomY, ptStart), m_dAspect(1.0) {
  m_nKind = SNAKE_CIRCLE;
  m_bMarkHandles = 0;
  m_nMarkedHandle = 1;
}

// A zero Y radius makes the quotient infinite, or undefined when both radii are 0, and
// UsableAspect turns either into 1. Radii of 0.2 and 0.4 give 0.5.
void CCircularSnake::SetAspectFromPoints() {
  if (!HasFixedPoints()) return;
  m_dAspect = UsableAspect(std::fabs(Real(TOP).x - Real(RIGHT).x) / std::fabs(Real(TOP).y - Real(RIGHT).y));
}

void CCircularSnake::Serialize(CArchive& ar) {
  // The archive base named is the rectangle, though the part that follows is the ellipse's.
  const UINT nSchema = SerializeArchiveBase(ar, RUNTIME_CLASS(CRectangularSnake));
  CEllipticSnake::Serialize(ar);
  SerializeReserved(ar, nSchema, FALSE);
  if (ar.IsLoading()) SetAspectFromPoints();
}

void CCircularSnake::AddPoints(const CRealPoint* pPoints, int n) {
  CEllipticSnake::AddPoints(pPoints, n);
  if (n == 2 || n == 3) SetAspectFromPoints();
}

BOOL CCircularSnake::SetRealPoints(const CRealPoint* pPoints) {
  if (!pPoints) return FALSE;
  TakePoints(pPoints[0], pPoints[2]);
  return TRUE;
}

double CCircularSnake::DeviceAspect() const {
  const RECT& L = m_rcLimits;
  if (L.bottom == L.top || L.right == L.left) return 1.0;
  return double(L.right - L.left) / double(L.bottom - L.top);
}

void CCircularSnake::ApplyRadii(LONG b, LONG c) {
  Dev(TOP).y = Dev(RIGHT).y - b;
  Dev(RIGHT).x = Dev(TOP).x + c;
  Real(TOP).y = DeviceToReal(Dev(TOP)).y;
  Real(RIGHT).x = DeviceToReal(Dev(RIGHT)).x;
  UpdateBounds();
}

void CCircularSnake::MovePoint(int nPoint, CPoint pt) {
  if (!HasFixedPoints()) return;
  const double ratio = DeviceAspect() * UsableAspect(m_dAspect);
  if (nPoint == 1) {
    if (pt.y >= Dev(RIGHT).y || pt.y == Dev(TOP).y) return;
    const LONG b = Dev(RIGHT).y - pt.y;
    ApplyRadii(b, RoundToLong(ratio * b));
  } else if (nPoint == 2) {
    if (pt.x <= Dev(TOP).x || pt.x == Dev(RIGHT).x) return;
    const LONG c = pt.x - Dev(TOP).x;
    ApplyRadii(RoundToLong(c / ratio), c);
  }
}

void CCircularSnake::SetAspect(double dAspect) {
  m_dAspect = UsableAspect(dAspect);
  if (!HasFixedPoints()) return;
  // The Y radius follows the X radius in the new ratio.
  const LONG c = Dev(RIGHT).x - Dev(TOP).x;
  ApplyRadii(RoundToLong(c / (DeviceAspect() * m_dAspect)), c);
}

int CCircularSnake::MoveBy(CPoint delta) {
  if (!HasFixedPoints()) return TRUE;
  OffsetRect(&m_rcBounds, delta.x, delta.y);
  for (int i : {TOP, RIGHT}) Dev(i) = CPoint(Dev(i).x + delta.x, Dev(i).y + delta.y);
  UpdateRealPoints();
  UpdateBounds();
  return TRUE;
}

BOOL CCircularSnake::HitTestBody(UINT, CPoint pt) {
  if (!HasFixedPoints()) return FALSE;
  const LONG dx = std::abs(Dev(TOP).x - pt.x), dy = std::abs(Dev(RIGHT).y - pt.y);
  const LONG rx = Dev(RIGHT).x - Dev(TOP).x, ry = Dev(RIGHT).y - Dev(TOP).y;
  if (dx > rx || dy > ry) return FALSE;
  // Inside along the direction from the centre (straight up or down when dx is 0).
  const double angle = dx == 0 ? M_PI / 2 : std::atan(dy * DeviceAspect() * UsableAspect(m_dAspect) / dx);
  // The angle is the ellipse's parameter, so ry * sin(angle) is the height at which the ray from
  // the centre through the point meets the outline. With both radii 100 and a ratio of 1, offsets
  // 30, 40 give 80 against 40, inside; offsets 80, 80 give about 70 against 80, outside.
  return SaturatedLong(ry * std::sin(angle)) >= dy;
}

TSegmentIntersectionWithSnake CCircularSnake::IntersectLine(CRealPoint a, CRealPoint b) {
  if (!HasFixedPoints()) return TSegmentIntersectionWithSnake();
  const double r = Real(RIGHT).x - Real(TOP).x;
  CRealPoint p[2];
  if (snake_geometry::IntersectLineWithEllipse(CRealPoint(Real(TOP).x, Real(RIGHT).y), r, r, a, b, p[0], p[1]) != 2)
    return TSegmentIntersectionWithSnake();
  return snake_geometry::CrossingFromPoints(a, b, p, 2);
}

void CCircularSnake::Draw(CDC* pDC, const RECT& rcTarget) {
  if (!pDC || !HasFixedPoints()) return;
  CEllipticSnake::Draw(pDC, rcTarget);
  // The ellipse's Draw has already restored the DC and with it the old clip, so the limits are set
  // again for the centre cross.
  const int nSaved = pDC->SaveDC();
  const RECT rcClip = snakes::ScaleRectToDeviceDpi(pDC, m_rcLimits);
  pDC->IntersectClipRect(&rcClip);
  const CPoint c = snakes::ScalePointToDevice(pDC, CPoint(Dev(TOP).x, Dev(RIGHT).y));
  const int h = snakes::ScaleYToDeviceDpi(pDC, 4);
  {
    const int nWidth = snakes::ScaleXToDevice(pDC, 1);
    const POINT across[2] = {{c.x - h, c.y}, {c.x + h + 1, c.y}}, down[2] = {{c.x, c.y - h}, {c.x, c.y + h + 1}};
    snakes::StyledPolyline(pDC, across, 2, PS_DOT, nWidth, PALETTERGB(0, 0, 0));
    snakes::StyledPolyline(pDC, down, 2, PS_DOT, nWidth, PALETTERGB(0, 0, 0));
  }
  pDC->RestoreDC(nSaved);
}
