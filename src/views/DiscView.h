// A disc (radius along X, angle along Y) shown as a round colour image inside an angular scale,
// with on request a dotted line at an angle: the view of the dialogs that pick a disc line.
#pragma once

#include "SurfaceView.h"

class CDiscMatrix;

class CDiscView : public CSurfaceView {
 public:
  CDiscView() = default;

  void Draw(CDC* pDC) override;
  // The disc's image for the image rectangle, in the view's palette; null for a studiable that is
  // not a disc.
  CDIB* RenderImage() override;

  CDiscMatrix* GetDisc() const;

  BOOL m_bWithRotaryAxis = TRUE;
  BOOL m_bShowAngle = FALSE;
  double m_dAngle = 0.0;  // radians, counter-clockwise from +X
};
