/*
 * Prepares the drawing of a profile study and draws the parts around its curve. The base step
 * comes first: it draws the common frame and hands back the two rectangles that the axis and
 * caption routines take as arguments. On a printer those rectangles are scaled to the device, and
 * a FALSE result tells the caller that the frame is not to be printed.
 */
#include "StudyGraphDrawing.h"

#include "Axis.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "GdiObject.h"
#include "MessageBoxes.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "resource.h"

BOOL DrawStudyFrameBase(CProfileReserve& frame, CDC* pDC, int left, int top, int right, int bottom, CRect& rectFrame,
                        CRect& rectGraph) {
  // The qualified name calls the base version itself and not an override, so a study whose own
  // DoDrawings calls this function does not re-enter itself.
  frame.CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  rectFrame = CRect(left, top, right, bottom);
  rectGraph = rectFrame;
  frame.GetLayoutRect(&rectGraph, left, top, right, bottom, CMetrologyReserve::LAYOUT_FRAME,
                      CMetrologyReserve::LAYOUT_GRAPH, TRUE);
  if (!pDC->IsPrinting()) return TRUE;
  // On this return the rectangles are filled in but not yet scaled to the printer.
  if (!frame.m_bPrintable) return FALSE;
  rectFrame = ScaleRectToDeviceDpi(pDC, rectFrame.left, rectFrame.top, rectFrame.right, rectFrame.bottom);
  rectGraph = ScaleRectToDeviceDpi(pDC, rectGraph.left, rectGraph.top, rectGraph.right, rectGraph.bottom);
  return TRUE;
}

void DrawProfileFrameAxes(CProfileReserve& frame, CDC* pDC, const CRect& rectFrame, const CRect& rectGraph) {
  if (!frame.m_pXAxis || !frame.m_pZAxis || !frame.m_pXFrameAxis || !frame.m_pZFrameAxis) return;
  frame.ApplyAxisStyle();
  frame.m_pZAxis->DrawVertical(pDC, &rectGraph, &rectFrame, 1, 0.0);
  frame.m_pXAxis->DrawHorizontal(pDC, &rectGraph, &rectFrame, 1, 0.0);
  frame.m_pZFrameAxis->DrawVertical(pDC, &rectGraph, &rectFrame, 1, 0.0);
  frame.m_pXFrameAxis->DrawHorizontal(pDC, &rectGraph, &rectFrame, 1, 0.0);
}

void DrawStudyCaption(CDC* pDC, const CString& strText, int nTextColor, const CRect& rectFrame, const CRect& rectGraph,
                      BOOL bBelow) {
  const int saved = pDC->SaveDC();
  const int height = g_nInterfaceLanguage == 5 || g_nInterfaceLanguage == 6 ? 11 : 10;
  CFont font;
  font.CreateFont(ScaleYToDeviceDpi(pDC, height), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                  CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
  pDC->SelectObject(&font);
  pDC->SetTextColor(GetStandardColor(nTextColor));
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextAlign((bBelow ? TA_BOTTOM : TA_TOP) | TA_CENTER);
  const int gap = ScaleYToDeviceDpi(pDC, 2);
  pDC->ExtTextOut((rectGraph.left + rectGraph.right) / 2, bBelow ? rectFrame.bottom - gap : rectFrame.top + gap,
                  ETO_CLIPPED, &rectFrame, strText, nullptr);
  // Restoring the saved state brings back the earlier font, colour, background mode and alignment
  // together, and takes the local font out of the device context before it is destroyed.
  pDC->RestoreDC(saved);
}
