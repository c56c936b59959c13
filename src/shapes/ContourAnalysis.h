// The contour of one profile: its points in millimetres, the segments, arcs and points found on it
// or drawn by the user, line and circle fits over ranges of points, the growth of an element along
// the profile and the automatic segmentation into straight segments within a tolerance.
#pragma once

#include <vector>

#include "ContourObjects.h"
#include "KXMatrix16.h"

class CComputationContext;

class CContourAnalysis : public CObject {
 public:
  // The profile must outlive the analysis. Builds the points; the settings keep their defaults until
  // the owner loads the stored ones (LoadSettings).
  explicit CContourAnalysis(const CKXMatrix16* pProfile);
  CContourAnalysis(const CContourAnalysis& other);
  // Tables, identifier counter and settings; the profile and points stay the target's.
  CContourAnalysis& operator=(const CContourAnalysis& other);
  ~CContourAnalysis() override;

  // The five settings in the user's profile: read and written by the windows that own an analysis
  // (defined with them), never by the computations, which take what the analysis holds.
  void LoadSettings();
  void SaveSettings() const;
  void LoadProfilePoints();

  // Least-squares line over first .. last - 1. FALSE (zero line) when first is outside the points
  // or the points do not define a line (fewer than two abscissas).
  BOOL FitLine(int nFirst, int nLast, double& dSlope, double& dIntercept) const;
  // Algebraic least-squares circle over first .. last.
  void FitCircle(int nFirst, int nLast, double& dCentreX, double& dCentreY, double& dRadius) const;
  CSegment MakeSegment(int nFirst, int nLast) const;
  CArc MakeArc(int nFirst, int nLast) const;
  void GrowSegment(CSegment& segment, int& nFirst, int& nLast) const;
  void GrowArc(CArc& arc, int& nFirst, int& nLast) const;
  BOOL SegmentProfile();
  BOOL Resegment();
  int FindNearestPoint(const CRealPoint& p, BOOL bByXOnly) const;

  // ---- editing (new elements get the next identifier and are appended, selected) ----
  BOOL AddSegmentBetween(CRealPoint p1, CRealPoint p2);
  BOOL AddSegmentAt(const CRealPoint& p);
  void AddArcBetween(CRealPoint p1, CRealPoint p2);
  void AddArcAt(const CRealPoint& p);
  void AddArc(int nFirst, int nLast, CRealPoint& centre, double& dRadius);
  // Kind 0 start, 1 arc centre, 2 arc extreme point, 3 end.
  BOOL AddPointFromElement(int nKind, const CContourObject* pElement);
  // Kind 0 start, 1 middle, 2 end.
  BOOL AddPointFromSegment(const CSegment* pSegment, int nKind);
  // A contour point at p with a new identifier, appended (not selected); its sample is the nearest
  // in X.
  void AddPointAt(const CRealPoint& p);
  CContourPoint MakePointAtIndex(int nIndex) const;
  void ResizeSelected(BOOL bGrow, BOOL bAtStart);
  BOOL MergeSelectedSegments();
  // Selected elements no dimension uses.
  void DeleteSelected();
  BOOL HitTestPoint(const CRealPoint& p, double dTol, int& nIndex) const;
  BOOL HitTestArc(const CRealPoint& p, double dTol, int& nIndex) const;
  BOOL HitTestSegment(const CRealPoint& p, double dTol, int& nIndex) const;
  CSegment* FindSegment(const CContourObject& element);
  CArc* FindArc(const CContourObject& element);
  CContourObject* FindElementByID(int nID);
  BOOL AddRefElement(int nID);
  BOOL ReleaseElement(int nID);
  int CountSelectedSegments() const;
  int CountSelectedArcs() const;
  int CountSelectedPoints() const;
  int UnselectAllSegments();
  int UnselectAllArcs();
  int UnselectAllPoints();
  void RotateAll(double dAngle);
  // In millimetres, or in inches when the context's unit system is imperial.
  CRealPoint GetIndexVector(const CContourObject& element, const CComputationContext& context) const;
  int GetNextID() { return m_nNextID++; }
  BOOL CopyFromSameProfile(const CContourAnalysis& other);

  const CKXMatrix16* GetProfile() const { return m_pProfile; }
  int GetPointCount() const { return static_cast<int>(m_Points.size()); }
  // X step in mm; the window and refit periods count points of it.
  double GetXStepMm() const;

  const CKXMatrix16* m_pProfile;
  std::vector<CRealPoint> m_Points;
  CSegmentTab m_Segments;
  CArcTab m_Arcs;
  CPointTab m_ContourPoints;
  int m_nNextID = 1;
  double m_dTolerance = 0.02;
  double m_dShortestSegment = 1;
  double m_dLongestSegment = 20;
  double m_dShortestRadius = 1;
  double m_dLongestRadius = 50;

 private:
  int Clamp(int i) const;
  int ShortestSegmentPoints() const;
  void RefitArc(CArc& arc, int nFirst, int nLast) const;
};
