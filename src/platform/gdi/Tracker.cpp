/*
 * Draws a tracker's line, hatching and handles as its style bits ask. The context is saved first
 * and restored last, so the caller's pen, brush and background settings come back. The rectangle
 * is normalised in a copy, which leaves m_rect as it was even with swapped edges.
 */
#include "Tracker.h"

#include "DC.h"
#include "GdiObject.h"

void CRectTracker::Draw(CDC* pDC) const {
  if (!pDC) return;
  const int saved = pDC->SaveDC();
  CRect r = m_rect;
  r.NormalizeRect();
  pDC->SelectStockObject(NULL_BRUSH);
  if (m_nStyle & (solidLine | dottedLine)) {
    CPen pen(m_nStyle & dottedLine ? PS_DOT : PS_SOLID, 1, RGB(0, 0, 0));
    pDC->SelectObject(&pen);
    pDC->SetBkMode(OPAQUE);
    pDC->SetBkColor(RGB(255, 255, 255));
    pDC->Rectangle(&r);
    // The pen dies at the end of this block, so a stock pen takes its place in the context first.
    pDC->SelectStockObject(BLACK_PEN);
  }
  const int s = m_nHandleSize;
  if (m_nStyle & (hatchInside | hatchedBorder)) {
    CBrush hatch;
    hatch.CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0));
    pDC->SetBkMode(TRANSPARENT);
    if (m_nStyle & hatchInside) {
      pDC->FillRect(&r, &hatch);
    } else {
      const CRect bands[4] = {{r.left - s, r.top - s, r.right + s, r.top},
                              {r.left - s, r.bottom, r.right + s, r.bottom + s},
                              {r.left - s, r.top, r.left, r.bottom},
                              {r.right, r.top, r.right + s, r.bottom}};
      for (const CRect& b : bands) pDC->FillRect(&b, &hatch);
    }
  }
  if (m_nStyle & (resizeInside | resizeOutside)) {
    // eight handles: corners and middles, inside or outside the rectangle
    const int o = m_nStyle & resizeOutside ? s : 0;
    // With left 10, right 50 and size 4 the columns start at 10, 28 and 46 inside, or at 6, 28 and
    // 50 outside.
    const int xs[3] = {r.left - o, (r.left + r.right - s) / 2, r.right - s + o};
    const int ys[3] = {r.top - o, (r.top + r.bottom - s) / 2, r.bottom - s + o};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (i != 1 || j != 1) pDC->FillSolidRect(xs[i], ys[j], s, s, RGB(0, 0, 0));
  }
  pDC->RestoreDC(saved);
}
