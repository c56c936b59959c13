/*
 * Draws the calibration lamp as an outlined ellipse over the client area. SetState stores the
 * state and may request a repaint, and OnPaint then has Draw fill the shape with the colour from
 * StateColour.
 */
#include "CalibrationLightControl.h"

#include "DC.h"
#include "GdiObject.h"
#include "MsgMap.h"
#include "WinGdi.h"
#include "WndDC.h"

BEGIN_MESSAGE_MAP(CCalibrationLightControl, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CCalibrationLightControl::Create(CWnd* pParent, UINT nID, const RECT& rect) {
  return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_DISABLED, rect, pParent, nID);
}

void CCalibrationLightControl::SetState(int nState, BOOL bRedraw) {
  m_nState = nState;
  // Before the window exists the state is only stored; the first paint uses it.
  if (bRedraw && m_hWnd) InvalidateRect(nullptr, TRUE);
}

COLORREF CCalibrationLightControl::StateColour(int nState) {
  switch (nState) {
    case STATE_CALIBRATED:
      return PALETTERGB(0, 210, 0);
    case STATE_DEFAULT:
      return PALETTERGB(164, 164, 164);
    default:
      return PALETTERGB(255, 0, 0);
  }
}

void CCalibrationLightControl::Draw(CDC* pDC, const CRect& rc) const {
  CBrush brush;
  brush.CreateSolidBrush(StateColour(m_nState));
  CBrush* oldBrush = pDC->SelectObject(&brush);
  CGdiObject* oldPen = pDC->SelectStockObject(BLACK_PEN);
  pDC->Ellipse(&rc);
  // The old objects go back first: GDI does not delete a brush still selected into a device
  // context.
  pDC->SelectObject(oldPen);
  pDC->SelectObject(oldBrush);
  brush.DeleteObject();
}

void CCalibrationLightControl::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  Draw(&dc, rc);
}
