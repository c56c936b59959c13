// Two variants of the profile view: bearing-ratio curves with two threshold lines that the host places
// by height or by material ratio, and two profiles drawn on one Z scale.
#pragma once

#include "ProfileView.h"

class CKXMatrix16;

class CAbbottView : public CProfileView {
 public:
  CAbbottView();

  void Draw(CDC* pDC) override;
  // Z settings (depths, full scale) into the Z axis; the X axis spans the studiable's X extent.
  virtual void SetupAxes(CKXObject* pStudiable);
  virtual void ShowFirstCurve(BOOL bShow) { m_bShowFirstCurve = bShow; }
  virtual void ShowSecondCurve(BOOL bShow) { m_bShowSecondCurve = bShow; }
  virtual void SetFirstCurve(CKXObject* pCurve) { m_pFirstCurve = pCurve; }
  virtual void SetSecondCurve(CKXObject* pCurve) { m_pSecondCurve = pCurve; }
  virtual void SetSecondCurveColour(int n) { m_nSecondCurveColour = n; }
  virtual void SetFirstCurveColour(int n) { m_nFirstCurveColour = n; }
  virtual void SetBackgroundColour(int n) { m_nBackgroundColour = n; }
  virtual void SetFrameColour(int n) { m_nFrameColour = n; }

  // Line 1 or 2 at a height (fraction of the plot from the top); its ratio follows the first curve.
  void SetLineByHeight(int nLine, double dHeight);
  // Line 1 or 2 at a material ratio (fraction of the plot width); its height follows the first curve.
  void SetLineByRatio(double dRatio, int nLine);
  // The plot rectangle that the curves and lines are scaled to, for a client rectangle.
  static CRect PlotRect(const CRect& rcClient, int nLineWidth = 1);

  BOOL m_bShowFirstCurve = TRUE;
  BOOL m_bShowSecondCurve = TRUE;
  CKXObject* m_pFirstCurve = nullptr;
  CKXObject* m_pSecondCurve = nullptr;
  double m_dRatio[2] = {0.0, 1.0};
  double m_dHeight[2] = {1.0, 0.0};
  int m_nSecondCurveColour = 2;
  int m_nFirstCurveColour = 32;
  int m_nBackgroundColour = 4;
  int m_nFrameColour = 0;

 private:
  void DrawInto(CDC* pDC, const CRect& rcClient, int a);
};

class CDoubleProfileView : public CProfileView {
 public:
  void Draw(CDC* pDC) override;
  void SetSecondProfile(CKXObject* pProfile) { m_pSecondProfile = pProfile; }

  CKXObject* m_pSecondProfile = nullptr;
  int m_nSecondColour = 10;

 private:
  BOOL m_bSharedScale = FALSE;
  // The axes of both profiles: a copy of the first whose Z range covers both, in its raw units.
  void PrepareCommonAxes(const CKXMatrix16* pFirst, const CKXMatrix16* pSecond);
};
