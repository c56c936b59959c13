// The round calibration lamp beside an instrument's calibration values: green when the users'
// calibration is in use, grey for the calibration by default, red otherwise.
#pragma once

#include "Wnd.h"

class CDC;

class CCalibrationLightControl : public CWnd {
 public:
  enum { STATE_NOT_CALIBRATED = 1, STATE_CALIBRATED = 2, STATE_DEFAULT = 3 };

  // Over rect of the parent, with the placeholder's id: visible, disabled, without text.
  BOOL Create(CWnd* pParent, UINT nID, const RECT& rect);
  void SetState(int nState, BOOL bRedraw);
  // The lamp of the state filling rc.
  void Draw(CDC* pDC, const CRect& rc) const;
  static COLORREF StateColour(int nState);

  int m_nState = STATE_NOT_CALIBRATED;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
};
