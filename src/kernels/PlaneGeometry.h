// Closed-form plane geometry on points given as fractions (x, y) of a studiable's extent, for the
// selection shapes cut by a line and for the rotation of surfaces. Near-equality is IsNearlyEqual.
#pragma once

#include "Snake.h"

// Intersections of the line AB with the circle; nCount receives 0, 1 (tangent: the point of
// contact in first) or 2.
void IntersectLineWithCircle(const CRealPoint& centre, int& nCount, CRealPoint& second, double dRadius,
                             const CRealPoint& A, const CRealPoint& B, CRealPoint& first);
// 1 when P lies on the segment AB (within the tolerance of its ends), else 0.
int IsPointAlongSegment(const CRealPoint& P, const CRealPoint& A, const CRealPoint& B);
// The smallest and largest positions (0 at A, 1 at B, clamped to 0..1) of the points projected
// along AB by their distance to A; a point behind A counts as 0. An empty array, or A on B, gives
// 0 and 0.
void SegmentPositionRange(const CRealPoint& A, const CRealPoint& B, const CRealPointArray& points, double& dMinimum,
                          double& dMaximum);
// 1 with the intersection of the lines AB and CD, 0 when they are parallel.
int IntersectLines(const CRealPoint& A, const CRealPoint& B, const CRealPoint& C, const CRealPoint& D,
                   CRealPoint& point);
double PointDistance(double x1, double y1, double x2, double y2);
