/*
 * Places, drags, hit-tests, draws and archives two kinds of slanted strip. The bar keeps its shape
 * in its points alone: its width is read back from the gap between P3 and P4, and a drag rewrites
 * the device points, then the real points, then the bounds. The band is governed by its angle and
 * half width. Dragging one of its handles changes the angle, the half width or the centre, after
 * which PlacePoints rebuilds all five points so that they agree. Handle numbers passed in are
 * one-based, while the point arrays are indexed from zero.
 */
#include "ObliqueSnakes.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "Exceptions.h"
#include "SnakeDeviceScale.h"
#include "SnakeDrawing.h"
#include "Saturated.h"

IMPLEMENT_SERIAL(CObliqueBarSnake, CSnake, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CObliqueBandSnake, CSnake, VERSIONABLE_SCHEMA | 1)

using snakes::CSelectedPen;

namespace {
enum { P1 = 0, P2, P3, P4, P5 };
}  // namespace

// ---- bar --------------------------------------------------------------------------------------------

CObliqueBarSnake::CObliqueBarSnake() : m_nOrientation(1) { m_nKind = SNAKE_OBLIQUE_BAR; }

CObliqueBarSnake::CObliqueBarSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY,
                                   CRealPoint ptStart)
    : CSnake(pLimits, bMarkHandles, bInnerMargin, nZoomX, nZoomY, ptStart), m_nOrientation(1) {
  m_nKind = SNAKE_OBLIQUE_BAR;
  // Overrides the value just handed to the base constructor, so bMarkHandles does not decide the
  // final setting.
  m_bMarkHandles = 0;
}

void CObliqueBarSnake::Serialize(CArchive& ar) {
  const UINT nSchema = SerializeArchiveBase(ar, RUNTIME_CLASS(CSnake));
  CSnake::Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nOrientation);
  } else {
    LONG v = 0;
    ar >> v;
    // Checked before the assignment, so a bad archive value never reaches m_nOrientation, which
    // selects the branch in every geometry method here.
    if (v != 0 && v != 1) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    m_nOrientation = v;
  }
  SerializeReserved(ar, nSchema, TRUE);
  // The bounds depend on the orientation, which is read only after the CSnake part, so they are
  // computed once it is known.
  if (ar.IsLoading()) UpdateBounds();
}

// Laid out as orientation 1: the axis runs down x = 0.5 over the full height, and the width
// handles at 0.4 and 0.6 make the bar 0.2 wide.
void CObliqueBarSnake::SetDefaultPoints() {
  const CRealPoint p[4] = {{0.5, 0}, {0.5, 1}, {0.4, 0.5}, {0.6, 0.5}};
  SetFixedPoints(p, 4);
}

// Reads the width from the handles: P4 lies right of P3 in orientation 1, and P3 below P4 in
// orientation 0. Handles at x = 80 and 120 give 20; an odd gap such as 41 also gives 20. The
// device points must exist, so callers check HasFixedPoints first.
LONG CObliqueBarSnake::HalfWidth() const {
  const CPoint* p = m_pDevicePoints.get();
  return m_nOrientation ? (p[P4].x - p[P3].x) / 2 : (p[P3].y - p[P4].y) / 2;
}

// Takes the box of the slanted strip, cuts it to the limits, then adds 4 pixels, so the result may
// reach 4 pixels beyond the limits. With axis ends at x = 90 and 110 and a half width of 20, the
// sides are 70 and 130, then 66 and 134. TRUE means that the rectangle changed.
BOOL CObliqueBarSnake::UpdateBounds() {
  if (!HasFixedPoints()) return FALSE;
  const CPoint* p = m_pDevicePoints.get();
  const RECT& L = m_rcLimits;
  const LONG w = HalfWidth();
  RECT r;
  if (m_nOrientation) {
    r.top = std::max(p[P1].y, L.top);
    r.bottom = std::min(p[P2].y, L.bottom);
    r.left = std::max(std::min(p[P1].x, p[P2].x) - w, L.left);
    r.right = std::min(std::max(p[P1].x, p[P2].x) + w, L.right);
  } else {
    r.left = std::max(p[P1].x, L.left);
    r.right = std::min(p[P2].x, L.right);
    r.top = std::max(std::min(p[P1].y, p[P2].y) - w, L.top);
    r.bottom = std::min(std::max(p[P1].y, p[P2].y) + w, L.bottom);
  }
  InflateRect(&r, 4, 4);
  if (EqualRect(&r, &m_rcBounds)) return FALSE;
  m_rcBounds = r;
  return TRUE;
}

// Finds the axis position on the mouse's row (orientation 1) or column (0) and compares the
// distance along that row or column, not at right angles to the axis. With P1 at (100, 0), P2 at
// (140, 200) and the mouse at y = 50, the axis is at 140 - 0.2 * 150 = 110; a half width of 20
// then accepts x from 91 to 129.
BOOL CObliqueBarSnake::HitTestBody(UINT, CPoint pt) {
  if (!HasFixedPoints()) return FALSE;
  const CPoint* p = m_pDevicePoints.get();
  // An axis without extent on the screen (limits of no height or width) holds no point.
  if (m_nOrientation) {
    if (p[P2].y == p[P1].y) return FALSE;
    const LONG x = p[P2].x + SaturatedLong(double(p[P1].x - p[P2].x) / (p[P2].y - p[P1].y) * (p[P2].y - pt.y));
    return std::abs(x - pt.x) < (p[P4].x - p[P3].x) / 2;
  }
  if (p[P2].x == p[P1].x) return FALSE;
  const LONG y = p[P1].y + SaturatedLong(double(p[P1].y - p[P2].y) / (p[P2].x - p[P1].x) * (p[P1].x - pt.x));
  return std::abs(y - pt.y) < (p[P3].y - p[P4].y) / 2;
}

void CObliqueBarSnake::MovePoint(int nPoint, CPoint pt) {
  if (!HasFixedPoints() || nPoint < 1 || nPoint > 4) return;
  CPoint* p = m_pDevicePoints.get();
  CRealPoint* r = m_pRealPoints.get();
  const bool bAlongY = m_nOrientation != 0;
  // Across is the coordinate the width spans, along the one the ends move in.
  auto across = [&](CPoint& q) -> LONG& { return bAlongY ? q.x : q.y; };
  auto along = [&](CRealPoint& q) -> double& { return bAlongY ? q.y : q.x; };
  if (nPoint <= 2) {
    // Taken before the end moves, because the middle of the axis moves with it. The width handles
    // are put back at this distance afterwards, so dragging an end keeps the width.
    const LONG w = bAlongY ? (p[P1].x + p[P2].x) / 2 - p[P3].x : (p[P3].y - p[P4].y) / 2;
    const CPoint first = RealToDevice(CRealPoint(0, 0)), last = RealToDevice(CRealPoint(1, 1));
    // Keeps the whole width inside the image at the dragged end: with the image over 0 to 400 and
    // w = 30, the end may lie from 30 to 370.
    const LONG lo = (bAlongY ? first.x : first.y) + w, hi = (bAlongY ? last.x : last.y) - w;
    CPoint& end = p[nPoint - 1];
    end = pt;
    // A bar wider than the image gives lo > hi, which std::clamp does not allow; the end then goes
    // to the middle.
    across(end) = lo <= hi ? std::clamp(across(end), lo, hi) : (lo + hi) / 2;
    r[nPoint - 1] = DeviceToReal(end);
    // The ends keep 0.05 apart along the bar.
    if (nPoint == 1) along(r[P1]) = std::min(along(r[P1]), along(r[P2]) - 0.05);
    else along(r[P2]) = std::max(along(r[P2]), along(r[P1]) + 0.05);
    // The 0.05 rule may have changed the real point, so the pixel position is derived from it
    // again before the middle is computed.
    end = RealToDevice(r[nPoint - 1]);
    const CPoint m((p[P1].x + p[P2].x) / 2, (p[P1].y + p[P2].y) / 2);
    if (bAlongY) p[P3] = CPoint(m.x - w, m.y), p[P4] = CPoint(m.x + w, m.y);
    else p[P3] = CPoint(m.x, m.y + w), p[P4] = CPoint(m.x, m.y - w);
  } else {
    const CPoint m((p[P1].x + p[P2].x) / 2, (p[P1].y + p[P2].y) / 2);
    LONG d = bAlongY ? (nPoint == 3 ? m.x - pt.x : pt.x - m.x) : (nPoint == 3 ? pt.y - m.y : m.y - pt.y);
    // Both width handles sit at the same distance d from the middle. The minimum of 1 stops a
    // handle dragged past the axis from swapping P3 and P4, which would make HalfWidth negative.
    // With the middle at 100, dragging P4 to 130 puts P3 at 70; dragging it to 90 gives -10,
    // raised to 1.
    d = std::max<LONG>(d, 1);
    if (bAlongY) p[P3] = CPoint(m.x - d, m.y), p[P4] = CPoint(m.x + d, m.y);
    else p[P3] = CPoint(m.x, m.y + d), p[P4] = CPoint(m.x, m.y - d);
  }
  UpdateRealPoints();
  UpdateBounds();
}

void CObliqueBarSnake::Draw(CDC* pDC, const RECT&) {
  if (!pDC || !HasFixedPoints()) return;
  const CPoint* p = m_pDevicePoints.get();
  const CPoint m((p[P1].x + p[P2].x) / 2, (p[P1].y + p[P2].y) / 2);
  // The strip's sides: the axis shifted onto each width handle, cut at the ends.
  const CPoint o3(p[P3].x - m.x, p[P3].y - m.y), o4(p[P4].x - m.x, p[P4].y - m.y);
  POINT strip[5] = {{p[P1].x + o3.x, p[P1].y + o3.y}, {p[P2].x + o3.x, p[P2].y + o3.y},
                    {p[P2].x + o4.x, p[P2].y + o4.y}, {p[P1].x + o4.x, p[P1].y + o4.y},
                    {p[P1].x + o3.x, p[P1].y + o3.y}};
  for (POINT& q : strip) q = snakes::ScalePointToDevice(pDC, q);
  const int nWidth = snakes::ScaleXToDevice(pDC, 1);
  snakes::StyledPolyline(pDC, strip, 5, PS_DOT, nWidth, PALETTERGB(0, 0, 0));
  {
    CSelectedPen solid(pDC, PS_SOLID, nWidth, PALETTERGB(0, 0, 0));
    pDC->MoveTo(snakes::ScalePointToDevice(pDC, p[P1]));
    pDC->LineTo(snakes::ScalePointToDevice(pDC, p[P2]));
  }
  DrawHandles(pDC, RECT{0, 0, 0, 0});
}

// ---- band -------------------------------------------------------------------------------------------

CObliqueBandSnake::CObliqueBandSnake()
    : m_dAngle(OBLIQUE_BAND_DEFAULT_ANGLE), m_dHalfWidth(OBLIQUE_BAND_DEFAULT_HALF_WIDTH) {
  m_nKind = SNAKE_OBLIQUE_BAND;
}

CObliqueBandSnake::CObliqueBandSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY,
                                     CRealPoint ptStart)
    : CSnake(pLimits, bMarkHandles, bInnerMargin, nZoomX, nZoomY, ptStart),
      m_dAngle(OBLIQUE_BAND_DEFAULT_ANGLE),
      m_dHalfWidth(OBLIQUE_BAND_DEFAULT_HALF_WIDTH) {
  m_nKind = SNAKE_OBLIQUE_BAND;
  m_bMarkHandles = 0;
}

void CObliqueBandSnake::Serialize(CArchive& ar) {
  const UINT nSchema = SerializeArchiveBase(ar, RUNTIME_CLASS(CSnake));
  CSnake::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_dAngle << m_dHalfWidth;
  } else {
    double v[2];
    ar >> v[0] >> v[1];
    // Both values are checked as locals before the members change; a NaN angle would spoil every
    // point computed from it.
    RequireFinite(ar, v, 2);
    m_dAngle = v[0];
    m_dHalfWidth = v[1];
  }
  SerializeReserved(ar, nSchema, TRUE);
}

// The axis direction is (cs, sn) and its normal (-sn, cs). The angle handles lie 0.2 from the
// centre along the axis, the width handles h along the normal. With centre (0.5, 0.5), angle 0 and
// h = 0.1: P1 (0.7, 0.5), P2 (0.3, 0.5), P3 (0.5, 0.6), P4 (0.5, 0.4).
void CObliqueBandSnake::PlacePoints(const CRealPoint& c) {
  const double cs = std::cos(m_dAngle), sn = std::sin(m_dAngle), h = m_dHalfWidth;
  const CRealPoint p[5] = {{c.x + 0.2 * cs, c.y + 0.2 * sn},
                           {c.x - 0.2 * cs, c.y - 0.2 * sn},
                           {c.x - h * sn, c.y + h * cs},
                           {c.x + h * sn, c.y - h * cs},
                           c};
  SetFixedPoints(p, 5);
}

void CObliqueBandSnake::SetDefaultPoints() { PlacePoints(CRealPoint(0.5, 0.5)); }

BOOL CObliqueBandSnake::UpdateBounds() {
  m_rcBounds = m_rcLimits;
  return TRUE;
}

BOOL CObliqueBandSnake::HitTestBody(UINT, CPoint pt) {
  if (!HasFixedPoints()) return FALSE;
  const CRealPoint* r = m_pRealPoints.get();
  const CRealPoint c((r[P1].x + r[P2].x) / 2, (r[P1].y + r[P2].y) / 2);
  const CRealPoint q = DeviceToReal(pt);
  const double dx = q.x - c.x, dy = q.y - c.y;
  const double along = dx * std::cos(m_dAngle) + dy * std::sin(m_dAngle);
  // Distance to the axis by Pythagoras, in real coordinates: at angle 0, dx = 0.3 and dy = 0.1
  // give sqrt(0.10 - 0.09) = 0.1. The max keeps a tiny negative rounding result out of the square
  // root.
  return std::sqrt(std::max(0.0, dx * dx + dy * dy - along * along)) < m_dHalfWidth;
}

void CObliqueBandSnake::MovePoint(int nPoint, CPoint pt) {
  if (!HasFixedPoints() || nPoint < 1 || nPoint > m_nCount) return;
  CRealPoint c = m_pRealPoints[P5];
  const CRealPoint q = DeviceToReal(pt);
  if (nPoint <= 2) {
    // An axis has no sense of direction, so either angle handle gives the same band; P1 ends up on
    // the mouse's side of the centre.
    m_dAngle = std::atan2(q.y - c.y, q.x - c.x);
  } else if (nPoint <= 4) {
    const double dx = q.x - c.x, dy = q.y - c.y;
    // Length of the offset along the normal; fabs lets either handle be dragged on either side. At
    // angle 0, an offset of 0.45 in y is cut to 0.4.
    m_dHalfWidth = std::min(std::fabs(dy * std::cos(m_dAngle) - dx * std::sin(m_dAngle)), kMaxHalfWidth);
  } else {
    const RECT& b = m_rcBounds;
    // The right and bottom limits are exclusive, hence the - 1. The inner max keeps the upper
    // bound from falling below the lower one when the limits are empty.
    const CPoint held(std::clamp(pt.x, b.left, std::max(b.left, b.right - 1)),
                      std::clamp(pt.y, b.top, std::max(b.top, b.bottom - 1)));
    c = DeviceToReal(held);
  }
  PlacePoints(c);
}

int CObliqueBandSnake::MoveBy(CPoint delta) {
  if (!HasFixedPoints()) return TRUE;
  const CPoint c = m_pDevicePoints[P5];
  const RECT& b = m_rcBounds;
  // Each component is judged alone, so the band slides along a border: with bounds 0 to 400 and
  // the centre at x = 390, a delta of (20, 5) becomes (0, 5).
  if (c.x + delta.x < b.left || c.x + delta.x >= b.right) delta.x = 0;
  if (c.y + delta.y < b.top || c.y + delta.y >= b.bottom) delta.y = 0;
  if (delta.x == 0 && delta.y == 0) return TRUE;
  // All points shift equally, so the angle and half width stay valid without being recomputed.
  for (int i = 0; i < m_nCount; ++i) {
    CPoint& p = m_pDevicePoints[static_cast<size_t>(i)];
    p = CPoint(p.x + delta.x, p.y + delta.y);
  }
  UpdateRealPoints();
  UpdateBounds();
  return TRUE;
}

UINT CObliqueBandSnake::GetCursor(int nHandle) const {
  if (nHandle == 1 || nHandle == 2) return SNAKE_CURSOR_BAND_ANGLE;
  return nHandle == 5 ? SNAKE_CURSOR_SIZEALL : SNAKE_CURSOR_BAND_WIDTH;
}

void CObliqueBandSnake::SetVerticalBand(double a, double b) {
  m_dAngle = M_PI / 2;
  m_dHalfWidth = (b - a) / 2;
  const double c = (a + b) / 2;
  // The same layout as PlacePoints gives at 90 degrees about y = 0.5, but with a and b stored
  // exactly. For a = 0.2 and b = 0.6 the centre is 0.4 and the half width 0.2; a must be the
  // smaller, or the half width turns negative and no point hits.
  const CRealPoint p[5] = {{c, 0.7}, {c, 0.3}, {a, 0.5}, {b, 0.5}, {c, 0.5}};
  SetFixedPoints(p, 5);
}

void CObliqueBandSnake::Draw(CDC* pDC, const RECT&) {
  if (!pDC || !HasFixedPoints()) return;
  const int nSaved = pDC->SaveDC();
  const RECT rcClip = snakes::ScaleRectToDeviceDpi(pDC, m_rcLimits);
  // The lines below run far beyond the image, so they are clipped to the limits; RestoreDC at the
  // end removes the clip.
  pDC->IntersectClipRect(&rcClip);
  const CRealPoint* r = m_pRealPoints.get();
  // Twice the image on either side along the axis: the lines cross the whole image.
  const double ex = 2 * std::cos(m_dAngle), ey = 2 * std::sin(m_dAngle);
  auto line = [&](const CRealPoint& p) {
    pDC->MoveTo(snakes::ScalePointToDevice(pDC, RealToDevice(CRealPoint(p.x - ex, p.y - ey))));
    pDC->LineTo(snakes::ScalePointToDevice(pDC, RealToDevice(CRealPoint(p.x + ex, p.y + ey))));
  };
  const int nWidth = snakes::ScaleYToDeviceDpi(pDC, 1);
  for (const CRealPoint& p : {r[P3], r[P4]}) {
    const POINT ends[2] = {snakes::ScalePointToDevice(pDC, RealToDevice(CRealPoint(p.x - ex, p.y - ey))),
                           snakes::ScalePointToDevice(pDC, RealToDevice(CRealPoint(p.x + ex, p.y + ey)))};
    snakes::StyledPolyline(pDC, ends, 2, PS_DOT, nWidth, PALETTERGB(0, 0, 0));
  }
  {
    CSelectedPen solid(pDC, PS_SOLID, nWidth, PALETTERGB(0, 0, 0));
    line(r[P5]);
    const CPoint c = snakes::ScalePointToDevice(pDC, m_pDevicePoints[P5]);
    const int h = snakes::ScaleYToDeviceDpi(pDC, 4);
    pDC->MoveTo(c.x - h, c.y);
    // LineTo leaves out its end pixel, so the + 1 makes both arms of the cross equally long.
    pDC->LineTo(c.x + h + 1, c.y);
    pDC->MoveTo(c.x, c.y - h);
    pDC->LineTo(c.x, c.y + h + 1);
  }
  DrawHandles(pDC, RECT{0, 0, 0, 0});
  pDC->RestoreDC(nSaved);
}
