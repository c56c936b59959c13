/*
 * Intersects lines with circles and with each other in the form y = m * x + k, and locates points
 * along a segment by their distance from A. A vertical line has no finite slope, so functions that
 * divide by an x difference test for near-equal x first and take a separate branch. Output points
 * are written only as far as the returned count or flag announces them; otherwise they keep the
 * caller's values.
 */
#include "PlaneGeometry.h"

#include <algorithm>
#include <cmath>

#include "Utilities.h"

void IntersectLineWithCircle(const CRealPoint& centre, int& nCount, CRealPoint& second, double R, const CRealPoint& A,
                             const CRealPoint& B, CRealPoint& first) {
  const double cx = centre.x, cy = centre.y;
  nCount = 0;
  // On a vertical line x is fixed, leaving y * y + c * y + ... = 0. With centre (0.5, 0.5), R 0.25
  // and x 0.5, c is -1 and delta 0.25, giving y 0.75 in first and 0.25 in second.
  if (IsNearlyEqual(A.x, B.x)) {
    const double c = -2 * cy;
    const double delta = c * c - 4 * (cy * cy + (B.x - cx) * (B.x - cx) - R * R);
    if (delta == 0) {
      nCount = 1;
      first = CRealPoint(B.x, -c / 2);
    } else if (delta > 0) {
      nCount = 2;
      first = CRealPoint(B.x, (std::sqrt(delta) - c) / 2);
      second = CRealPoint(B.x, (-c - std::sqrt(delta)) / 2);
    }
    return;
  }
  // Putting y = m * x + k into the circle gives h * x * x + g * x + (cx * cx + f * f - R * R) = 0.
  // The first point has the larger x, whichever way AB runs.
  const double m = (A.y - B.y) / (A.x - B.x), k = B.y - m * B.x, f = k - cy;
  const double g = 2 * m * f - 2 * cx, h = m * m + 1;
  const double delta = g * g - 4 * h * (cx * cx + f * f - R * R);
  if (delta == 0) {
    nCount = 1;
    const double x = -g / (2 * h);
    first = CRealPoint(x, k + m * x);
  } else if (delta > 0) {
    nCount = 2;
    const double x1 = (std::sqrt(delta) - g) / (2 * h), x2 = (-g - std::sqrt(delta)) / (2 * h);
    first = CRealPoint(x1, k + m * x1);
    second = CRealPoint(x2, k + m * x2);
  }
}

int IsPointAlongSegment(const CRealPoint& P, const CRealPoint& A, const CRealPoint& B) {
  if (IsNearlyEqual(A.x, B.x)) return (P.y > std::min(A.y, B.y) && P.y < std::max(A.y, B.y)) ? 1 : 0;
  // The sign of the dot product tells whether P is ahead of A or behind it. Only distances are
  // compared after that, so P must already lie on the line AB.
  const double d = (P.x - A.x) * (B.x - A.x) + (P.y - A.y) * (B.y - A.y);
  if (d <= 0 && !IsNearlyEqual(d, 0)) return 0;
  const double L = PointDistance(A.x, A.y, B.x, B.y), l = PointDistance(A.x, A.y, P.x, P.y);
  if (l <= L) return 1;
  return (IsNearlyEqual(d, 0) || IsNearlyEqual(l, L)) ? 1 : 0;
}

void SegmentPositionRange(const CRealPoint& A, const CRealPoint& B, const CRealPointArray& points, double& dMinimum,
                          double& dMaximum) {
  dMinimum = dMaximum = 0;
  const double L = PointDistance(A.x, A.y, B.x, B.y);
  if (points.GetSize() == 0 || L == 0) return;
  dMinimum = 1e308;
  dMaximum = -1e308;
  for (INT_PTR i = 0; i < points.GetSize(); ++i) {
    const CRealPoint& P = points[i];
    if ((P.x - A.x) * (B.x - A.x) + (P.y - A.y) * (B.y - A.y) < 0) {
      // A point behind A leaves the maximum alone. If every point is behind, the maximum is still
      // -1e308 here and the final clamp turns it into 0.
      dMinimum = 0;
      continue;
    }
    const double f = PointDistance(A.x, A.y, P.x, P.y) / L;
    dMinimum = std::min(dMinimum, f);
    dMaximum = std::max(dMaximum, f);
  }
  dMinimum = std::clamp(dMinimum, 0.0, 1.0);
  dMaximum = std::clamp(dMaximum, 0.0, 1.0);
}

int IntersectLines(const CRealPoint& A, const CRealPoint& B, const CRealPoint& C, const CRealPoint& D,
                   CRealPoint& point) {
  const bool bABVertical = IsNearlyEqual(A.x, B.x);
  if (IsNearlyEqual(C.x, D.x)) {
    if (bABVertical) return 0;
    const double m = (A.y - B.y) / (A.x - B.x);
    point = CRealPoint(C.x, B.y - m * B.x + m * C.x);
    return 1;
  }
  const double m2 = (D.y - C.y) / (D.x - C.x), k2 = C.y - m2 * C.x;
  if (bABVertical) {
    point = CRealPoint(B.x, m2 * B.x + k2);
    return 1;
  }
  const double m1 = (A.y - B.y) / (A.x - B.x);
  if (IsNearlyEqual(m1, m2)) return 0;
  // Both lines have the same y here: m1 * x + k1 = m2 * x + k2. For (0,0)-(1,1) and (0,1)-(1,0), x
  // = (1 - 1 - 1) / (-1 - 1) = 0.5.
  const double x = (B.y - m1 * B.x - k2) / (m2 - m1);
  point = CRealPoint(x, m2 * x + k2);
  return 1;
}

double PointDistance(double x1, double y1, double x2, double y2) {
  return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}
