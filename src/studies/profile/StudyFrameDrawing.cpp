/*
 * Draws a study's title and the axes around its graph on a device context supplied by the caller.
 * The title routine builds its font for the one call and puts back the font and alignment it
 * found. The axis routine applies the style first, then draws the main pair and, on request, the
 * facing pair.
 */
#include "StudyFrameDrawing.h"

#include "Axis.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "GdiObject.h"
#include "MessageBoxes.h"
#include "ProfileReserve.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "resource.h"

void DrawStudyTitle(CDC* pDC, const CString& strTitle, const CRect& frame, const CRect& graph, int nColour,
                    BOOL bBottom) {
  if (!pDC || strTitle.IsEmpty()) return;
  const int height = g_nInterfaceLanguage == 5 || g_nInterfaceLanguage == 6 ? 11 : 10;
  CFont font;
  font.CreateFont(ScaleYToDeviceDpi(pDC, height), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                  CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
  CFont* old = pDC->SelectObject(&font);
  pDC->SetTextColor(GetStandardColor(nColour));
  pDC->SetBkMode(TRANSPARENT);
  const UINT align = pDC->SetTextAlign((bBottom ? TA_BOTTOM : TA_TOP) | TA_CENTER);
  const int gap = ScaleYToDeviceDpi(pDC, 2);
  pDC->ExtTextOut((graph.left + graph.right) / 2, bBottom ? frame.bottom - gap : frame.top + gap, ETO_CLIPPED, &frame,
                  strTitle, nullptr);
  pDC->SetTextAlign(align);
  // The font is a local object, so it must be out of the device context before it is destroyed on
  // return.
  pDC->SelectObject(old);
}

void DrawProfileFrameAxes(CProfileReserve& reserve, CDC* pDC, const CRect& frame, const CRect& graph,
                          BOOL bFrameAxes) {
  // One missing axis among those asked for cancels the whole drawing; the facing pair is only
  // required when it is wanted.
  if (!reserve.m_pXAxis || !reserve.m_pZAxis || (bFrameAxes && (!reserve.m_pXFrameAxis || !reserve.m_pZFrameAxis)))
    return;
  reserve.ApplyAxisStyle();
  reserve.m_pZAxis->DrawVertical(pDC, &graph, &frame, 1, 0.0);
  reserve.m_pXAxis->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);
  if (!bFrameAxes) return;
  reserve.m_pZFrameAxis->DrawVertical(pDC, &graph, &frame, 1, 0.0);
  reserve.m_pXFrameAxis->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);
}
