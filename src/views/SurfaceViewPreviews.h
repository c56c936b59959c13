// Surface views that draw an operator's preview over the source: the frame that a rotated result will
// cover (outside it the view is inverted), and a filter's cut-off as a hatched rectangle at the centre.
#pragma once

#include "SurfaceView.h"

class CSurfaceViewRotation : public CSurfaceView {
 public:
  void Draw(CDC* pDC) override;
  // The four corners of the result's frame in view pixels, for the angle in degrees. FALSE without a
  // surface of at least 2 x 2 samples or without a result size.
  virtual BOOL ComputeRotatedFrame(CKXObject* pStudiable, double dAngle);

  void SetAngle(double dDegrees) { m_dAngle = dDegrees; }
  void ShowFrame(BOOL bShow) { m_bShowFrame = bShow; }
  // The result's column and row counts.
  void SetResultSize(CKXObject* pResult);
  void SetResultSize(int nx, int ny) { m_nResultX = nx, m_nResultY = ny; }
  // The corners (x, y for each) as fractions of the view rectangle, measured from the frame's origin;
  // values within 0.017525 of 0 or 1 are snapped there.
  void GetCornerFractions(double* pFractions) const;

  double m_dAngle = 0.0;
  BOOL m_bShowFrame = FALSE;
  POINT m_ptCorners[4]{};
  int m_nResultX = 0, m_nResultY = 0;
  CPoint m_ptOrigin{0, 0};
};

class CSurfaceViewWithFilter : public CSurfaceView {
 public:
  void Draw(CDC* pDC) override;
  // Both cut-off lengths, in millimetres.
  virtual void SetCutOff(double dLength) { m_dCutOffX = m_dCutOffY = dLength; }
  void ShowCutOff(BOOL bShow) { m_bShowCutOff = bShow; }
  // The cut-off rectangle in view pixels; empty when none is drawn.
  CRect CutOffRect() const;

  double m_dCutOffX = 0.0, m_dCutOffY = 0.0;
  BOOL m_bShowCutOff = TRUE;
  BOOL m_bSuppressCutOff = FALSE;
};
