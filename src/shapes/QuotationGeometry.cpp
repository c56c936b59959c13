/*
 * Converts between profile coordinates, pixels and millimetres on the output device, and supplies
 * the vector arithmetic used with them. SetDevice fills in the pixel size of a TQuotationView, and
 * CanDraw should hold before points are converted, since the conversions divide by the view's
 * sizes without testing them. Profile Y grows upwards and device Y downwards.
 */
#include "QuotationGeometry.h"

#include <cmath>

#include "DC.h"
#include "Utilities.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180;
}  // namespace

// The sizes are cleared first, so a failure makes CanDraw return false. A device 320 mm wide with
// 1280 pixels gives 0.25 mm per pixel.
BOOL TQuotationView::SetDevice(CDC* pDC) {
  dMmPerPixelX = dMmPerPixelY = 0;
  if (!pDC) return FALSE;
  const int hs = pDC->GetDeviceCaps(HORZSIZE), hr = pDC->GetDeviceCaps(HORZRES);
  const int vs = pDC->GetDeviceCaps(VERTSIZE), vr = pDC->GetDeviceCaps(VERTRES);
  if (hs <= 0 || hr <= 0 || vs <= 0 || vr <= 0) return FALSE;
  dMmPerPixelX = static_cast<double>(hs) / hr;
  dMmPerPixelY = static_cast<double>(vs) / vr;
  return TRUE;
}

BOOL TQuotationView::CanDraw() const {
  return dVisibleWidth > 0 && dVisibleHeight > 0 && rcClient.right > rcClient.left &&
         rcClient.bottom > rcClient.top && dMmPerPixelX > 0 && dMmPerPixelY > 0;
}

RECT TQuotationView::LabelArea() const {
  return rcLabels.right > rcLabels.left && rcLabels.bottom > rcLabels.top ? rcLabels : rcClient;
}

double TQuotationView::ScaleX() const { return (rcClient.right - rcClient.left) / dVisibleWidth; }

// Isotropic views take the X scale, and the visible height plays no part.
double TQuotationView::ScaleY() const {
  return bIsotropic ? ScaleX() : (rcClient.bottom - rcClient.top) / dVisibleHeight;
}

LONG RoundToPixel(double dValue) { return RoundToLong(dValue); }

// The view centre lands in the middle of the client area. With 400 by 200 pixels from (0, 0), a
// centre of (0, 0), scales of 4 and 0.25 mm per pixel, (10, 5) becomes pixel (240, 80), then (60,
// 20) mm.
CRealPoint ProfileToDeviceMm(const TQuotationView& view, const CRealPoint& p) {
  const double px = (view.rcClient.left + view.rcClient.right) / 2.0 + view.ScaleX() * (p.x - view.ptCentre.x);
  const double py = (view.rcClient.top + view.rcClient.bottom) / 2.0 - view.ScaleY() * (p.y - view.ptCentre.y);
  return CRealPoint(px * view.dMmPerPixelX, py * view.dMmPerPixelY);
}

CRealPoint DeviceMmToProfile(const TQuotationView& view, const CRealPoint& p) {
  const double px = p.x / view.dMmPerPixelX, py = p.y / view.dMmPerPixelY;
  return CRealPoint(view.ptCentre.x + (px - (view.rcClient.left + view.rcClient.right) / 2.0) / view.ScaleX(),
                    view.ptCentre.y - (py - (view.rcClient.top + view.rcClient.bottom) / 2.0) / view.ScaleY());
}

// Scales without offset and, unlike ProfileToDeviceMm, without turning Y over.
CRealPoint VectorToDeviceMm(const TQuotationView& view, const CRealPoint& v) {
  return CRealPoint(view.ScaleX() * v.x * view.dMmPerPixelX, view.ScaleY() * v.y * view.dMmPerPixelY);
}

double LengthXToDeviceMm(const TQuotationView& view, double dLength) {
  return view.ScaleX() * dLength * view.dMmPerPixelX;
}

POINT DeviceMmToPixel(const TQuotationView& view, const CRealPoint& p) {
  return POINT{RoundToPixel(p.x / view.dMmPerPixelX), RoundToPixel(p.y / view.dMmPerPixelY)};
}

CRealPoint PixelsToDeviceMm(const TQuotationView& view, double dx, double dy) {
  return CRealPoint(dx * view.dMmPerPixelX, dy * view.dMmPerPixelY);
}

// Degrees, counted anticlockwise on screen: 90 gives a point above the origin, with smaller y.
CRealPoint PointAtAngle(double dDistance, double dAngle, const CRealPoint& origin) {
  return CRealPoint(origin.x + dDistance * std::cos(dAngle * kDegree), origin.y - dDistance * std::sin(dAngle * kDegree));
}

// From (0, 0) to (-1, -1) the bQuadrant form gives 135 degrees, in radians, and the other -45,
// which ignores the line's direction. Coincident points give pi / 2.
double LineAngleRad(const CRealPoint& a, const CRealPoint& b, BOOL bQuadrant) {
  const double dx = b.x - a.x, dy = a.y - b.y;  // screen Y turned upwards
  if (dx == 0) return dy >= 0 ? kPi / 2 : -kPi / 2;
  return bQuadrant ? std::atan2(dy, dx) : std::atan(dy / dx);
}

void DrawLineMm(CDC* pDC, const TQuotationView& view, const CRealPoint& a, const CRealPoint& b) {
  pDC->MoveTo(DeviceMmToPixel(view, a));
  pDC->LineTo(DeviceMmToPixel(view, b));
}

CRealPoint AddVectors(const CRealPoint& a, const CRealPoint& b) { return CRealPoint(a.x + b.x, a.y + b.y); }
CRealPoint SubtractVectors(const CRealPoint& a, const CRealPoint& b) { return CRealPoint(a.x - b.x, a.y - b.y); }
CRealPoint ScaleVector(const CRealPoint& v, double f) { return CRealPoint(v.x * f, v.y * f); }
CRealPoint NegateVector(const CRealPoint& v) { return CRealPoint(-v.x, -v.y); }
double VectorLength(const CRealPoint& v) { return std::hypot(v.x, v.y); }

CRealPoint NormaliseVector(const CRealPoint& v) {
  const double n = VectorLength(v);
  return n > 0 ? CRealPoint(v.x / n, v.y / n) : CRealPoint();
}

// The sum halves the angle only for vectors of equal length. Opposite ones cancel out, so u turned
// by a quarter is returned: (1, 0) and (-1, 0) give (0, 1).
CRealPoint BisectorOfPair(const CRealPoint& u, const CRealPoint& v) {
  const CRealPoint s = AddVectors(u, v);
  if (std::fabs(s.x) < 1e-6 && std::fabs(s.y) < 1e-6) return CRealPoint(-u.y, u.x);
  return NormaliseVector(ScaleVector(s, 0.5));
}

BOOL VectorAngle(const CRealPoint& v, double& dAngle) {
  if (std::fabs(VectorLength(v) - 1.0) > 1e-6) return FALSE;
  double a = std::atan2(v.y, v.x);
  if (a < 0) a += 2 * kPi;
  // A tiny negative angle plus 2 pi can round to 2 pi itself, which would break the range from 0
  // to below 2 pi.
  if (a >= 2 * kPi) a = 0;
  dAngle = a;
  return TRUE;
}
