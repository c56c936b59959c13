/*
 * Works out where an image study's graph and results band go, draws the frame's cached image into
 * the graph, and describes the study's button. The layout functions come first; their FALSE means
 * that the frame is not to be printed. The layout's graph then goes to a CImageDrawingScope, which
 * saves the device context and draws the image, and outlines follow inside that scope until the
 * context is restored.
 */
#include "ImageResultsDrawing.h"

#include <algorithm>

#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "DocView.h"
#include "MessageBoxes.h"
#include "MetrologyReserve.h"

BOOL LayOutImageAndResults(const CMetrologyReserve& frame, CDC* pDC, int left, int top, int right, int bottom,
                           BOOL bWithoutExtraMargins, TImageResultsLayout& layout) {
  return LayOutGraphAndResults(frame, pDC, left, top, right, bottom, bWithoutExtraMargins, bWithoutExtraMargins,
                               layout);
}

BOOL LayOutGraphAndResults(const CMetrologyReserve& frame, CDC* pDC, int left, int top, int right, int bottom,
                           BOOL bGraphWithoutExtraMargins, BOOL bResultsWithoutExtraMargins,
                           TImageResultsLayout& layout) {
  CRect& graph = layout.graph;
  CRect& results = layout.results;
  layout.frame = CRect(left, top, right, bottom);
  frame.GetLayoutRect(&graph, left, top, right, bottom, CMetrologyReserve::LAYOUT_FRAME, CMetrologyReserve::LAYOUT_GRAPH,
                      bGraphWithoutExtraMargins);
  frame.GetLayoutRect(&results, left, top, right, bottom, CMetrologyReserve::LAYOUT_FRAME,
                      CMetrologyReserve::LAYOUT_RESULTS, bResultsWithoutExtraMargins);
  layout.nPen = 1;
  // Margins and band are laid out in unscaled units and scaled afterwards, so they grow with the
  // rest of the frame.
  if (pDC->IsPrinting()) {
    if (!frame.m_bPrintable) return FALSE;
    layout.frame = ScaleRectToDeviceDpi(pDC, left, top, right, bottom);
    graph = ScaleRectToDeviceDpi(pDC, graph.left, graph.top, graph.right, graph.bottom);
    results = ScaleRectToDeviceDpi(pDC, results.left, results.top, results.right, results.bottom);
    // At least 1, for a scaling that rounds down to 0.
    layout.nPen = std::max(1, ScaleYToDeviceDpi(pDC, 1));
  }
  return TRUE;
}

// The context is saved before the image is drawn. Without a cached image only the rectangle is
// computed.
CImageDrawingScope::CImageDrawingScope(const CMetrologyReserve& frame, CDC* pDC, const CRect& graph)
    : m_pDC(pDC), m_nSaved(pDC->SaveDC()), m_image(frame.FitRectToAspect(graph)) {
  if (frame.m_pImageCache)
    frame.m_pImageCache->DrawInRect(pDC, m_image.left, m_image.top, m_image.right, m_image.bottom, frame.m_NbColors);
}

void CImageDrawingScope::Outline(const CRect& box, int nPen, COLORREF colour) {
  m_pen.DeleteObject();
  m_pen.CreatePen(PS_SOLID, nPen, colour);
  m_pDC->SelectObject(&m_pen);
  // Polyline does not close a figure, so the first corner is repeated as the fifth.
  const POINT corners[5] = {
      {box.left, box.bottom}, {box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
  m_pDC->Polyline(corners, 5);
}

// Deselects m_pen before that member is destroyed. Clearing m_pDC makes a second call, such as the
// destructor's, do nothing.
void CImageDrawingScope::Restore() {
  if (!m_pDC) return;
  m_pDC->RestoreDC(m_nSaved);
  m_pDC = nullptr;
}

TReserveButton MakeStudyButton(const CReserve& frame, UINT nCaptionId, BOOL bPressed, BOOL bDisabled, const CRect& rect,
                               int nLayout) {
  TReserveButton button;
  button.pWnd = frame.m_pView ? static_cast<CWnd*>(frame.m_pView) : nullptr;
  button.nPressed = bPressed ? 1 : 0;
  button.bDisabled = bDisabled;
  button.nMinHeight = 34;
  button.strCaption = LoadStringById(nCaptionId);
  button.nLayout = nLayout;
  button.rect = rect;
  return button;
}
