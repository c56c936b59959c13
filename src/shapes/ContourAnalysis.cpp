/*
 * Fits lines and circles to ranges of profile points and stretches such elements along the profile
 * while the points stay close to them. The constructor loads the points in millimetres, and from
 * then on ranges are indexes into m_Points. FitLine and FitCircle do the arithmetic; the Make
 * methods wrap a fit into an element, and the Grow methods extend an element that already has one.
 * SegmentProfile combines these into an automatic division into straight segments and then cuts
 * neighbours that overlap.
 */
#include "ContourAnalysis.h"

#include <algorithm>
#include <cmath>

#include "Utilities.h"

namespace {

// Distances are compared with the reference deviation allowing for rounding (mm): points of a
// perfect line or circle must not stop the growth by a last-bit difference.
constexpr double kGrowthSlack = 1e-12;

}  // namespace

CContourAnalysis::CContourAnalysis(const CKXMatrix16* pProfile) : m_pProfile(pProfile) { LoadProfilePoints(); }

// The copy refers to the same profile object but has its own points and tables. A new member has
// to be added here and, unless it belongs to the profile, in operator= as well.
CContourAnalysis::CContourAnalysis(const CContourAnalysis& other)
    : CObject(),
      m_pProfile(other.m_pProfile),
      m_Points(other.m_Points),
      m_Segments(other.m_Segments),
      m_Arcs(other.m_Arcs),
      m_ContourPoints(other.m_ContourPoints),
      m_nNextID(other.m_nNextID),
      m_dTolerance(other.m_dTolerance),
      m_dShortestSegment(other.m_dShortestSegment),
      m_dLongestSegment(other.m_dLongestSegment),
      m_dShortestRadius(other.m_dShortestRadius),
      m_dLongestRadius(other.m_dLongestRadius) {}

// The copied elements keep their sample indexes, which have a meaning only if both sides hold
// matching points. CopyFromSameProfile checks the profiles and copies the points before it comes
// here.
CContourAnalysis& CContourAnalysis::operator=(const CContourAnalysis& other) {
  if (this == &other) return *this;
  m_Segments = other.m_Segments;
  m_Arcs = other.m_Arcs;
  m_ContourPoints = other.m_ContourPoints;
  m_nNextID = other.m_nNextID;
  m_dTolerance = other.m_dTolerance;
  m_dShortestSegment = other.m_dShortestSegment;
  m_dLongestSegment = other.m_dLongestSegment;
  m_dShortestRadius = other.m_dShortestRadius;
  m_dLongestRadius = other.m_dLongestRadius;
  return *this;
}

CContourAnalysis::~CContourAnalysis() = default;

// Point i is sample i, with X starting at 0. Loading again also undoes a rotation of the points,
// but leaves the elements as they are.
void CContourAnalysis::LoadProfilePoints() {
  m_Points.clear();
  if (!m_pProfile) return;
  const double dx = m_pProfile->GetStepMm(1), dz = m_pProfile->GetStepMm(3);
  const LONG* z = m_pProfile->GetSamples();
  m_Points.reserve(static_cast<size_t>(m_pProfile->m_nx));
  for (int i = 0; i < m_pProfile->m_nx; ++i) m_Points.emplace_back(i * dx, dz * z[i]);
}

// Zero stands for a missing profile; SegmentProfile and ShortestSegmentPoints test for a positive
// length or step before they divide.
double CContourAnalysis::GetXStepMm() const { return m_pProfile ? m_pProfile->GetStepMm(1) : 0.0; }

BOOL CContourAnalysis::FitLine(int nFirst, int nLast, double& dSlope, double& dIntercept) const {
  dSlope = dIntercept = 0;
  const int nx = GetPointCount();
  if (nFirst < 0 || nFirst >= nx) return FALSE;
  // Abscissas are taken relative to the first point, which keeps the sums small and the
  // determinant accurate far along the profile.
  const double x0 = m_Points[static_cast<size_t>(nFirst)].x;
  double Su = 0, Sy = 0, Suy = 0, Suu = 0;
  for (int i = nFirst; i < std::min(nx, nLast); ++i) {
    const double u = m_Points[static_cast<size_t>(i)].x - x0, y = m_Points[static_cast<size_t>(i)].y;
    Su += u;
    Sy += y;
    Suy += u * y;
    Suu += u * u;
  }
  const double m = nLast - nFirst;
  const double det = m * Suu - Su * Su;
  // One abscissa (or none) defines no line of the form y = a x + b.
  if (det == 0) return FALSE;
  dSlope = (m * Suy - Su * Sy) / det;
  // Moves the intercept back to the true origin. For (10,1), (11,3), (12,5) the shifted fit gives
  // slope 2 and intercept 1, so the result is 1 - 10 * 2 = -19.
  dIntercept = (Sy * Suu - Su * Suy) / det - x0 * dSlope;
  return TRUE;
}

// Solves the normal equations of u² + y² - 2Au - 2By + F = 0 by elimination, where u is X relative
// to the first point. The centre is (A, B) and the squared radius A² + B² - F. Unlike in FitLine,
// the last index is part of the range.
void CContourAnalysis::FitCircle(int nFirst, int nLast, double& dCentreX, double& dCentreY, double& dRadius) const {
  dCentreX = dCentreY = dRadius = 0;
  const int nx = GetPointCount();
  if (nFirst < 0 || nFirst >= nx) return;
  nLast = std::min(nLast, nx - 1);
  const double x0 = m_Points[static_cast<size_t>(nFirst)].x;
  double Su = 0, Suu = 0, Suuu = 0, Sy = 0, Syy = 0, Syyy = 0, Suy = 0, Suuy = 0, Suyy = 0;
  for (int i = nFirst; i <= nLast; ++i) {
    const double u = m_Points[static_cast<size_t>(i)].x - x0, y = m_Points[static_cast<size_t>(i)].y;
    Su += u;
    Suu += u * u;
    Suuu += u * u * u;
    Sy += y;
    Syy += y * y;
    Syyy += y * y * y;
    Suy += u * y;
    Suuy += u * u * y;
    Suyy += u * y * y;
  }
  const double n = nLast - nFirst + 1;
  const double a11 = 2 * Suu, a12 = 2 * Suy, a13 = -Su, b1 = -(Suuu + Suyy);
  double a22 = 0, a23 = 0, b2 = 0;
  // With a single point a11 is 0; the guards here and below then leave A, B and F at 0, giving
  // radius 0 instead of a division by zero.
  if (a11 != 0) {
    const double k = a12 / a11;
    a22 = 2 * Syy - k * a12;
    a23 = -Sy - k * a13;
    b2 = -(Syyy + Suuy) - k * b1;
  }
  const double det = (a23 * a12 - a22 * a13) * 2 * Su + (-n * a22 - a23 * 2 * Sy) * a11;
  const double F =
      det != 0 ? -((b2 * a12 - a22 * b1) * 2 * Su + (-(Suu + Syy) * a22 - b2 * 2 * Sy) * a11) / det : 0;
  const double B = a22 != 0 ? -(F * a23 + b2) / a22 : 0;
  const double A = a11 != 0 ? -(B * a12 + F * a13 + b1) / a11 : 0;
  dCentreX = x0 + A;
  dCentreY = B;
  // Rounding can push the squared radius slightly below zero, which the square root must not see.
  dRadius = std::sqrt(std::max(0.0, A * A + B * B - F));
}

// The end points are the profile points themselves, not their positions on the fitted line;
// GrowSegment replaces them with points on the line. The identifier is left to the caller.
CSegment CContourAnalysis::MakeSegment(int nFirst, int nLast) const {
  CSegment s;
  FitLine(nFirst, nLast, s.m_dSlope, s.m_dIntercept);
  const int nx = GetPointCount();
  s.m_nStartIndex = nFirst;
  s.m_nEndIndex = nLast;
  if (nFirst >= 0 && nFirst < nx) s.m_ptStart = m_Points[static_cast<size_t>(nFirst)];
  if (nLast >= 0 && nLast < nx) s.m_ptEnd = m_Points[static_cast<size_t>(nLast)];
  if (m_pProfile) s.m_strUnit = m_pProfile->GetLengthUnit(1);
  return s;
}

CSegment::CSegment(const CContourAnalysis& analysis, int nFirst, int nLast) {
  *this = analysis.MakeSegment(nFirst, nLast);
}

// Updates circle and indexes only. End points and orientation keep their old values until the
// caller sets them, as MakeArc and GrowArc do after the last fit.
void CContourAnalysis::RefitArc(CArc& arc, int nFirst, int nLast) const {
  FitCircle(nFirst, nLast, arc.m_ptCentre.x, arc.m_ptCentre.y, arc.m_dRadius);
  arc.m_nStartIndex = nFirst;
  arc.m_nEndIndex = nLast;
}

CArc CContourAnalysis::MakeArc(int nFirst, int nLast) const {
  CArc arc;
  RefitArc(arc, nFirst, nLast);
  if (m_pProfile) arc.m_strUnit = m_pProfile->GetLengthUnit(1);
  const int nx = GetPointCount();
  // Must come before the lambda is used: std::clamp requires a lower limit no greater than the
  // upper one.
  if (nx == 0) return arc;
  auto point = [&](int i) { return m_Points[static_cast<size_t>(std::clamp(i, 0, nx - 1))]; };
  arc.m_ptStart = arc.Project(point(nFirst));
  arc.m_ptEnd = arc.Project(point(nLast));
  // Orientation is 1 when the middle of the arc lies at or below the centre, otherwise 0.
  arc.m_nOrientation = arc.Project(point((nFirst + nLast) / 2)).y <= arc.m_ptCentre.y ? 1 : 0;
  return arc;
}

// The segment must already carry a fitted line, since the limit D is the largest distance within
// the starting range. It is fixed before growth, so later refits cannot loosen it. The left end
// grows first, then the right, and both indexes return the new range.
void CContourAnalysis::GrowSegment(CSegment& segment, int& nFirst, int& nLast) const {
  const int nx = GetPointCount();
  if (nx == 0) return;
  nFirst = std::clamp(nFirst, 0, nx - 1);
  nLast = std::clamp(nLast, nFirst, nx - 1);
  // A period below one point would never come round: refit at every point instead.
  const int c = std::max(1L, static_cast<long>(RoundToLong(m_dShortestSegment / GetXStepMm())));
  auto dist = [&](int i) { return segment.Distance(m_Points[static_cast<size_t>(i)], TRUE); };
  double D = 0;
  for (int i = nFirst; i <= nLast; ++i) D = std::max(D, dist(i));
  D += kGrowthSlack;
  auto refit = [&]() {
    FitLine(nFirst, nLast, segment.m_dSlope, segment.m_dIntercept);
    segment.m_nStartIndex = nFirst;
    segment.m_nEndIndex = nLast;
  };
  for (double d = dist(nFirst); nFirst > 0 && d <= D;) {
    --nFirst;
    d = dist(nFirst);
    if ((nLast - nFirst) % c == 0) refit();
  }
  for (double d = dist(nLast); nLast < nx - 1 && d <= D;) {
    ++nLast;
    d = dist(nLast);
    if ((nLast - nFirst) % c == 0) refit();
  }
  // The range may have changed since the last periodic refit, so line and indexes are brought into
  // step before the end points are placed on the line.
  refit();
  const double x0 = m_Points[static_cast<size_t>(nFirst)].x, x1 = m_Points[static_cast<size_t>(nLast)].x;
  segment.m_ptStart = CRealPoint(x0, segment.Evaluate(x0));
  segment.m_ptEnd = CRealPoint(x1, segment.Evaluate(x1));
}

// Works like GrowSegment with a circle, but refits about twice as often and gives back a point
// that broke the limit.
void CContourAnalysis::GrowArc(CArc& arc, int& nFirst, int& nLast) const {
  const int nx = GetPointCount();
  if (nx == 0) return;
  nFirst = std::clamp(nFirst, 0, nx - 1);
  nLast = std::clamp(nLast, nFirst, nx - 1);
  auto dist = [&](int i) { return arc.Distance(m_Points[static_cast<size_t>(i)], TRUE); };
  double D = 0;
  for (int i = nFirst; i <= nLast; ++i) D = std::max(D, dist(i));
  D += kGrowthSlack;
  const int h = static_cast<int>(RoundToLong(0.5 * m_dShortestSegment / GetXStepMm()));
  const int m = nLast - nFirst;
  // A starting range of more than 50 intervals also caps the period. With h = 200, a range of 60
  // refits every 60 intervals and one of 40 every 200. At least 1 is needed for the modulo.
  const int c = std::max(1, m <= 50 ? h : std::min(m, h));
  bool bLeftFar = false, bRightFar = false;
  for (double d = dist(nFirst); nFirst > 0 && d <= D;) {
    --nFirst;
    d = dist(nFirst);
    bLeftFar = d > D;
    if ((nLast - nFirst) % c == 0) RefitArc(arc, nFirst, nLast);
  }
  for (double d = dist(nLast); nLast < nx - 1 && d <= D;) {
    ++nLast;
    d = dist(nLast);
    bRightFar = d > D;
    if ((nLast - nFirst) % c == 0) RefitArc(arc, nFirst, nLast);
  }
  // The flag reflects the final step of each loop: it is set if growth stopped at a point too far
  // away, and clear if it reached the end of the profile.
  if (bLeftFar) ++nFirst;
  if (bRightFar) --nLast;
  RefitArc(arc, nFirst, nLast);
  arc.m_ptStart = arc.Project(m_Points[static_cast<size_t>(nFirst)]);
  arc.m_ptEnd = arc.Project(m_Points[static_cast<size_t>(nLast)]);
  arc.m_nOrientation = arc.Project(m_Points[static_cast<size_t>((nFirst + nLast) / 2)]).y <= arc.m_ptCentre.y ? 1 : 0;
}

// Appends to m_Segments; Resegment is the variant that starts from empty tables. TRUE comes back
// even if there was nothing to divide.
BOOL CContourAnalysis::SegmentProfile() {
  const int N = GetPointCount();
  if (N < 2 || !m_pProfile) return TRUE;
  const double L = (m_pProfile->m_nx - 1) * GetXStepMm();
  if (!(L > 0)) return TRUE;
  // A window below one point would never advance.
  const int w = std::max(1L, static_cast<long>(RoundToLong(m_dShortestSegment / L * N)));
  auto within = [&](int first, int last, double a, double b) {
    // Turns the vertical residual into a perpendicular distance: with slope 0.75 the divisor is
    // 1.25, so 0.025 above the line counts as 0.02.
    const double n = std::sqrt(a * a + 1);
    for (int i = first; i < last; ++i) {
      const CRealPoint& p = m_Points[static_cast<size_t>(i)];
      if (std::fabs(a * p.x - p.y + b) / n > m_dTolerance) return false;
    }
    return true;
  };
  CSegment work;
  int start = 0, f = w;
  while (f < N) {
    while (true) {
      double a = 0, b = 0;
      FitLine(start, f, a, b);
      if (!within(start, f, a, b)) break;
      f += w;
      if (f >= N) break;
    }
    // Both exits of the inner loop leave f one window past the last accepted end. With w = 100,
    // fits passing at 100, 200 and 300 and failing at 400 give e = 300. If the very first window
    // fails, e equals start.
    int e = f - w;
    FitLine(start, e, work.m_dSlope, work.m_dIntercept);
    work.m_strUnit = m_pProfile->GetLengthUnit(1);
    if (start < e) {
      int first = start, last = e;
      work.m_nStartIndex = first;
      work.m_nEndIndex = last;
      GrowSegment(work, first, last);
      work.m_nID = GetNextID();
      m_Segments.push_back(work);
    } else {
      // No line fits even one window, so it is skipped without a segment; this also keeps the
      // outer loop advancing.
      e += w;
    }
    // The next search starts at the ungrown end, so growth on either side can make neighbours
    // overlap. The pass below resolves that.
    start = e;
    f = e + w;
  }
  for (size_t i = 0; i + 1 < m_Segments.size(); ++i) {
    CSegment& a = m_Segments[i];
    CSegment& b = m_Segments[i + 1];
    if (b.m_ptStart.x < a.m_ptEnd.x) {
      // Overlapping neighbours meet halfway: an end at 320 and a start at 280 both move to 300.
      // Each keeps its own line, so their heights there can differ.
      const int t = (a.m_nEndIndex + b.m_nStartIndex) / 2;
      const double xt = m_Points[static_cast<size_t>(std::clamp(t, 0, N - 1))].x;
      b.m_ptStart = CRealPoint(xt, b.Evaluate(xt));
      b.m_nStartIndex = t;
      a.m_ptEnd = CRealPoint(xt, a.Evaluate(xt));
      a.m_nEndIndex = t;
    }
  }
  return TRUE;
}

// Elements drawn by the user go as well. The identifier counter runs on, so an old identifier does
// not come to mean a new element.
BOOL CContourAnalysis::Resegment() {
  m_Segments.clear();
  m_Arcs.clear();
  m_ContourPoints.clear();
  return SegmentProfile();
}

// Among equally near points the lowest index wins. An empty contour also gives 0, so callers that
// go on to use the point check the count first.
int CContourAnalysis::FindNearestPoint(const CRealPoint& p, BOOL bByXOnly) const {
  int best = 0;
  double dBest = 0;
  for (int i = 0; i < GetPointCount(); ++i) {
    const CRealPoint& q = m_Points[static_cast<size_t>(i)];
    const double d = bByXOnly ? std::fabs(q.x - p.x) : std::hypot(q.x - p.x, q.y - p.y);
    if (i == 0 || d < dBest) {
      best = i;
      dBest = d;
    }
  }
  return best;
}
