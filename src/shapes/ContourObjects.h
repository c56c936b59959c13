// The elements of a contour: straight segments, circular arcs and single points, in millimetres in
// the plane of the profile (x along the profile from its first point, y the height). Each element
// keeps the indexes of the profile points that bound it and an identifier, unique within its
// analysis, by which the dimensions refer to it.
#pragma once

#include <vector>

#include "CString.h"
#include "Object.h"
#include "Snake.h"

class CContourAnalysis;

class CContourObject : public CObject {
  DECLARE_SERIAL(CContourObject)
 public:
  CContourObject() = default;
  CContourObject(const CContourObject& other) = default;
  CContourObject& operator=(const CContourObject& other) = default;
  ~CContourObject() override = default;

  void Serialize(CArchive& ar) override;

  virtual double Distance(const CRealPoint& /*p*/, BOOL /*bAbsolute*/) const { return 0; }
  virtual void Rotate(double /*dAngle*/) {}
  virtual BOOL IsNear(const CRealPoint& /*p*/, double /*dTol*/) const { return FALSE; }
  virtual double Evaluate(double /*x*/) const { return 0; }

  // Over the profile points of the element: the largest signed distance above plus the largest
  // below; 0 when the indexes are reversed.
  double GetPeakToValley(const std::vector<CRealPoint>& points) const;
  double GetMeanDistance(const std::vector<CRealPoint>& points) const;
  // Every point from the start index up to, not including, the end index closer than dTol.
  BOOL IsWithinTolerance(const std::vector<CRealPoint>& points, double dTol) const;
  CRealPoint GetVector() const;
  // Unit vector from p towards the farther end point.
  CRealPoint GetDirectionFrom(const CRealPoint& p) const;

  int m_nID = 0;
  CRealPoint m_ptStart;
  int m_nStartIndex = 0;
  CRealPoint m_ptEnd;
  int m_nEndIndex = 0;
  BOOL m_bSelected = FALSE;
  CString m_strUnit;
  BOOL m_bVisible = TRUE;
  int m_nUseCount = 0;

  static constexpr int RESERVED_BYTES = 64;
  static constexpr int BASE_RESERVED_BYTES = 52;

 protected:
  // Base part and own part between the class reference of the base and the reserved block.
  void SerializeElement(CArchive& ar, void (CContourObject::*own)(CArchive&, UINT));
  void SerializeBase(CArchive& ar);
  void SerializeNothing(CArchive&, UINT) {}
  // The element with no part of its own.
  void SerializePlain(CArchive& ar) { SerializeElement(ar, &CContourObject::SerializeNothing); }
};

// On the line y = m_dSlope x + m_dIntercept (never vertical in this form).
class CSegment : public CContourObject {
  DECLARE_SERIAL(CSegment)
 public:
  CSegment() = default;
  CSegment(const CSegment& other) = default;
  CSegment& operator=(const CSegment& other) = default;
  // The segment the analysis fits over first .. last - 1.
  CSegment(const CContourAnalysis& analysis, int nFirst, int nLast);
  ~CSegment() override = default;

  void Serialize(CArchive& ar) override;
  // Signed positive above the line.
  double Distance(const CRealPoint& p, BOOL bAbsolute) const override;
  void Rotate(double dAngle) override;
  BOOL IsNear(const CRealPoint& p, double dTol) const override;
  double Evaluate(double x) const override { return m_dSlope * x + m_dIntercept; }

  // Equal x keep the previous slope.
  void SetFromPoints(const CRealPoint& start, const CRealPoint& end);
  double GetAngle() const;
  BOOL IsWithinExtent(const CRealPoint& p) const;
  // Intersection of the lines of two segments; NoIntersection() for parallel or both vertical.
  static CRealPoint Intersect(const CSegment& a, const CSegment& b);
  static CRealPoint NoIntersection();

  double m_dSlope = 0;
  double m_dIntercept = 0;

 private:
  void SerializeOwn(CArchive& ar, UINT nSchema);
};

// On the circle of m_ptCentre and m_dRadius, from start to end: counterclockwise for orientation 1.
class CArc : public CContourObject {
  DECLARE_SERIAL(CArc)
 public:
  CArc() = default;
  CArc(const CArc& other) = default;
  CArc& operator=(const CArc& other) = default;
  ~CArc() override = default;

  void Serialize(CArchive& ar) override;
  double Distance(const CRealPoint& p, BOOL bAbsolute) const override;
  void Rotate(double dAngle) override;
  BOOL IsNear(const CRealPoint& p, double dTol) const override;
  double Evaluate(double x) const override;

  CRealPoint GetMidArcPoint() const;
  CRealPoint Project(const CRealPoint& p) const;
  BOOL IsInSweep(const CRealPoint& p) const;
  // Bottom of a valley (orientation 1) or top of a crest; (0, 0) outside the sweep.
  CRealPoint GetExtremePoint() const;
  // Direction of q seen from the centre, in radians within (-pi, pi].
  double DirectionAngle(const CRealPoint& q) const;

  CRealPoint m_ptCentre;
  double m_dRadius = 0;
  int m_nOrientation = 1;

 private:
  void SerializeOwn(CArchive& ar, UINT nSchema);
};

class CContourPoint : public CContourObject {
  DECLARE_SERIAL(CContourPoint)
 public:
  CContourPoint() = default;
  CContourPoint(const CContourPoint& other) = default;
  CContourPoint& operator=(const CContourPoint& other) = default;
  ~CContourPoint() override = default;

  void Serialize(CArchive& ar) override;
  double Distance(const CRealPoint& p, BOOL bAbsolute) const override;
  void Rotate(double dAngle) override;
  BOOL IsNear(const CRealPoint& p, double dTol) const override { return Distance(p, TRUE) < dTol; }
};

class CSegmentTab : public std::vector<CSegment> {
 public:
  void AddSegment(CContourAnalysis& analysis, const CSegment& segment);
};
class CArcTab : public std::vector<CArc> {};
class CPointTab : public std::vector<CContourPoint> {
 public:
  void AddPoint(CContourAnalysis& analysis, const CContourPoint& point);
};

// (x, y) turned counterclockwise by dAngle radians about the origin.
CRealPoint RotatePoint(const CRealPoint& p, double dAngle);
