// A portion of a 2-D amplitude spectrum: the annular sector between two radii and two angles around
// the zero frequency. The four handles are the inner and outer radius on the bisector and the two
// angle handles at the mid radius. Radii are fractions of the extent, made round in physical
// frequency units by the two scales (the larger is 1).
#pragma once

#include "Snake.h"

class CFrequencyPortionSnake : public CSnake {
  DECLARE_SERIAL(CFrequencyPortionSnake)
 public:
  CFrequencyPortionSnake();
  CFrequencyPortionSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY,
                         CRealPoint ptStart);
  CFrequencyPortionSnake(const CFrequencyPortionSnake& other) = default;

  // After the CSnake part: the two angles, the two radii and the two scales (doubles), 64 reserved
  // bytes (schema 2 on). The centre and spectrum sizes are not stored.
  void Serialize(CArchive& ar) override;
  CSnake* Clone() const override { return new CFrequencyPortionSnake(*this); }
  int GetStoredPointCount() const override { return 4; }
  // The four arc ends, the two radii carried as points and the two angle handles about the centre.
  int GetDefiningPointCount() const override { return 8; }
  void CopyDefiningPoints(CRealPoint* pBuffer) const override;
  // The defining values are derived from the parameters: nothing to take back.
  void SetDefiningPoints(const CRealPoint*) override {}
  void Draw(CDC* pDC, const RECT& rcTarget) override;
  // Reads its argument as the mouse position: the sector turns and grows to put it at mid radius on
  // the bisector.
  int MoveBy(CPoint ptMouse) override;
  void MovePoint(int nPoint, CPoint pt) override;
  void SetDefaultPoints() override;
  // The limits (the sector may lie anywhere on the spectrum).
  BOOL UpdateBounds() override;
  BOOL HitTestBody(UINT nFlags, CPoint pt) override;
  BOOL RebuildPoints() override;
  // The other lobe of the symmetric spectrum (device points not updated).
  void MirrorThroughCentre() override;
  UINT GetCursor(int) const override { return SNAKE_CURSOR_SECTOR; }
  BOOL HasMarkOutside(const CMask* pMask, const CMask* pShapeMask, BYTE mark) override;
  BOOL HasMarkInside(const CMask* pMask, const CMask* pShapeMask, BYTE mark) override;
  // Scales and spectrum sizes from the surface, centre half a cell off the middle, default sector.
  BOOL FitToStudiable(const CKXBaseMatrix* pMatrix) override;
  TSegmentIntersectionWithSnake IntersectLine(CRealPoint a, CRealPoint b) override;

  static constexpr double kDefaultAngle1 = 5.105088062083414;  // 292.5 degrees
  static constexpr double kDefaultAngle2 = 4.319689898685965;  // 247.5 degrees

  double m_dAngle1 = kDefaultAngle1;
  double m_dAngle2 = kDefaultAngle2;
  double m_dInnerRadius = 0.125;
  double m_dOuterRadius = 0.375;
  double m_dScaleX = 1.0;
  double m_dScaleY = 1.0;
  CRealPoint m_ptCentre{0.5, 0.5};
  int m_nSpectrumNx = -1;  // -1: not fitted
  int m_nSpectrumNy = -1;
  int m_bBodyInSector = 0;

 private:
  // Bisector angle of the two edges.
  double Bisector() const;
  // The four points from the parameters, without zoom or window; device points by truncation.
  void PlacePoints();
  void RecomputeCentre();
  // The mouse position relative to the centre, in unscaled units.
  CRealPoint RelativePosition(CPoint pt) const;
};
