// The start the image studies' drawings share: the graph and the results band laid out (scaled to a
// printer), then the surface image fitted in the graph to the normalisation's aspect, drawn from the
// frame's cache and outlined, inside a saved device context; and the study's button in the results
// band until the study has its results.
#pragma once

#include "GdiObject.h"
#include "KXReserveButton.h"
#include "WinTypes.h"

class CDC;
class CMetrologyReserve;
class CReserve;

// Device pixels; nPen is a screen pixel's width on the device; frame the whole frame drawn over.
struct TImageResultsLayout {
  CRect graph;
  CRect results;
  int nPen = 1;
  CRect frame;
};

// The frame's graph and results rectangles (without the extra margins with bWithoutExtraMargins) in
// device pixels. FALSE on a printer when the frame is not printed.
BOOL LayOutImageAndResults(const CMetrologyReserve& frame, CDC* pDC, int left, int top, int right, int bottom,
                           BOOL bWithoutExtraMargins, TImageResultsLayout& layout);
// The same for a graph whose extra margins are kept or not apart from the results band's.
BOOL LayOutGraphAndResults(const CMetrologyReserve& frame, CDC* pDC, int left, int top, int right, int bottom,
                           BOOL bGraphWithoutExtraMargins, BOOL bResultsWithoutExtraMargins,
                           TImageResultsLayout& layout);

// The device context saved from construction to Restore() or the end of the scope, and the image
// rectangle: the graph fitted to the frame's aspect, with the frame's cached image drawn in it.
class CImageDrawingScope {
 public:
  CImageDrawingScope(const CMetrologyReserve& frame, CDC* pDC, const CRect& graph);
  ~CImageDrawingScope() { Restore(); }
  CImageDrawingScope(const CImageDrawingScope&) = delete;
  CImageDrawingScope& operator=(const CImageDrawingScope&) = delete;

  const CRect& Image() const { return m_image; }
  // The box's outline in a solid pen, which stays selected for what is drawn over the image.
  void Outline(const CRect& box, int nPen, COLORREF colour);
  void Outline(int nPen, COLORREF colour) { Outline(m_image, nPen, colour); }
  void Restore();

 private:
  CDC* m_pDC;
  int m_nSaved;
  CRect m_image;
  CPen m_pen;
};

// The study's button on the frame's view: its caption from the resources, at least 34 pixels high,
// filling rect (nLayout 2) or centred in it (0).
TReserveButton MakeStudyButton(const CReserve& frame, UINT nCaptionId, BOOL bPressed, BOOL bDisabled, const CRect& rect,
                               int nLayout = 2);
