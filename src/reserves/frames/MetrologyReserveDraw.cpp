// What every study frame draws: background, colour scale with its axis and non-measured legend, and
// the frame's message.
#include <algorithm>
#include <cmath>

#include "Axis.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "GdiObject.h"
#include "KXDrawing.h"
#include "KXObject.h"
#include "MessageBoxes.h"
#include "MetrologyReserve.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudiableAccess.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "Utilities.h"

namespace {

// Paints what study frames have in common. DoDrawings computes the frame and graph rectangles,
// fills the backgrounds, passes the strip at the graph's right edge to DrawPaletteScale when the
// scale is on, and writes the GetTitle message last, over the rest. DrawPaletteScale places the
// bar and calls three parts for the colours, the graduation and the non-measured swatch, each of
// which works from the bar it is given. Rectangles are laid out unscaled and converted when
// printing, so the parts receive device pixels. The strip and the axis both read m_nScaleMode and
// m_NbColors, which keeps bands and graduation in step.
constexpr int kMarkerEntry = 253;

bool AsianInterface() { return g_nInterfaceLanguage == 5 || g_nInterfaceLanguage == 6; }

// A positive height asks for the cell height, internal leading included, not the character height.
void MakeFont(CFont& font, int nHeight, int nWeight) {
  font.CreateFont(nHeight, 0, 0, 0, nWeight, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                  PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
}

}  // namespace

BOOL CMetrologyReserve::GetDrawingRects(CDC* pDC, int left, int top, int right, int bottom, CRect& frame, CRect& graph,
                                        BOOL bGraph) const {
  frame = CRect(left, top, right, bottom);
  graph = frame;
  // The layout is made on the unscaled frame and its result is scaled afterwards, so the printed
  // graph keeps the proportions of the screen. When FALSE is returned, both rectangles still hold
  // unscaled values.
  if (bGraph) GetLayoutRect(&graph, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, TRUE);
  if (!pDC->IsPrinting()) return TRUE;
  if (!m_bPrintable) return FALSE;
  frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
  graph = ScaleRectToDeviceDpi(pDC, graph.left, graph.top, graph.right, graph.bottom);
  return TRUE;
}

void CMetrologyReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  // Each exit below must restore this state, including the one for a frame that is not printed.
  const int saved = pDC->SaveDC();
  CRect frame(left, top, right, bottom);
  CRect g1, g0, rb;
  // g1 carries the colour strip at its right end, while g0 is the graph itself; only g0 is fitted
  // to the aspect below, so the strip keeps its full height.
  GetLayoutRect(&g1, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, TRUE);
  GetLayoutRect(&g0, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  GetLayoutRect(&rb, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  int strip = m_nScaleStripWidth;
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) {
      pDC->RestoreDC(saved);
      return;
    }
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    g1 = ScaleRectToDeviceDpi(pDC, g1.left, g1.top, g1.right, g1.bottom);
    g0 = ScaleRectToDeviceDpi(pDC, g0.left, g0.top, g0.right, g0.bottom);
    rb = ScaleRectToDeviceDpi(pDC, rb.left, rb.top, rb.right, rb.bottom);
    strip = ScaleYToDeviceDpi(pDC, strip);
  }
  g0 = FitRectToAspect(g0);

  if (m_bGraphLayout) {
    // Four bands around the graph instead of one fill, so that a graph without a background colour
    // keeps what lies under it. A frame of 400 x 300 with the graph at 50..350 x 40..260 gets
    // bands 40 high above and below, and 50 wide by 220 high at the sides.
    if (m_BkColor != kNoColourEntry) {
      const COLORREF bk = GetStandardColor(m_BkColor);
      pDC->FillSolidRect(frame.left, frame.top, frame.Width(), g0.top - frame.top, bk);
      pDC->FillSolidRect(frame.left, g0.bottom, frame.Width(), frame.bottom - g0.bottom, bk);
      pDC->FillSolidRect(frame.left, g0.top, g0.left - frame.left, g0.Height(), bk);
      pDC->FillSolidRect(g0.right, g0.top, frame.right - g0.right, g0.Height(), bk);
    }
    if (m_GraphBkColor != kNoColourEntry) pDC->FillSolidRect(&g0, GetStandardColor(m_GraphBkColor));
    CRect outline = g0;
    // FrameRect draws inside its rectangle, so one more pixel puts the right and bottom lines just
    // outside the graph's fill.
    outline.right += 1;
    outline.bottom += 1;
    CBrush axis;
    axis.CreateSolidBrush(GetStandardColor(m_nAxisColor));
    pDC->FrameRect(&outline, &axis);
  } else if (m_BkColor != kNoColourEntry) {
    pDC->FillSolidRect(&frame, GetStandardColor(m_BkColor));
  }

  if (m_bZScale && m_WithScale)
    DrawPaletteScale(pDC, CRect(g1.right - strip, g1.top, g1.right, g1.bottom), m_BkColor, frame, m_NMPtsColor);

  const CString message = GetTitle();
  if (!message.IsEmpty()) {
    CFont font;
    // Truncation gives 13 for 13.75 and 12 for 12.5, before scaling to the device.
    const int height = SaturatedLong(std::trunc((AsianInterface() ? 11 : 10) * 1.25));
    MakeFont(font, ScaleYToDeviceDpi(pDC, height), FW_BOLD);
    CFont* old = pDC->SelectObject(&font);
    pDC->SetTextColor(GetStandardColor(m_nTextColor));
    pDC->SetBkMode(TRANSPARENT);
    CRect box = g0;
    box.DeflateRect(10, 10);
    // DT_CALCRECT changes the rectangle it is given, hence the copy. DT_VCENTER works only for
    // single-line text, so the vertical position is computed: 60 pixels of text in a box of 200
    // start 70 below its top. Text taller than the box spills over at both ends.
    CRect measured = box;
    pDC->DrawText(message, &measured, DT_CALCRECT | DT_NOCLIP | DT_WORDBREAK | DT_CENTER);
    const int h = measured.Height();
    CRect centred(box.left, box.top + (box.Height() - h) / 2, box.right, box.top + (box.Height() - h) / 2 + h);
    pDC->DrawText(message, &centred, DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_NOCLIP);
    // The font is destroyed at the end of this block, so it must leave the context first.
    pDC->SelectObject(old);
  }
  pDC->RestoreDC(saved);
}

void CMetrologyReserve::DrawPaletteScale(CDC* pDC, const CRect& strip, int nBkColor, const CRect& frame, int nNMColor) {
  if (!pDC) return;
  if (nBkColor != kNoColourEntry) pDC->FillSolidRect(&strip, GetStandardColor(nBkColor));
  const int x10 = ScaleXPairToDeviceDpi(pDC, 10, 0).first, x25 = ScaleXPairToDeviceDpi(pDC, 25, 0).first, y30 = ScaleYToDeviceDpi(pDC, 30);
  // The separators' extra thickness is what one screen pixel covers on the printer; on screen 0
  // leaves them one row thick.
  const int t = pDC->IsPrinting() ? MulDiv(1, pDC->GetDeviceCaps(LOGPIXELSY), kScreenPixelsPerInch) : 0;
  // At screen scale the bar spans 10 to 26 from the strip's left, 16 pixels, since the right and
  // bottom edges are exclusive. In a strip of 62 that leaves 36 for the labels, and the space
  // below takes the swatch.
  const CRect bar(strip.left + x10, strip.top + y30, strip.left + x25 + 1, strip.bottom - y30 + 1);
  DrawPaletteStrip(pDC, nBkColor, t, bar);
  DrawPaletteAxis(pDC, nBkColor, TRUE, bar, frame);
  DrawNonMeasuredSwatch(pDC, nNMColor, ScaleYToDeviceDpi(pDC, AsianInterface() ? 10 : 9), bar, strip.bottom, TRUE);
}

void CMetrologyReserve::DrawPaletteStrip(CDC* pDC, int nBkColor, int nSeparatorHalfWidth, const CRect& bar) {
  if (!pDC) return;
  const int t = nSeparatorHalfWidth;
  const int contrast = GetContrastColourIndex(nBkColor);

  // The bar: a one-pixel-wide 8-bit bitmap of the palette's 250 colours, stretched.
  const int n = std::max(1, static_cast<int>(bar.Height()));
  const int m = std::max(1, std::abs(m_NbColors));
  // A continuous bar of one level gets a row per palette colour and is stretched; otherwise there
  // is a row per pixel of the bar, so that separators keep their thickness.
  const int height = m_nScaleMode == 2 ? n : (m_NbColors == 1 ? 250 : n);
  CDIB dib;
  if (dib.Create(1, height, 8)) {
    ApplyPaletteToDIB(250, m_pPalette, &dib);
    // Entry 253 lies past the palette's 250 colours, so setting it overwrites none of them.
    dib.SetColorTableEntry(kMarkerEntry, m_nScaleMarkerColor);
    // In mode 2 all rows start as marker and only the separator rows below receive colours.
    // Otherwise rows sample the palette evenly: with 500 rows, row 100 takes colour 50. The modulo
    // keeps a value rounded up to 250 within the palette.
    for (int i = 0; i < height; ++i)
      *dib.GetPixelAddress(0, i) =
          m_nScaleMode == 2 ? kMarkerEntry : static_cast<BYTE>(SaturatedRound(static_cast<double>(i) * 250 / height) % 250);
    if (m_nScaleMode == 2 || m_nScaleMode == 3) {
      for (int j = 0; j < m; ++j) {
        // With 200 rows and 4 levels the separators end at rows 0, 50, 100 and 150; a half-width
        // of 2 makes the second cover 48 to 50. Rows above the bitmap are skipped, and the 64-bit
        // product cannot overflow.
        const int row = static_cast<int>(static_cast<long long>(j) * height / m);
        const BYTE value = m_nScaleMode == 2 ? static_cast<BYTE>(SaturatedRound(j * 250.0 / m) % 250) : kMarkerEntry;
        for (int k = row - t; k <= row; ++k)
          if (k >= 0 && k < height) *dib.GetPixelAddress(0, k) = value;
      }
    }
    // Modes 1 and 2 pass the number of levels on to the drawing, because the bitmap itself has no
    // bands in mode 1.
    const int levels = m_nScaleMode == 1 || m_nScaleMode == 2 ? m_NbColors : 1;
    dib.DrawInRect(pDC, bar.left, bar.top, bar.right, bar.bottom, levels, nullptr, TRUE, kMarkerEntry, SRCCOPY,
                   COLORONCOLOR);
  }
  CPen pen(PS_SOLID, 1, GetStandardColor(contrast));
  CPen* oldPen = pDC->SelectObject(&pen);
  // The null brush keeps Rectangle from painting over the colours just drawn.
  CBrush* oldBrush = static_cast<CBrush*>(pDC->SelectStockObject(NULL_BRUSH));
  pDC->Rectangle(&bar);
  pDC->SelectObject(oldBrush);
  pDC->SelectObject(oldPen);
}

void CMetrologyReserve::DrawPaletteAxis(CDC* pDC, int nBkColor, BOOL bLabelsRight, const CRect& bar,
                                        const CRect& frame) {
  if (!pDC || !m_pZDisplay) return;
  const int contrast = GetContrastColourIndex(nBkColor);
  const int m = std::max(1, std::abs(m_NbColors));
  CAxis axis;
  axis.Reset(0);
  axis.m_nPosition = bLabelsRight ? 1 : 3;
  axis.m_nLabelSide = bLabelsRight ? 1 : 3;
  axis.m_bArrow = FALSE;
  axis.m_bExtension = FALSE;
  axis.m_nExtensionLength = 20;
  axis.m_nMajorTickLength = 7;
  axis.m_nMiddleTickLength = 7;
  axis.m_nAxisColor = contrast;
  axis.m_nTextColor = contrast;
  axis.m_nGridColor = 2;
  axis.m_nZoom = 1;
  const CKXObject* studiable = GetStudiable();
  axis.m_bTitleAbove = studiable && studiable->GetStudiableType() == STUDIABLE_SURFACE && studiable->GetMask() != nullptr;
  // With levels or separators the axis gets as many intervals as there are colours, so that its
  // ticks meet their limits; in mode 0 the count is not fixed here.
  if (m_nScaleMode != 0) {
    axis.m_bFixedCount = TRUE;
    axis.m_nFixedIntervals = m;
    axis.m_nMinorTickLength = axis.m_nMajorTickLength;
  }
  // Copied after the settings above, so whatever the Z display sets replaces them.
  m_pZDisplay->CopyToAxis(&axis);
  // Turns the exclusive edges into the last pixels of the bar: 10..26 becomes 10..25.
  const RECT plot{bar.left, bar.top, bar.right - 1, bar.bottom - 1};
  // Labels may pass the strip; the frame bounds them.
  const RECT clip = frame;
  axis.DrawVertical(pDC, &plot, &clip, 1, 0.0);
}

void CMetrologyReserve::DrawNonMeasuredSwatch(CDC* pDC, int nNMColor, int nFontHeight, const CRect& bar,
                                              int nFrameBottom, BOOL bTextRight) {
  if (!pDC) return;
  const CKXObject* studiable = GetStudiable();
  if (!m_bNMLegend || !studiable || !StudiableHasNonMeasuredPoints(studiable)) return;
  const int s = nFrameBottom - bar.bottom;
  // The space below the bar is cut in thirds with integer division: 29 pixels put the swatch from
  // 9 to 19 below it.
  const CRect legend(bar.left, bar.bottom + s / 3, bar.right, bar.bottom + 2 * s / 3);
  pDC->FillSolidRect(&legend, GetStandardColor(nNMColor));
  CPen* old = static_cast<CPen*>(pDC->SelectStockObject(BLACK_PEN));
  CBrush* oldB = static_cast<CBrush*>(pDC->SelectStockObject(NULL_BRUSH));
  pDC->Rectangle(&legend);
  pDC->SelectObject(oldB);
  pDC->SelectObject(old);
  CFont font;
  MakeFont(font, nFontHeight, FW_NORMAL);
  CFont* oldFont = pDC->SelectObject(&font);
  const int gap = ScaleXPairToDeviceDpi(pDC, 6, 0).first;
  // The text grows away from the bar on either side. Alignment, background mode and text colour
  // are not put back here, so a caller must save and restore the context, as DoDrawings does.
  pDC->SetTextAlign(TA_BOTTOM | (bTextRight ? TA_LEFT : TA_RIGHT));
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(RGB(0, 0, 0));
  // TA_BOTTOM places the cell's bottom at this height; the added fifth, 1 pixel for a font of 9,
  // lowers the text slightly past the swatch's bottom edge.
  pDC->TextOut(bTextRight ? bar.right + gap : bar.left - gap, bar.bottom + 2 * s / 3 + nFontHeight / 5, CString(u"NM"));
  pDC->SelectObject(oldFont);
}
