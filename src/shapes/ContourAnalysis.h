// The contour of one profile: its points in millimetres, the segments, arcs and points found on it
// or drawn by the user, line and circle fits over ranges of points, the growth of an element along
// the profile and the automatic segmentation into straight segments within a tolerance.
#pragma once

#include <vector>

#include "ContourObjects.h"
#include "KXMatrix16.h"

class CContourAnalysis : public CObject {
 public:
  // The profile must outlive the analysis. Reads the settings, builds the points.
  explicit CContourAnalysis(const CKXMatrix16* pProfile);
  CContourAnalysis(const CContourAnalysis& other);
  // Tables, identifier counter and settings; the profile and points stay the target's.
  CContourAnalysis& operator=(const CContourAnalysis& other);
  // Saves the settings.
  ~CContourAnalysis() override;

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
  int TakeNextID() { return m_nNextID++; }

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
  void RefitArc(CArc& arc, int nFirst, int nLast) const;
};
