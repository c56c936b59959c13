/*
 * Converts between places on a disc or matrix and its samples, and lays out a disc's radial scan
 * lines for drawing. BuildDiscGeometry reduces a matrix to a TDiscGeometry in radians and
 * millimetres, and DiscPolarToIndex uses that to turn a radius and angle into a fractional column
 * and row. ComputeDiscRadialLines works apart from them, straight from the matrix axes.
 */
#include "DiscGeometry.h"

#include <cmath>
#include <vector>

#include "DiscMatrix.h"
#include "KXObject.h"
#include "Units.h"

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
bool Kind6(const CKXBaseMatrix* d) { return d->GetStudiableType() == STUDIABLE_DISC; }
double F(const CString& u) { return UnitToMillimetreFactor(u); }
}  // namespace

// On a disc the radius runs along X; for another kind of matrix it runs along Y.
double GetDiscRadialOrigin(const CKXBaseMatrix* d) {
  if (!d) return 0;
  return Kind6(d) ? d->m_dXOffset * F(d->m_strXLengthUnit) : d->m_dYOffset * F(d->m_strYLengthUnit);
}

double GetDiscAngularOrigin(const CKXBaseMatrix* d) {
  if (!d) return 0;
  return Kind6(d) ? d->m_dYOffset * AngleUnitToRadianFactor(d->m_strYLengthUnit)
                  : d->m_dXOffset * F(d->m_strYLengthUnit);
}

double GetDiscExtent(const CKXBaseMatrix* d) {
  if (!d) return 0;
  double e = GetMatrixLengthX(*d);
  return GetDiscRadialOrigin(d) < 0 ? 2 * e : e;
}

// A null matrix leaves g zeroed, for which DiscPolarToIndex answers column 0 and row 0.
void BuildDiscGeometry(const CKXBaseMatrix* d, TDiscGeometry& g) {
  g = TDiscGeometry{};
  if (!d) return;
  bool k6 = Kind6(d);
  g.nAngularCount = k6 ? d->GetNy() : d->GetNx();
  g.nRadialCount = k6 ? d->GetNx() : d->GetNy();
  g.dAngularStart = GetDiscAngularOrigin(d);
  g.dAngularExtent = GetMatrixLengthX(*d);
  g.dAngularStep = k6 ? d->m_dYStep * AngleUnitToRadianFactor(d->m_strYStepUnit) : d->m_dXStep * F(d->m_strXStepUnit);
  g.dRadialStart = GetDiscRadialOrigin(d);
  g.dRadialExtent = GetMatrixLengthY(*d);
  g.dRadialStep = k6 ? d->m_dXStep * F(d->m_strXStepUnit) : d->m_dYStep * F(d->m_strYStepUnit);
  g.bFullTurn = k6 && GetDiscExtent(d) >= kTwoPi;
  g.bDiameterSampling = g.dRadialStart < 0;
}

void DiscPolarToIndex(double r, double th, const TDiscGeometry& g, double& col, double& row) {
  // fmod keeps the sign of its first operand, so a negative result needs one more turn to land in
  // 0 to 2 pi.
  double a = std::fmod(th - g.dAngularStart, kTwoPi);
  if (a < 0) a += kTwoPi;
  double rr = r - g.dRadialStart;
  if (a > g.dAngularExtent && g.bDiameterSampling) {
    double a2 = std::fmod(a + kPi, kTwoPi);
    if (g.bFullTurn && a2 <= g.dAngularStep + g.dAngularExtent) {
      a = a2;
      // A diameter also covers the opposite angle, read from its other end: with start -5 and
      // extent 10, radius 3 gives 8, mirrored to 2, the place of radius -3.
      rr = g.dRadialExtent - rr;
    }
  }
  col = g.dRadialExtent != 0 ? rr * (g.nRadialCount - 1) / g.dRadialExtent : 0;
  row = g.dAngularExtent != 0 ? a * (g.nAngularCount - 1) / g.dAngularExtent : 0;
}

void CartesianToPolar(double x, double y, double& r, double& a) {
  r = std::sqrt(x * x + y * y);
  if (x > 0) {
    double q = std::atan(y / x);
    // Angle 0 comes out as 2 pi here; the fmod in DiscPolarToIndex folds it back.
    a = y > 0 ? q : q + kTwoPi;
  } else if (x < 0) {
    a = std::atan(y / x) + kPi;
  } else {
    a = y > 0 ? kPi / 2 : 4.71238898038469;
  }
}

BOOL ComputeDiscRadialLines(const CKXObject* pDisc, const IDiscLineView& view, std::vector<TDiscLine>& lines) {
  const auto* disc = dynamic_cast<const CKXBaseMatrix*>(pDisc);
  if (!disc || disc->GetStudiableType() != STUDIABLE_DISC) return FALSE;
  const double step = disc->GetStep(AXIS_Y) * AngleUnitToRadianFactor(disc->GetStepUnit(AXIS_Y));
  const int count = disc->GetNy();
  const double o = disc->GetAxisOffset(AXIS_X), r = disc->GetXExtent();
  // Without a radius range the fractions divide by zero.
  if (!std::isfinite(o) || !std::isfinite(r) || !std::isfinite(step) || r == 0.0 || r + o == 0.0) return FALSE;
  double a = 0, b = 1;
  if (o >= 0) {
    // With offset 2 and extent 8 the line runs from 0.2 of the outer radius to the rim, b staying
    // 1.
    a = o / (r + o);
  } else if (r / 2 > std::fabs(o)) {
    a = 2 * o / r;
  } else {
    a = -1;
    b = -o / (r + o);
  }
  lines.assign(count > 0 ? static_cast<size_t>(count) : 0, TDiscLine{});
  double theta = 0;
  for (int i = 0; i < count; ++i, theta += step) {
    const double c = std::cos(theta), s = std::sin(theta);
    // Maps -1..1 to 0..1 and turns Y over, since frame fractions grow downwards.
    view.FractionsToLine((a * c + 1) / 2, 1 - (a * s + 1) / 2, (b * c + 1) / 2, 1 - (b * s + 1) / 2, lines[i].v);
  }
  return TRUE;
}
