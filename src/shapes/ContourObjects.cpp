/*
 * Holds the geometry of contour elements: distances, rotation, hit tests and intersections, plus
 * their archive layout. Distance is virtual, so the base statistics over a range of profile points
 * work for lines, arcs and points alike. Archiving goes through SerializeElement, which frames the
 * base part, the element's own part and a reserved block in a fixed order. An end index is
 * inclusive in the two measuring loops but exclusive in the tolerance test.
 */
#include "ContourObjects.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Archive.h"
#include "ContourAnalysis.h"
#include "DocumentServices.h"
#include "ModelArchive.h"
#include "Utilities.h"

// The number is the schema handed back on reading. CArc stands at 2 because its orientation is
// present only from that schema on; a changed own part needs a higher number and a branch in
// SerializeOwn.
IMPLEMENT_SERIAL(CContourObject, CObject, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CSegment, CContourObject, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CArc, CContourObject, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CContourPoint, CContourObject, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr double kPi = 3.14159265358979323846;

double Length(const CRealPoint& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

}  // namespace

// Turning (1, 0) by pi/2 gives (0, 1), up to rounding.
CRealPoint RotatePoint(const CRealPoint& p, double a) {
  return CRealPoint(p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a));
}

// ---- base -------------------------------------------------------------------------------------------

double CContourObject::GetPeakToValley(const std::vector<CRealPoint>& points) const {
  // Reversed indexes mark an empty range; the loop below also clips the range to the points that
  // exist.
  if (m_nStartIndex > m_nEndIndex) return 0;
  // Both extremes start at 0, so points that all lie on one side give the largest distance, not
  // the spread. Distances of 0.3, -0.2 and 0.1 give 0.3 + 0.2 = 0.5.
  double above = 0, below = 0;
  for (int i = std::max(m_nStartIndex, 0); i <= m_nEndIndex && i < static_cast<int>(points.size()); ++i) {
    const double d = Distance(points[static_cast<size_t>(i)], FALSE);
    if (d > 0)
      above = std::max(above, d);
    else
      below = std::max(below, -d);
  }
  return above + below;
}

double CContourObject::GetMeanDistance(const std::vector<CRealPoint>& points) const {
  double dSum = 0;
  int n = 0;
  for (int i = std::max(m_nStartIndex, 0); i <= m_nEndIndex && i < static_cast<int>(points.size()); ++i, ++n)
    dSum += Distance(points[static_cast<size_t>(i)], TRUE);
  // An empty range has no mean, and the test keeps the division from 0 / 0.
  return n > 0 ? dSum / n : 0;
}

BOOL CContourObject::IsWithinTolerance(const std::vector<CRealPoint>& points, double dTol) const {
  // The negated comparison also rejects a NaN distance, which a plain >= would let through. An
  // empty range returns TRUE.
  for (int i = std::max(m_nStartIndex, 0); i < m_nEndIndex && i < static_cast<int>(points.size()); ++i)
    if (!(Distance(points[static_cast<size_t>(i)], TRUE) < dTol)) return FALSE;
  return TRUE;
}

CRealPoint CContourObject::GetVector() const { return CRealPoint(m_ptEnd.x - m_ptStart.x, m_ptEnd.y - m_ptStart.y); }

CRealPoint CContourObject::GetDirectionFrom(const CRealPoint& p) const {
  const CRealPoint a(m_ptStart.x - p.x, m_ptStart.y - p.y);
  const CRealPoint b(m_ptEnd.x - p.x, m_ptEnd.y - p.y);
  // The farther end is taken because p often coincides with one end, which would leave no
  // direction. From (0, 0) on a segment (0, 0) to (3, 4) the result is (0.6, 0.8). If both ends
  // equal p, a zero vector comes back and callers must check for it.
  const CRealPoint& v = Length(a) > Length(b) ? a : b;
  const double n = Length(v);
  return n > 0 ? CRealPoint(v.x / n, v.y / n) : CRealPoint();
}

void CContourObject::Serialize(CArchive& ar) { SerializePlain(ar); }

void CContourObject::SerializeElement(CArchive& ar, void (CContourObject::*own)(CArchive&, UINT)) {
  // The class's current schema, without the flag bit, serves when the archive reports none (-1).
  UINT nSchema = GetRuntimeClass()->m_wSchema & ~VERSIONABLE_SCHEMA;
  if (ar.IsStoring()) {
    ar.WriteClass(RUNTIME_CLASS(CContourObject));
  } else {
    const UINT n = ar.GetObjectSchema();
    if (n != static_cast<UINT>(-1)) nSchema = n;
    // Documents before version 2 hold no base class reference here; reading one would shift
    // everything after it.
    if (GetArchiveDocumentVersion(ar) >= 2) ar.ReadClass(RUNTIME_CLASS(CContourObject));
  }
  SerializeBase(ar);
  (this->*own)(ar, nSchema);
  // The reserve must be skipped at exactly the length written, or the next object is read from the
  // wrong place.
  if (ar.IsStoring())
    model_archive::WriteZeros(ar, RESERVED_BYTES);
  else
    model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

void CContourObject::SerializeBase(CArchive& ar) {
  if (ar.IsStoring()) {
    // The order and the LONG casts are the file format: the read branch below must mirror them
    // field by field.
    ar << m_ptStart.x << m_ptStart.y << static_cast<LONG>(m_nStartIndex) << m_ptEnd.x << m_ptEnd.y
       << static_cast<LONG>(m_nEndIndex) << static_cast<LONG>(m_bSelected);
    ar << m_strUnit;
    ar << static_cast<LONG>(m_nID) << static_cast<LONG>(m_bVisible) << static_cast<LONG>(m_nUseCount);
    model_archive::WriteZeros(ar, BASE_RESERVED_BYTES);
    return;
  }
  LONG nStart = 0, nEnd = 0, bSelected = 0, nID = 0, bVisible = 1, nUse = 0;
  ar >> m_ptStart.x >> m_ptStart.y >> nStart >> m_ptEnd.x >> m_ptEnd.y >> nEnd >> bSelected;
  ar >> m_strUnit;
  ar >> nID >> bVisible >> nUse;
  model_archive::SkipBytes(ar, BASE_RESERVED_BYTES, CArchiveException::endOfFile);
  m_nStartIndex = nStart;
  m_nEndIndex = nEnd;
  // Only a stored 1 selects, while any non-zero value means visible: a stored 2 gives unselected
  // and visible.
  m_bSelected = bSelected == 1 ? TRUE : FALSE;
  m_nID = nID;
  m_bVisible = bVisible == 0 ? FALSE : TRUE;
  m_nUseCount = nUse;
}

// ---- segment ----------------------------------------------------------------------------------------

void CSegment::Serialize(CArchive& ar) {
  // The cast to a base member pointer is valid because the function is called on this, which is a
  // CSegment.
  SerializeElement(ar, static_cast<void (CContourObject::*)(CArchive&, UINT)>(&CSegment::SerializeOwn));
}

void CSegment::SerializeOwn(CArchive& ar, UINT) {
  if (ar.IsStoring())
    ar << m_dSlope << m_dIntercept;
  else
    ar >> m_dSlope >> m_dIntercept;
}

double CSegment::Distance(const CRealPoint& p, BOOL bAbsolute) const {
  // Perpendicular distance, positive below the line until the return flips it. For y = 2 and the
  // point (0, 5), d is -3 and the signed result is 3.
  const double d = (m_dSlope * p.x - p.y + m_dIntercept) / std::sqrt(m_dSlope * m_dSlope + 1);
  return bAbsolute ? std::fabs(d) : -d;
}

void CSegment::Rotate(double dAngle) {
  // The ends turn first, since slope and intercept are then derived from them. A fitted line that
  // missed its end points is thereby replaced by the line through them.
  m_ptStart = RotatePoint(m_ptStart, dAngle);
  m_ptEnd = RotatePoint(m_ptEnd, dAngle);
  // A line turned upright cannot be held as y = a x + b: it lies down flat instead.
  m_dSlope = IsNearlyEqual(m_ptEnd.x, m_ptStart.x) ? 0.0 : (m_ptEnd.y - m_ptStart.y) / (m_ptEnd.x - m_ptStart.x);
  m_dIntercept = m_ptEnd.y - m_dSlope * m_ptEnd.x;
}

BOOL CSegment::IsNear(const CRealPoint& p, double dTol) const {
  return Distance(p, TRUE) < dTol && IsWithinExtent(p);
}

void CSegment::SetFromPoints(const CRealPoint& start, const CRealPoint& end) {
  m_ptStart = start;
  m_ptEnd = end;
  if (end.x != start.x) m_dSlope = (end.y - start.y) / (end.x - start.x);
  // Computed even when the slope was kept, so the line still passes through the end point.
  m_dIntercept = end.y - m_dSlope * end.x;
}

double CSegment::GetAngle() const { return std::atan(m_dSlope) * kDegreesPerRadian; }

BOOL CSegment::IsWithinExtent(const CRealPoint& p) const {
  if (m_dSlope < 1)
    return p.x >= std::min(m_ptStart.x, m_ptEnd.x) && p.x <= std::max(m_ptStart.x, m_ptEnd.x);
  return p.y >= std::min(m_ptStart.y, m_ptEnd.y) && p.y <= std::max(m_ptStart.y, m_ptEnd.y);
}

// A marker compared for exact equality by callers, so it must be returned unaltered.
CRealPoint CSegment::NoIntersection() { return CRealPoint(DBL_MAX, DBL_MAX); }

CRealPoint CSegment::Intersect(const CSegment& a, const CSegment& b) {
  // Verticality comes from the end points, as the slope cannot express it.
  const bool bAVertical = a.m_ptEnd.x - a.m_ptStart.x == 0;
  const bool bBVertical = b.m_ptEnd.x - b.m_ptStart.x == 0;
  if (bAVertical && !bBVertical) return CRealPoint(a.m_ptStart.x, b.Evaluate(a.m_ptStart.x));
  if (bBVertical && !bAVertical) return CRealPoint(b.m_ptStart.x, a.Evaluate(b.m_ptStart.x));
  // Here bAVertical implies that both are vertical. Slopes are compared exactly, so nearly
  // parallel lines still give a distant point.
  if (bAVertical || a.m_dSlope == b.m_dSlope) return NoIntersection();
  const double d = a.m_dSlope - b.m_dSlope;
  // For y = x and y = -x + 2, d is 2 and the result is (2 / 2, 2 / 2) = (1, 1).
  return CRealPoint((b.m_dIntercept - a.m_dIntercept) / d, (b.m_dIntercept * a.m_dSlope - b.m_dSlope * a.m_dIntercept) / d);
}

// ---- arc --------------------------------------------------------------------------------------------

void CArc::Serialize(CArchive& ar) {
  SerializeElement(ar, static_cast<void (CContourObject::*)(CArchive&, UINT)>(&CArc::SerializeOwn));
}

void CArc::SerializeOwn(CArchive& ar, UINT nSchema) {
  if (ar.IsStoring()) {
    ar << m_ptCentre.x << m_ptCentre.y << m_dRadius << static_cast<LONG>(m_nOrientation);
    return;
  }
  ar >> m_ptCentre.x >> m_ptCentre.y >> m_dRadius;
  // Schema 1 stores no orientation, so such arcs count as counterclockwise.
  m_nOrientation = 1;
  if (nSchema > 1) {
    LONG n = 1;
    ar >> n;
    m_nOrientation = n == 0 ? 0 : 1;
  }
}

double CArc::Distance(const CRealPoint& p, BOOL bAbsolute) const {
  // Positive outside the circle, negative inside.
  const double d = std::hypot(p.x - m_ptCentre.x, p.y - m_ptCentre.y) - m_dRadius;
  return bAbsolute ? std::fabs(d) : d;
}

void CArc::Rotate(double dAngle) {
  // Radius and orientation do not change under rotation.
  m_ptCentre = RotatePoint(m_ptCentre, dAngle);
  m_ptStart = RotatePoint(m_ptStart, dAngle);
  m_ptEnd = RotatePoint(m_ptEnd, dAngle);
}

BOOL CArc::IsNear(const CRealPoint& p, double dTol) const {
  // The centre counts as a hit too, whatever the sweep.
  return (Distance(p, TRUE) < dTol && IsInSweep(p)) || std::hypot(p.x - m_ptCentre.x, p.y - m_ptCentre.y) < dTol;
}

double CArc::Evaluate(double x) const {
  // An x has two points on the circle; the side of the mid-arc point picks one. With centre (0,
  // 0), radius 5 and x = 3 the result is 4 or -4.
  const double s = GetMidArcPoint().y > m_ptCentre.y ? 1.0 : -1.0;
  return m_ptCentre.y + s * std::sqrt(std::fabs(m_dRadius * m_dRadius - (x - m_ptCentre.x) * (x - m_ptCentre.x)));
}

double CArc::DirectionAngle(const CRealPoint& q) const {
  const double dx = q.x - m_ptCentre.x, dy = q.y - m_ptCentre.y;
  // Avoids dividing by zero; the centre itself yields -pi/2.
  if (dx == 0) return dy > 0 ? kPi / 2 : -kPi / 2;
  const double t = std::atan(dy / dx);
  if (dx > 0) return t;
  // atan covers only the right half plane, so the left half is shifted by pi: dx = -1, dy = 1
  // gives -pi/4 + pi = 3pi/4. A point level with the centre gives -pi, which IsInSweep turns into
  // 180 degrees.
  return q.y > m_ptCentre.y ? t + kPi : t - kPi;
}

CRealPoint CArc::GetMidArcPoint() const {
  const double t =
      DirectionAngle(CRealPoint((m_ptStart.x + m_ptEnd.x) / 2, (m_ptStart.y + m_ptEnd.y) / 2));
  return CRealPoint(m_ptCentre.x + m_dRadius * std::cos(t), m_ptCentre.y + m_dRadius * std::sin(t));
}

CRealPoint CArc::Project(const CRealPoint& p) const {
  const double d = std::hypot(p.x - m_ptCentre.x, p.y - m_ptCentre.y);
  // The centre has no direction to project along, so it is returned unchanged.
  if (d == 0) return p;
  return CRealPoint(m_ptCentre.x + (p.x - m_ptCentre.x) * m_dRadius / d, m_ptCentre.y + (p.y - m_ptCentre.y) * m_dRadius / d);
}

BOOL CArc::IsInSweep(const CRealPoint& p) const {
  auto degrees = [this](const CRealPoint& q) {
    double a = DirectionAngle(q) * kDegreesPerRadian;
    if (a < 0) a += 360;
    return a;
  };
  auto ccw = [](double from, double to) {  // counterclockwise turn from one direction to another
    // fmod keeps the sign of its first argument, hence the correction. From 350 to 10 it gives
    // -340, then 20; with an end at 20 the whole sweep is 30, so 10 lies inside.
    double d = std::fmod(to - from, 360.0);
    if (d < 0) d += 360;
    return d;
  };
  const double a1 = degrees(m_ptStart), a2 = degrees(m_ptEnd), t = degrees(p);
  // The sweep may cross the direction of the positive x axis: measure turns, not raw angles.
  if (m_nOrientation == 1) return ccw(a1, t) <= ccw(a1, a2);
  // A clockwise arc covers the same directions as a counterclockwise one from its end to its
  // start. Both ends are included.
  return ccw(a2, t) <= ccw(a2, a1);
}

CRealPoint CArc::GetExtremePoint() const {
  const CRealPoint p(m_ptCentre.x, m_nOrientation == 1 ? m_ptCentre.y - m_dRadius : m_ptCentre.y + m_dRadius);
  return IsInSweep(p) ? p : CRealPoint();
}

// ---- point ------------------------------------------------------------------------------------------

void CContourPoint::Serialize(CArchive& ar) { SerializePlain(ar); }

// The flag has no effect, as this distance is never negative.
double CContourPoint::Distance(const CRealPoint& p, BOOL) const {
  return std::hypot(p.x - m_ptStart.x, p.y - m_ptStart.y);
}

// A point's position lives in m_ptStart alone; m_ptEnd is left as it is.
void CContourPoint::Rotate(double dAngle) { m_ptStart = RotatePoint(m_ptStart, dAngle); }

// ---- tables -----------------------------------------------------------------------------------------

void CSegmentTab::AddSegment(CContourAnalysis&, const CSegment& segment) { push_back(segment); }
// Both tables store copies and leave the analysis argument unused. Growing the vector can move its
// elements, so pointers into a table do not survive an addition.
void CPointTab::AddPoint(CContourAnalysis&, const CContourPoint& point) { push_back(point); }
