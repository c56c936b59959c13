/*
 * Selects a ring sector of a spectrum by two angles and two radii, which are the real state; the
 * four handle points are derived from them. A drag turns the mouse position into an offset from
 * the centre, changes the angles or radii, and lets PlacePoints rebuild real points, device points
 * and bounds. FitToStudiable has to run before the centre and scales match a surface, and it also
 * goes back to the default sector. Hit tests and line crossings measure the radii from the first
 * two handles, so those must be in step with the parameters.
 */
#include "FrequencyPortionSnake.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "KXBaseMatrix.h"
#include "Mask.h"
#include "SnakeDeviceScale.h"
#include "SnakeDrawing.h"
#include "Utilities.h"

IMPLEMENT_SERIAL(CFrequencyPortionSnake, CSnake, VERSIONABLE_SCHEMA | 2)

namespace {

constexpr double kTwoPi = 2 * M_PI;

// fmod keeps the sign of its argument, so a negative angle needs one more turn: -90 degrees
// becomes 270.
double IntoOneTurn(double a) {
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}

// Whether direction phi lies in the sector from a2 up to a1 (turning with the angle).
bool InSector(double phi, double a2, double a1) {
  // The upper edge and phi are lifted by a turn when they fall below a2, which handles sectors
  // across zero. From 350 to 10 degrees the upper edge becomes 370; a direction of 5 becomes 365
  // and is inside, 20 becomes 380 and is outside.
  a2 = IntoOneTurn(a2);
  a1 = IntoOneTurn(a1);
  if (a1 < a2) a1 += kTwoPi;
  phi = IntoOneTurn(phi);
  if (phi < a2) phi += kTwoPi;
  return phi <= a1;
}

double Distance(const CRealPoint& a, const CRealPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

CFrequencyPortionSnake::CFrequencyPortionSnake() {
  m_nKind = SNAKE_FREQUENCY_PORTION;
  m_bMarkHandles = 0;
}

CFrequencyPortionSnake::CFrequencyPortionSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX,
                                               int nZoomY, CRealPoint ptStart)
    : CSnake(pLimits, bMarkHandles, bInnerMargin, nZoomX, nZoomY, ptStart) {
  m_nKind = SNAKE_FREQUENCY_PORTION;
}

void CFrequencyPortionSnake::Serialize(CArchive& ar) {
  const UINT nSchema = SerializeArchiveBase(ar, RUNTIME_CLASS(CSnake));
  CSnake::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_dAngle1 << m_dAngle2 << m_dInnerRadius << m_dOuterRadius << m_dScaleX << m_dScaleY;
  } else {
    // The values go through a local array so that they are checked for being finite before they
    // reach the members.
    double v[6];
    for (double& d : v) ar >> d;
    RequireFinite(ar, v, 6);
    m_dAngle1 = v[0], m_dAngle2 = v[1], m_dInnerRadius = v[2], m_dOuterRadius = v[3];
    m_dScaleX = v[4], m_dScaleY = v[5];
  }
  SerializeReserved(ar, nSchema, FALSE);
}

// Angles of 292.5 and 247.5 degrees give 247.5 + 22.5 = 270. For a sector across zero, such as 10
// and 350, the half difference of 170 is folded to 10 and the result is 360. This holds for
// sectors up to half a turn, the range that the side tests in MovePoint keep.
double CFrequencyPortionSnake::Bisector() const {
  double h = std::fabs(m_dAngle2 - m_dAngle1) / 2;
  if (h > M_PI / 2) h = std::fabs(h - M_PI);
  return m_dAngle2 + h;
}

void CFrequencyPortionSnake::RecomputeCentre() {
  m_ptCentre = CRealPoint(0.5 / m_nSpectrumNx / m_nZoomX + 0.5, 0.5 / m_nSpectrumNy / m_nZoomY + 0.5);
}

// The order matters to the other methods: inner radius, outer radius, first angle, second angle.
// Device points are set straight from the limits: with limits 0 to 512, an x of 0.501953125 lands
// on pixel 257.
void CFrequencyPortionSnake::PlacePoints() {
  const CRealPoint& c = m_ptCentre;
  const double m = Bisector(), mid = (m_dInnerRadius + m_dOuterRadius) / 2;
  auto at = [&](double r, double a) { return CRealPoint(c.x + m_dScaleX * r * std::cos(a), c.y + m_dScaleY * r * std::sin(a)); };
  const CRealPoint p[4] = {at(m_dInnerRadius, m), at(m_dOuterRadius, m), at(mid, m_dAngle1), at(mid, m_dAngle2)};
  SetFixedPoints(p, 4);
  const RECT& L = m_rcLimits;
  for (int i = 0; i < 4; ++i)
    m_pDevicePoints[static_cast<size_t>(i)] =
        CPoint(SaturatedLong(L.left + (L.right - L.left) * p[i].x), SaturatedLong(L.top + (L.bottom - L.top) * p[i].y));
  UpdateBounds();
}

void CFrequencyPortionSnake::CopyDefiningPoints(CRealPoint* pBuffer) const {
  if (!pBuffer || !HasFixedPoints()) return;
  const CRealPoint& c = m_ptCentre;
  auto windowed = [&](double x, double y) { return CRealPoint(x / m_nZoomX + m_ptStart.x, y / m_nZoomY + m_ptStart.y); };
  auto arcEnd = [&](double r, double a) {
    return windowed(c.x + m_dScaleX * r * std::cos(a), c.y + m_dScaleY * r * std::sin(a));
  };
  pBuffer[0] = arcEnd(m_dInnerRadius, m_dAngle1);
  pBuffer[1] = arcEnd(m_dInnerRadius, m_dAngle2);
  pBuffer[2] = arcEnd(m_dOuterRadius, m_dAngle2);
  pBuffer[3] = arcEnd(m_dOuterRadius, m_dAngle1);
  pBuffer[4] = windowed(c.x + m_dScaleX * m_dInnerRadius, c.y + m_dScaleY * m_dInnerRadius);
  pBuffer[5] = windowed(c.x + m_dScaleX * m_dOuterRadius, c.y + m_dScaleY * m_dOuterRadius);
  // The last two entries differ from the others: they are offsets from the centre with the scales
  // divided out, and are not mapped into the window.
  const CRealPoint& p3 = m_pRealPoints[2];
  const CRealPoint& p4 = m_pRealPoints[3];
  pBuffer[6] = CRealPoint((p3.x - c.x) / m_dScaleX, (p3.y - c.y) / m_dScaleY);
  pBuffer[7] = CRealPoint((p4.x - c.x) / m_dScaleX, (p4.y - c.y) / m_dScaleY);
}

// The default bisector points straight up, so both radius handles share the centre's x, and the
// two angles have equal sines, so one y serves both angle handles. Centre and scales are read here
// and must be set beforehand.
void CFrequencyPortionSnake::SetDefaultPoints() {
  m_dInnerRadius = 0.125;
  m_dOuterRadius = 0.375;
  m_dAngle1 = kDefaultAngle1;
  m_dAngle2 = kDefaultAngle2;
  const CRealPoint& c = m_ptCentre;
  const double mid = (m_dInnerRadius + m_dOuterRadius) / 2;
  auto windowed = [&](double x, double y) { return CRealPoint(x / m_nZoomX + m_ptStart.x, y / m_nZoomY + m_ptStart.y); };
  const double y34 = c.y + std::sin(m_dAngle1) * m_dScaleY * mid;
  const CRealPoint p[4] = {windowed(c.x, c.y - m_dScaleY * m_dInnerRadius), windowed(c.x, c.y - m_dScaleY * m_dOuterRadius),
                           windowed(c.x + std::cos(m_dAngle1) * m_dScaleX * mid, y34),
                           windowed(c.x + std::cos(m_dAngle2) * m_dScaleX * mid, y34)};
  SetFixedPoints(p, 4);
}

BOOL CFrequencyPortionSnake::FitToStudiable(const CKXBaseMatrix* pMatrix) {
  if (!pMatrix) return FALSE;
  FreePoints();
  const double sx = 1.0 / pMatrix->GetStepMm(1), sy = 1.0 / pMatrix->GetStepMm(2);
  if (std::isfinite(sx) && std::isfinite(sy) && sx > 0 && sy > 0) {
    // The axis with the larger frequency range gets the smaller scale, so a circle in frequency is
    // drawn round. Steps of 0.5 and 1 mm give sx 2 and sy 1, hence an X scale of 0.5 and a Y scale
    // of 1.
    if (sy < sx) m_dScaleX = sy / sx, m_dScaleY = 1.0;
    else m_dScaleY = sx / sy, m_dScaleX = 1.0;
  } else {
    m_dScaleX = m_dScaleY = 1.0;
  }
  m_nSpectrumNx = NextPowerOfTwo(pMatrix->GetNx());
  m_nSpectrumNy = NextPowerOfTwo(pMatrix->GetNy());
  RecomputeCentre();
  SetDefaultPoints();
  return TRUE;
}

// Keeps the present angles and radii and recomputes just the centre and the points; FALSE as long
// as the spectrum sizes are unset.
BOOL CFrequencyPortionSnake::RebuildPoints() {
  if (m_nSpectrumNx <= 0 || m_nSpectrumNy <= 0) return FALSE;
  RecomputeCentre();
  PlacePoints();
  return TRUE;
}

CRealPoint CFrequencyPortionSnake::RelativePosition(CPoint pt) const {
  const CRealPoint p = DeviceToReal(pt);
  // From the centre itself: it already sits half a cell off the middle.
  if (m_nSpectrumNx > 0 && m_nSpectrumNy > 0)
    return CRealPoint((p.x - m_ptCentre.x) * m_nZoomX / m_dScaleX, (p.y - m_ptCentre.y) * m_nZoomY / m_dScaleY);
  return CRealPoint(p.x - m_ptCentre.x, p.y - m_ptCentre.y);
}

void CFrequencyPortionSnake::MovePoint(int nPoint, CPoint pt) {
  if (!HasFixedPoints()) return;
  const CRealPoint q = RelativePosition(pt);
  const double m = Bisector();
  // Projects the mouse on the bisector, so sideways movement does not change a radius. With an
  // outer radius of 0.375, a projection of 0.5 sets the inner radius to 0.375, and a negative one
  // sets it to 0.
  const double along = q.x * std::cos(m) + q.y * std::sin(m);
  switch (nPoint) {
    case 1: m_dInnerRadius = std::clamp(along, 0.0, std::max(0.0, m_dOuterRadius)); break;
    case 2: m_dOuterRadius = std::max(along, m_dInnerRadius); break;
    case 3:
      // Only on the first angle's side of the second edge: the sector never turns inside out.
      if (q.y * std::cos(m_dAngle2) - q.x * std::sin(m_dAngle2) >= 0) m_dAngle1 = IntoOneTurn(std::atan2(q.y, q.x));
      break;
    case 4:
      // The expression has the sign of the sine of the mouse angle minus the first angle. With the
      // first angle at 292.5 degrees, 200 is accepted and 300 is refused.
      if (q.y * std::cos(m_dAngle1) - q.x * std::sin(m_dAngle1) <= 0) m_dAngle2 = IntoOneTurn(std::atan2(q.y, q.x));
      break;
    default: UpdateBounds(); return;
  }
  PlacePoints();
}

int CFrequencyPortionSnake::MoveBy(CPoint ptMouse) {
  if (!HasFixedPoints()) return m_nCount;
  const CRealPoint q = RelativePosition(ptMouse);
  double h = std::fabs(m_dAngle2 - m_dAngle1) / 2;
  if (h > M_PI / 2) h = std::fabs(h - M_PI);
  const double k = m_dInnerRadius != 0 ? m_dOuterRadius / m_dInnerRadius : -1;
  const double phi = IntoOneTurn(std::atan2(q.y, q.x));
  m_dAngle1 = IntoOneTurn(phi + h);
  m_dAngle2 = IntoOneTurn(phi - h);
  const double d = std::hypot(q.x, q.y);
  // The mean radius becomes d while the ratio k of the radii stays. Radii 0.125 and 0.375 have k =
  // 3, so d = 0.5 gives 0.25 and 0.75. An inner radius of 0 has no ratio; it stays 0 and the outer
  // becomes 2 * d.
  if (k > 0) m_dInnerRadius = 2 * d / (k + 1), m_dOuterRadius = 2 * d * k / (k + 1);
  else m_dInnerRadius = 0, m_dOuterRadius = 2 * d;
  PlacePoints();
  return m_nCount;
}

void CFrequencyPortionSnake::MirrorThroughCentre() {
  for (int i = 0; i < m_nCount; ++i) {
    CRealPoint& p = m_pRealPoints[static_cast<size_t>(i)];
    p = CRealPoint(2 * m_ptCentre.x - p.x, 2 * m_ptCentre.y - p.y);
  }
  // Reflecting through the centre equals half a turn. The sums may pass a full turn, which
  // InSector reduces again.
  m_dAngle1 += M_PI;
  m_dAngle2 += M_PI;
}

BOOL CFrequencyPortionSnake::UpdateBounds() {
  if (m_nCount <= 0) return FALSE;
  m_rcBounds = m_rcLimits;
  return TRUE;
}

BOOL CFrequencyPortionSnake::HitTestBody(UINT, CPoint pt) {
  // With the flag off every position counts as a hit, even before there are points.
  if (!m_bBodyInSector) return TRUE;
  if (!HasFixedPoints()) return FALSE;
  const CRealPoint p = DeviceToReal(pt);
  const CRealPoint q(p.x - m_ptCentre.x, p.y - m_ptCentre.y);
  if (!InSector(std::atan2(q.y, q.x), m_dAngle2, m_dAngle1)) return FALSE;
  const double len = std::hypot(q.x, q.y);
  return len >= Distance(m_pRealPoints[0], m_ptCentre) && len <= Distance(m_pRealPoints[1], m_ptCentre);
}

BOOL CFrequencyPortionSnake::HasMarkInside(const CMask* pMask, const CMask* pShapeMask, BYTE mark) {
  return HasMarkAnywhere(pMask, pShapeMask, MASK_MEASURED, mark);
}

BOOL CFrequencyPortionSnake::HasMarkOutside(const CMask* pMask, const CMask* pShapeMask, BYTE mark) {
  return pMask && HasMarkOutsideInLimits(pMask, pShapeMask, mark);
}

TSegmentIntersectionWithSnake CFrequencyPortionSnake::IntersectLine(CRealPoint a, CRealPoint b) {
  TSegmentIntersectionWithSnake r;
  if (!HasFixedPoints()) return r;
  const double back = std::atan2(a.y - b.y, a.x - b.x);
  const double dInner = Distance(m_ptCentre, m_pRealPoints[0]), dOuter = Distance(m_ptCentre, m_pRealPoints[1]);
  // The line runs through the centre at parameter 0.5: the sector on the b side, or its mirror.
  if (InSector(back + M_PI, m_dAngle2, m_dAngle1)) {
    r.bIntersects = TRUE;
    r.dStart = std::min(1.0, dInner + 0.5);
    r.dEnd = std::min(1.0, dOuter + 0.5);
  }
  if (InSector(back, m_dAngle2, m_dAngle1)) {
    r.bIntersects = TRUE;
    r.dStart = std::max(0.0, 0.5 - dOuter);
    r.dEnd = std::max(0.0, 0.5 - dInner);
  }
  return r;
}

void CFrequencyPortionSnake::Draw(CDC* pDC, const RECT&) {
  if (!pDC || !HasFixedPoints()) return;
  if (m_bAnchoredDrag)
    m_ptDragAnchor = CPoint((m_rcBounds.left + m_rcBounds.right) / 2, (m_rcBounds.top + m_rcBounds.bottom) / 2);
  const int nSaved = pDC->SaveDC();
  const RECT L = snakes::ScaleRectToDeviceDpi(pDC, m_rcLimits);
  pDC->IntersectClipRect(&L);
  const double w = L.right - L.left, hgt = L.bottom - L.top;
  const double cx = L.left + w * m_ptCentre.x, cy = L.top + hgt * m_ptCentre.y;
  // Points on the grid of screen pixels, so that the printed pattern is the screen's scaled.
  const int nUnit = snakes::ScaleYToDeviceDpi(pDC, 1);
  // Rounds to multiples of nUnit: with a unit of 4, a coordinate of 103 becomes 104.
  auto at = [&](double r, double a) {
    return CPoint(RoundToLong((cx + w * m_dScaleX * r * std::cos(a)) / nUnit) * nUnit,
                  RoundToLong((cy + hgt * m_dScaleY * r * std::sin(a)) / nUnit) * nUnit);
  };
  {
    const int nWidth = snakes::ScaleXToDevice(pDC, m_nPenWidth);
    for (double r : {m_dInnerRadius, m_dOuterRadius}) {
      const RECT box{RoundToLong(cx - w * m_dScaleX * r), RoundToLong(cy - hgt * m_dScaleY * r),
                     RoundToLong(cx + w * m_dScaleX * r), RoundToLong(cy + hgt * m_dScaleY * r)};
      // Arcs turn counter-clockwise on the screen: from the first angle's end to the second's.
      snakes::StyledArc(pDC, box, at(r, m_dAngle1), at(r, m_dAngle2), nUnit, PS_DOT, nWidth, PALETTERGB(0, 0, 0));
    }
    for (double a : {m_dAngle1, m_dAngle2}) {
      const POINT ends[2] = {at(m_dInnerRadius, a), at(m_dOuterRadius, a)};
      snakes::StyledPolyline(pDC, ends, 2, PS_DOT, nWidth, PALETTERGB(0, 0, 0));
    }
  }
  DrawHandles(pDC, RECT{0, 0, 0, 0});
  pDC->RestoreDC(nSaved);
}
