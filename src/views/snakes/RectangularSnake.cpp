/*
 * Keeps a rectangle as eight handle points, clockwise from the top left corner, held both as real
 * and as device coordinates. While dragging, AdjustGrabbedHandle may swap the grabbed handle for
 * the one opposite, and MovePoint stops each side at its opposite, moves it through the SetLeft
 * family, recentres the middle handles and refreshes the bounds. The fixed-height variant lets
 * only the left and right sides move. The vertical bar builds on it and moves both sides at once,
 * mirrored about its centre line.
 */
#include "RectangularSnake.h"

#include <algorithm>
#include <functional>

#include "Archive.h"
#include "Exceptions.h"
#include "Mask.h"
#include "SnakeDeviceScale.h"
#include "SnakeDrawing.h"
#include "SnakeSerial.h"
#include "Utilities.h"

IMPLEMENT_SERIAL(CRectangularSnake, CSnake, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CRectangularSnakeWithFixedHeight, CRectangularSnake, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CVerticalBarSnake, CRectangularSnakeWithFixedHeight, VERSIONABLE_SCHEMA | 1)

using snakes::CSelectedPen;

namespace {
// The eight handles of the rectangle of corners tl and br, in handle order.
void EightPoints(const CRealPoint& tl, const CRealPoint& br, CRealPoint* out) {
  // The order must match the TL to LM indices and the one-based handle numbers: out[0] is handle 1
  // and out[7] is handle 8.
  const double mx = (tl.x + br.x) / 2, my = (tl.y + br.y) / 2;
  out[0] = tl, out[1] = {mx, tl.y}, out[2] = {br.x, tl.y}, out[3] = {br.x, my};
  out[4] = br, out[5] = {mx, br.y}, out[6] = {tl.x, br.y}, out[7] = {tl.x, my};
}
}  // namespace

// ---- rectangle --------------------------------------------------------------------------------------

CRectangularSnake::CRectangularSnake() : m_bFourCorners(0) { m_nKind = SNAKE_RECTANGLE; }

CRectangularSnake::CRectangularSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY,
                                     CRealPoint ptStart)
    : CSnake(pLimits, bMarkHandles, bInnerMargin, nZoomX, nZoomY, ptStart), m_bFourCorners(0) {
  m_nKind = SNAKE_RECTANGLE;
}

void CRectangularSnake::Serialize(CArchive& ar) {
  const UINT nSchema = SerializeArchiveBase(ar, RUNTIME_CLASS(CSnake));
  CSnake::Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_bFourCorners);
  } else {
    // Goes through a LONG so that the archived field is 32 bits wide both when storing and when
    // loading.
    LONG v = 0;
    ar >> v;
    m_bFourCorners = v;
  }
  SerializeReserved(ar, nSchema, FALSE);
}

// The buffer needs room for four points when m_bFourCorners is set, otherwise for two. Without
// points it is left untouched.
void CRectangularSnake::CopyDefiningPoints(CRealPoint* pBuffer) const {
  if (!pBuffer || !HasFixedPoints()) return;
  pBuffer[0] = Real(TL);
  if (m_bFourCorners) {
    pBuffer[1] = Real(TR);
    pBuffer[2] = Real(BR);
    pBuffer[3] = Real(BL);
  } else {
    pBuffer[1] = Real(BR);
  }
}

void CRectangularSnake::SetDefiningPoints(const CRealPoint* pPoints) {
  if (!pPoints || !HasFixedPoints()) return;
  // The bottom right corner is the third of four points or the second of two. With four, the other
  // two corners are ignored, so the result always has upright sides. Only the real points change
  // here; the device points and bounds stay as they were.
  const CRealPoint tl = pPoints[0], br = pPoints[m_bFourCorners ? 2 : 1];
  EightPoints(tl, br, m_pRealPoints.get());
}

// Covers the middle half of the window in each direction: with zoom 2 and a start of 0.5, the
// sides lie at 0.625 and 0.875.
void CRectangularSnake::SetDefaultPoints() {
  static const double fx[8] = {0.25, 0.5, 0.75, 0.75, 0.75, 0.5, 0.25, 0.25};
  static const double fy[8] = {0.25, 0.25, 0.25, 0.5, 0.75, 0.75, 0.75, 0.5};
  CRealPoint p[8];
  for (int i = 0; i < 8; ++i)
    p[i] = CRealPoint(m_ptStart.x + fx[i] / m_nZoomX, m_ptStart.y + fy[i] / m_nZoomY);
  SetFixedPoints(p, 8);
}

// Needs only the two corners, because TL is kept above and left of BR. Corners (10, 20) and (110,
// 70) give (6, 16, 114, 74); the 4 pixel margin leaves even a collapsed rectangle something to
// click. TRUE means that the bounds changed.
BOOL CRectangularSnake::UpdateBounds() {
  if (!HasFixedPoints()) return FALSE;
  RECT r{Dev(TL).x, Dev(TL).y, Dev(BR).x, Dev(BR).y};
  InflateRect(&r, 4, 4);
  if (EqualRect(&r, &m_rcBounds)) return FALSE;
  m_rcBounds = r;
  return TRUE;
}

BOOL CRectangularSnake::HitTestBody(UINT, CPoint pt) { return PtInRect(&m_rcBounds, pt); }

BOOL CRectangularSnake::SetRealPoints(const CRealPoint* pPoints) {
  // Reads two corners, whatever m_bFourCorners says, and refuses the pair if either lies outside
  // the window, before anything is changed.
  if (!pPoints || !IsInWindow(pPoints[0]) || !IsInWindow(pPoints[1])) return FALSE;
  const CRealPoint tl = pPoints[0], br = pPoints[1];
  const CPoint a = RealToDevice(tl), b = RealToDevice(br);
  CRealPoint real[8];
  EightPoints(tl, br, real);
  SetFixedPoints(real, 8);
  // The device points are set from the two converted corners, so handles on one side share the
  // same pixel column or row, and the middles follow the same integer formula as RecentreMiddles.
  Dev(TL) = a;
  Dev(TM) = CPoint((a.x + b.x) / 2, a.y);
  Dev(TR) = CPoint(b.x, a.y);
  Dev(RM) = CPoint(b.x, (a.y + b.y) / 2);
  Dev(BR) = b;
  Dev(BM) = CPoint((a.x + b.x) / 2, b.y);
  Dev(BL) = CPoint(a.x, b.y);
  Dev(LM) = CPoint(a.x, (a.y + b.y) / 2);
  UpdateBounds();
  return TRUE;
}

// Moves one side: its two corners and its middle handle, with x and dx being the same position in
// real and device coordinates. The middles of the adjoining sides are stale until RecentreMiddles
// runs, so callers finish with it or recentre by themselves. The three methods below work alike.
void CRectangularSnake::SetLeft(double x, LONG dx) {
  for (int i : {TL, BL, LM}) Real(i).x = x, Dev(i).x = dx;
}
void CRectangularSnake::SetRight(double x, LONG dx) {
  for (int i : {TR, RM, BR}) Real(i).x = x, Dev(i).x = dx;
}
void CRectangularSnake::SetTop(double y, LONG dy) {
  for (int i : {TL, TM, TR}) Real(i).y = y, Dev(i).y = dy;
}
void CRectangularSnake::SetBottom(double y, LONG dy) {
  for (int i : {BR, BM, BL}) Real(i).y = y, Dev(i).y = dy;
}

// Each middle handle gets only the coordinate that runs along its side; the other was already set
// when the side moved.
void CRectangularSnake::RecentreMiddles() {
  Dev(TM).x = (Dev(TL).x + Dev(TR).x) / 2;
  Dev(RM).y = (Dev(TR).y + Dev(BR).y) / 2;
  Dev(BM).x = (Dev(BR).x + Dev(BL).x) / 2;
  Dev(LM).y = (Dev(BL).y + Dev(TL).y) / 2;
  Real(TM).x = (Real(TL).x + Real(TR).x) / 2;
  Real(RM).y = (Real(TR).y + Real(BR).y) / 2;
  Real(BM).x = (Real(BR).x + Real(BL).x) / 2;
  Real(LM).y = (Real(BL).y + Real(TL).y) / 2;
}

void CRectangularSnake::MovePoint(int nPoint, CPoint pt) {
  if (!HasFixedPoints() || nPoint < 1 || nPoint > 8) return;
  // Per handle: the side its x moves (-1 left, 1 right, 0 none) and the point it stops at, the same
  // for y (-1 top, 1 bottom): each moved coordinate stops at the opposite side, so the rectangle
  // never inverts.
  struct Move {
    int nX, nStopX, nY, nStopY;
  };
  // Row 0 is handle 1: it moves the left and top sides, both stopping at BR. Row 3 is handle 4: it
  // moves only the right side, stopping at LM.
  static const Move kMoves[8] = {{-1, BR, -1, BR}, {0, 0, -1, BM}, {1, BL, -1, BL}, {1, LM, 0, 0},
                                 {1, TL, 1, TL},   {0, 0, 1, TM},   {-1, TR, 1, TR}, {-1, RM, 0, 0}};
  const Move& m = kMoves[nPoint - 1];
  if (m.nX) {
    // Dragging the left side to 130 while BR is at 110 puts it at 110: the width becomes zero,
    // never negative.
    const LONG x = m.nX < 0 ? std::min(pt.x, Dev(m.nStopX).x) : std::max(pt.x, Dev(m.nStopX).x);
    // Only the x of the converted point is used, so the 0 given for y has no influence.
    std::invoke(m.nX < 0 ? &CRectangularSnake::SetLeft : &CRectangularSnake::SetRight, this, DeviceToReal(CPoint(x, 0)).x, x);
  }
  if (m.nY) {
    const LONG y = m.nY < 0 ? std::min(pt.y, Dev(m.nStopY).y) : std::max(pt.y, Dev(m.nStopY).y);
    std::invoke(m.nY < 0 ? &CRectangularSnake::SetTop : &CRectangularSnake::SetBottom, this, DeviceToReal(CPoint(0, y)).y, y);
  }
  RecentreMiddles();
  UpdateBounds();
}

// Changes both the grabbed handle and pt, so the caller carries on with the new handle from the
// place where the sides met.
BOOL CRectangularSnake::AdjustGrabbedHandle(CPoint& pt) {
  if (!HasFixedPoints()) return TRUE;
  int& g = m_nGrabbedPoint;
  // The first matching row wins: the handle of the side the mouse already crossed is taken instead.
  switch (g) {
    case 1:
      // Crossing both sides must be tested first, since the single tests below would match as
      // well. With BR at (110, 70), handle 1 pulled to (120, 80) becomes handle 5 at (110, 70);
      // pulled to (120, 50) it becomes handle 3 with x = 110.
      if (pt.x > Dev(BR).x && pt.y > Dev(BR).y) g = 5, pt = Dev(BR);
      else if (pt.x > Dev(TR).x) g = 3, pt.x = Dev(TR).x;
      else if (pt.y > Dev(BL).y) g = 7, pt.y = Dev(BL).y;
      break;
    case 2:
      // A middle handle moves one side only, so it has a single opposite.
      if (pt.y > Dev(BM).y) g = 6, pt.y = Dev(BM).y;
      break;
    case 3:
      if (pt.x < Dev(BL).x && pt.y > Dev(BL).y) g = 7, pt = Dev(BL);
      else if (pt.x < Dev(TL).x) g = 1, pt.x = Dev(TL).x;
      else if (pt.y > Dev(BR).y) g = 5, pt.y = Dev(BR).y;
      break;
    case 4:
      if (pt.x < Dev(LM).x) g = 8, pt.x = Dev(LM).x;
      break;
    case 5:
      if (pt.x < Dev(TL).x && pt.y < Dev(TL).y) g = 1, pt = Dev(TL);
      else if (pt.x < Dev(BL).x) g = 7, pt.x = Dev(BL).x;
      else if (pt.y < Dev(TR).y) g = 3, pt.y = Dev(TR).y;
      break;
    case 6:
      if (pt.y < Dev(TM).y) g = 2, pt.y = Dev(TM).y;
      break;
    case 7:
      if (pt.x > Dev(TR).x && pt.y < Dev(TR).y) g = 3, pt = Dev(TR);
      else if (pt.x > Dev(BR).x) g = 5, pt.x = Dev(BR).x;
      else if (pt.y < Dev(TL).y) g = 1, pt.y = Dev(TL).y;
      break;
    case 8:
      if (pt.x > Dev(RM).x) g = 4, pt.x = Dev(RM).x;
      break;
    default: break;
  }
  return TRUE;
}

// Takes a typed real value for one edge or for the size. A value outside the window or beyond the
// opposite edge returns FALSE with nothing changed; meeting the opposite edge is allowed.
BOOL CRectangularSnake::SetEdgeValue(UINT nFieldId, double dValue) {
  if (!HasFixedPoints()) return FALSE;
  // Gives the pixel position through dx and the window test as the result. The other coordinate
  // comes from the window's start, so x alone is judged.
  auto xOf = [&](double x, LONG& dx) {
    const CRealPoint p(x, m_ptStart.y);
    dx = RealToDevice(p).x;
    return IsInWindow(p);
  };
  auto yOf = [&](double y, LONG& dy) {
    const CRealPoint p(m_ptStart.x, y);
    dy = RealToDevice(p).y;
    return IsInWindow(p);
  };
  LONG d = 0;
  switch (nFieldId) {
    case RECT_EDGE_LEFT:
      // The comparison is made in pixels, so two real values that fall on the same pixel count as
      // meeting.
      if (!xOf(dValue, d) || d > Dev(BR).x) return FALSE;
      SetLeft(dValue, d);
      break;
    case RECT_EDGE_TOP:
      if (!yOf(dValue, d) || d > Dev(BR).y) return FALSE;
      SetTop(dValue, d);
      break;
    case RECT_EDGE_WIDTH:
      // A width becomes a right edge and then takes the same checks: left 0.2 and width 0.3 give
      // 0.5. The height below is treated in the same way.
      dValue += Real(TL).x;
      [[fallthrough]];
    case RECT_EDGE_RIGHT:
      if (!xOf(dValue, d) || d < Dev(TL).x) return FALSE;
      SetRight(dValue, d);
      break;
    case RECT_EDGE_HEIGHT:
      dValue += Real(TL).y;
      [[fallthrough]];
    case RECT_EDGE_BOTTOM:
      if (!yOf(dValue, d) || d < Dev(TL).y) return FALSE;
      SetBottom(dValue, d);
      break;
    default: break;
  }
  RecentreMiddles();
  UpdateBounds();
  return TRUE;
}

UINT CRectangularSnake::GetCursor(int nHandle) const {
  switch (nHandle) {
    case 3:
    case 7: return SNAKE_CURSOR_SIZENESW;
    case 2:
    case 6: return SNAKE_CURSOR_SIZENS;
    case 4:
    case 8: return SNAKE_CURSOR_SIZEWE;
    default: return SNAKE_CURSOR_SIZENWSE;
  }
}

BOOL CRectangularSnake::HasMarkOutside(const CMask* pMask, const CMask* pShapeMask, BYTE mark) {
  return HasMarkAnywhere(pMask, pShapeMask, MASK_NOT_MEASURED, mark);
}

BOOL CRectangularSnake::HasMarkInside(const CMask* pMask, const CMask* pShapeMask, BYTE mark) {
  return HasMarkAnywhere(pMask, pShapeMask, MASK_MEASURED, mark);
}

TSegmentIntersectionWithSnake CRectangularSnake::IntersectLine(CRealPoint a, CRealPoint b) {
  if (!HasFixedPoints()) return TSegmentIntersectionWithSnake();
  const double x0 = Real(TL).x, x1 = Real(TR).x, y0 = Real(TL).y, y1 = Real(BL).y;
  CRealPoint hits[4];
  int n = 0;
  auto within = [](double v, double lo, double hi) { return v >= std::min(lo, hi) && v <= std::max(lo, hi); };
  // Vertical and horizontal lines are handled first, because the slope form divides by b.x - a.x
  // and then by k. Such a line meets two opposite sides or none; touching an edge counts.
  if (IsNearlyEqual(a.x, b.x)) {
    if (x0 <= a.x && a.x <= x1) hits[n++] = CRealPoint(a.x, y0), hits[n++] = CRealPoint(a.x, y1);
  } else if (IsNearlyEqual(a.y, b.y)) {
    if (y0 <= a.y && a.y <= y1) hits[n++] = CRealPoint(x0, a.y), hits[n++] = CRealPoint(x1, a.y);
  } else {
    const double k = (b.y - a.y) / (b.x - a.x), m = a.y - k * a.x;
    const double xTop = (y0 - m) / k, yRight = k * x1 + m, xBottom = (y1 - m) / k, yLeft = k * x0 + m;
    // Each side's crossing is kept only if it falls within that side. A line through a corner is
    // found on both sides that meet there: on a unit square, the diagonal y = x yields four hits,
    // (0, 0) and (1, 1) twice each, which fills the array.
    if (within(xTop, x0, x1)) hits[n++] = CRealPoint(xTop, y0);
    if (within(yRight, Real(TR).y, Real(BR).y)) hits[n++] = CRealPoint(x1, yRight);
    if (within(xBottom, Real(BL).x, Real(BR).x) && n < 4) hits[n++] = CRealPoint(xBottom, y1);
    if (within(yLeft, y0, y1) && n < 4) hits[n++] = CRealPoint(x0, yLeft);
  }
  TSegmentIntersectionWithSnake r = snake_geometry::CrossingFromPoints(a, b, hits, n);
  return r;
}

void CRectangularSnake::SetSize(double dWidth, double dHeight) {
  if (!HasFixedPoints()) return;
  // The top left corner stays in place and the size is applied to the right and bottom in real
  // coordinates.
  const double x = Real(TL).x + dWidth, y = Real(TL).y + dHeight;
  for (int i : {TR, RM, BR}) Real(i).x = x;
  Real(TM).x = Real(BM).x = Real(TL).x + dWidth / 2;
  for (int i : {BR, BM, BL}) Real(i).y = y;
  Real(RM).y = Real(LM).y = Real(TL).y + dHeight / 2;
  UpdateBounds();
  // The bounds are built from device points, so they must be refreshed after this step to take in
  // the new size.
  UpdateDevicePoints();
  UpdateBounds();
}

void CRectangularSnake::DrawOutline(CDC* pDC) {
  const CPoint tl = snakes::ScalePointToDevice(pDC, Dev(TL)), br = snakes::ScalePointToDevice(pDC, Dev(BR));
  // Built from two corners only, and ending where it starts to close the outline.
  const POINT line[5] = {{tl.x, tl.y}, {br.x, tl.y}, {br.x, br.y}, {tl.x, br.y}, {tl.x, tl.y}};
  snakes::StyledPolyline(pDC, line, 5, PS_DOT, snakes::ScaleXToDevice(pDC, m_nPenWidth), PALETTERGB(0, 0, 0));
}

void CRectangularSnake::Draw(CDC* pDC, const RECT&) {
  if (!pDC || !HasFixedPoints()) return;
  DrawOutline(pDC);
  DrawHandles(pDC, RECT{0, 0, 0, 0});
}

// ---- fixed height -----------------------------------------------------------------------------------

CRectangularSnakeWithFixedHeight::CRectangularSnakeWithFixedHeight() {
  m_nKind = SNAKE_RECTANGLE_FIXED_HEIGHT;
  // Makes the defining points four corners, so that CopyDefiningPoints writes four and
  // SetDefiningPoints reads four.
  m_bFourCorners = 1;
}

CRectangularSnakeWithFixedHeight::CRectangularSnakeWithFixedHeight(const RECT* pLimits, int bMarkHandles,
                                                                   int bInnerMargin, int nZoomX, int nZoomY,
                                                                   CRealPoint ptStart)
    : CRectangularSnake(pLimits, bMarkHandles, bInnerMargin, nZoomX, nZoomY, ptStart) {
  m_nKind = SNAKE_RECTANGLE_FIXED_HEIGHT;
  m_bFourCorners = 1;
}

void CRectangularSnakeWithFixedHeight::Serialize(CArchive& ar) {
  const UINT nSchema = SerializeArchiveBase(ar, RUNTIME_CLASS(CRectangularSnake));
  CRectangularSnake::Serialize(ar);
  // This class's own reserved block comes after the whole base part, which already ends with one
  // of its own; the order must be the same for loading and storing.
  SerializeReserved(ar, nSchema, FALSE);
}

void CRectangularSnakeWithFixedHeight::CopyDefiningPoints(CRealPoint* pBuffer) const {
  if (!pBuffer || !HasFixedPoints()) return;
  // Only x comes from the shape; the y values handed out are the two fixed marks, whatever y the
  // points hold.
  pBuffer[0] = CRealPoint(Real(TL).x, FIXED_HEIGHT_TOP_MARK);
  if (m_bFourCorners) {
    pBuffer[1] = CRealPoint(Real(TR).x, FIXED_HEIGHT_TOP_MARK);
    pBuffer[2] = CRealPoint(Real(BR).x, FIXED_HEIGHT_BOTTOM_MARK);
    pBuffer[3] = CRealPoint(Real(BL).x, FIXED_HEIGHT_BOTTOM_MARK);
  } else {
    pBuffer[1] = CRealPoint(Real(BR).x, FIXED_HEIGHT_BOTTOM_MARK);
  }
}

// Takes only the x values of the given points. With four points, the top side uses p[0] and p[1]
// and the bottom side p[3] and p[2]; with two, p[0] is the left and p[1] the right for both. Only
// the real points are written.
void CRectangularSnakeWithFixedHeight::SetDefiningPoints(const CRealPoint* p) {
  if (!p || !HasFixedPoints()) return;
  const double top = FIXED_HEIGHT_TOP_MARK, bottom = FIXED_HEIGHT_BOTTOM_MARK;
  Real(TL) = CRealPoint(p[0].x, top);
  Real(TM) = CRealPoint((p[0].x + p[1].x) / 2, top);
  Real(TR) = CRealPoint(p[1].x, top);
  Real(RM) = CRealPoint(p[1].x, 0.5);
  if (m_bFourCorners) {
    Real(BR) = CRealPoint(p[2].x, bottom);
    Real(BM) = CRealPoint((p[3].x + p[2].x) / 2, bottom);
    Real(BL) = CRealPoint(p[3].x, bottom);
    Real(LM) = CRealPoint(p[3].x, 0.5);
  } else {
    Real(BR) = CRealPoint(p[1].x, bottom);
    Real(BM) = CRealPoint((p[0].x + p[1].x) / 2, bottom);
    Real(BL) = CRealPoint(p[0].x, bottom);
    Real(LM) = CRealPoint(p[0].x, 0.5);
  }
}

void CRectangularSnakeWithFixedHeight::SetDefaultPoints() {
  static const double fx[8] = {0.25, 0.5, 0.75, 0.75, 0.75, 0.5, 0.25, 0.25};
  // Spans the full image height from 0 to 1 regardless of zoom and window start; only x follows
  // the window.
  static const double y[8] = {0, 0, 0, 0.5, 1, 1, 1, 0.5};
  CRealPoint p[8];
  for (int i = 0; i < 8; ++i) p[i] = CRealPoint(m_ptStart.x + fx[i] / m_nZoomX, y[i]);
  SetFixedPoints(p, 8);
}

// pt.y is ignored. A corner moves its whole side, just as the side's middle handle does, and stops
// at the opposite side.
void CRectangularSnakeWithFixedHeight::MovePoint(int nPoint, CPoint pt) {
  if (!HasFixedPoints()) return;
  auto left = [&](LONG x) { SetLeft(DeviceToReal(CPoint(x, 0)).x, x); };
  auto right = [&](LONG x) { SetRight(DeviceToReal(CPoint(x, 0)).x, x); };
  switch (nPoint) {
    case 1: left(std::min(pt.x, Dev(BR).x)); break;
    case 3: right(std::max(pt.x, Dev(BL).x)); break;
    case 4:
    case 5: right(std::max(pt.x, Dev(TL).x)); break;
    case 7:
    case 8: left(std::min(pt.x, Dev(TR).x)); break;
    default: return;  // 2 and 6: the height is fixed
  }
  // Only x is recentred, so the side handles keep the height at which they were placed.
  Dev(TM).x = (Dev(TL).x + Dev(TR).x) / 2;
  Dev(BM).x = (Dev(BL).x + Dev(BR).x) / 2;
  Real(TM).x = (Real(TL).x + Real(TR).x) / 2;
  Real(BM).x = (Real(BL).x + Real(BR).x) / 2;
  UpdateBounds();
}

BOOL CRectangularSnakeWithFixedHeight::HitTestHandle(CPoint pt) {
  for (int i = 0; i < m_nCount; ++i) {
    // The top and bottom middles cannot be dragged, so they are never grabbed.
    if (i == TM || i == BM) continue;
    const CPoint& p = Dev(i);
    // A half-open square of 6 pixels: for a handle at 100, pixels 97 to 102 hit. Where handles
    // overlap, the lowest number wins.
    if (pt.x >= p.x - 3 && pt.x < p.x + 3 && pt.y >= p.y - 3 && pt.y < p.y + 3) {
      m_nGrabbedPoint = i + 1;
      // Settles which side is meant when the handles lie on each other. On a rectangle of zero
      // width handle 1 is found first, but a click at or right of the line switches to handle 3.
      // pt is a local copy here.
      AdjustGrabbedHandle(pt);
      return TRUE;
    }
  }
  m_nGrabbedPoint = 0;
  return FALSE;
}

UINT CRectangularSnakeWithFixedHeight::GetCursor(int nHandle) const {
  return nHandle == 2 || nHandle == 6 ? SNAKE_CURSOR_SIZEALL : SNAKE_CURSOR_SIZEWE;
}

// Only x can cross over. Unlike the base version, reaching the opposite side is enough to switch,
// and pt is left as it is.
BOOL CRectangularSnakeWithFixedHeight::AdjustGrabbedHandle(CPoint& pt) {
  if (!HasFixedPoints()) return TRUE;
  int& g = m_nGrabbedPoint;
  if (g == 1 && pt.x >= Dev(TR).x) g = 3;
  else if (g == 3 && pt.x <= Dev(TL).x) g = 1;
  else if (g == 4 && pt.x <= Dev(LM).x) g = 8;
  else if (g == 5 && pt.x <= Dev(BL).x) g = 7;
  else if (g == 7 && pt.x >= Dev(BR).x) g = 5;
  else if (g == 8 && pt.x >= Dev(RM).x) g = 4;
  return TRUE;
}

void CRectangularSnakeWithFixedHeight::DrawSideHandles(CDC* pDC) {
  if (!pDC || !HasFixedPoints()) return;
  const int nHalf = snakes::ScaleYToDeviceDpi(pDC, 3);
  for (int i = 0; i < m_nCount; ++i) {
    if (i == TM || i == BM) continue;
    const CPoint p = snakes::ScalePointToDevice(pDC, Dev(i));
    const RECT r{p.x - nHalf, p.y - nHalf, p.x + nHalf, p.y + nHalf};
    // Marking goes by precedence: the first handle is red even when it is also the selected one,
    // and another selected handle is green. m_nSelectedPoint is one-based, hence the - 1.
    if (m_bMarkHandles && i == TL)
      pDC->FillSolidRect(&r, RGB(255, 0, 0));
    else if (m_bMarkHandles && i == m_nSelectedPoint - 1)
      pDC->FillSolidRect(&r, RGB(0, 255, 0));
    else
      pDC->Rectangle(&r);
  }
}

// ---- vertical bar -----------------------------------------------------------------------------------

SNAKE_CLASS_WITHOUT_FIELDS(CVerticalBarSnake, CRectangularSnakeWithFixedHeight, SNAKE_VERTICAL_BAR, TRUE)

void CVerticalBarSnake::MovePoint(int nPoint, CPoint pt) {
  if (!HasFixedPoints()) return;
  const RECT& L = m_rcLimits;
  // The centre line is read once, before any side moves: the first call below recentres TM, and
  // the mirrored side must still be measured from the old centre.
  const LONG c = Dev(TM).x;
  LONG d = pt.x - c;
  int nMirror = 0;
  switch (nPoint) {
    case 1:
    case 7:
    case 8:
      // Limits the dragged side, then the line below limits its mirror image, since both must fit.
      // With limits 0 to 150 and c = 100, a mouse at -10 gives d = -100; the mirror would land at
      // 200, so d becomes -50 and the sides end at 50 and 150.
      if (pt.x < L.left - 5) d = L.left - c;
      if (c - d > L.right) d = c - L.right;
      // The mirror is the handle at the same height on the other side: 1 with 3, 7 with 5, 8 with
      // 4.
      nMirror = nPoint == 1 ? 3 : nPoint == 7 ? 5 : 4;
      break;
    case 3:
    case 4:
    case 5:
      if (pt.x > L.right) d = L.right - c;
      if (c - d < L.left - 5) d = c - L.left;
      nMirror = nPoint == 3 ? 1 : nPoint == 5 ? 7 : 8;
      break;
    default: return;
  }
  // The dragged side moves first and its mirror second, each going through the fixed-height checks
  // against the opposite side.
  CRectangularSnakeWithFixedHeight::MovePoint(nPoint, CPoint(c + d, pt.y));
  CRectangularSnakeWithFixedHeight::MovePoint(nMirror, CPoint(c - d, pt.y));
}

void CVerticalBarSnake::Draw(CDC* pDC, const RECT&) {
  if (!pDC || !HasFixedPoints()) return;
  const CPoint tl = snakes::ScalePointToDevice(pDC, Dev(TL)), br = snakes::ScalePointToDevice(pDC, Dev(BR));
  const CPoint tm = snakes::ScalePointToDevice(pDC, Dev(TM)), bm = snakes::ScalePointToDevice(pDC, Dev(BM));
  const int nWidth = snakes::ScaleXToDevice(pDC, 1);
  // Runs from the top right down, along the bottom and up to the top left. The top is left open
  // because it is drawn solid below, together with the centre line.
  const POINT sides[4] = {{br.x, tl.y}, {br.x, br.y}, {tl.x, br.y}, {tl.x, tl.y}};
  snakes::StyledPolyline(pDC, sides, 4, PS_DOT, nWidth, PALETTERGB(0, 0, 0));
  CSelectedPen solid(pDC, PS_SOLID, nWidth, PALETTERGB(0, 0, 0));
  pDC->MoveTo(bm);
  pDC->LineTo(tm);
  pDC->MoveTo(tl);
  pDC->LineTo(br.x, tl.y);
  DrawSideHandles(pDC);
}
