// Page geometry of the document: the printer page in screen pixels, the page extent, the rescaling
// of the frames to a new page, and the drawing of page backgrounds, master page and frames.
#include <algorithm>
#include <cmath>

#include "DC.h"
#include "DocWindows.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "Preferences.h"
#include "PrintDlg.h"
#include "resource.h"

namespace {
// Page sizes are held in screen pixels at 96 dpi, and pages lie one below another, so page p
// starts at p * m_nPageHeight. RecalcPageExtent sets the page size from the printer or from the
// active view's client area. RescaleReserves then fits the frames to those members, so it must run
// after them and be given the previous size. The drawing methods use the same page height to place
// pages and frames. On screen a frame is moved by the visible origin while it draws and gets its
// rectangle back afterwards.
constexpr int kScreenDpi = 96;

// The rectangle enlarged by one pixel to the right and bottom meets the visible rectangle.
bool Meets(const CRect& outer, const CRect& visible) {
  // IntersectRect leaves out the right and bottom edges and finds nothing for an empty rectangle.
  // The extra pixel keeps frames of zero width or height, and those that just touch: a right edge
  // at 100 meets a visible left edge at 100.
  CRect r = outer;
  r.right += 1;
  r.bottom += 1;
  CRect out;
  return out.IntersectRect(&r, &visible) != FALSE;
}

// Screen output uses the pixel height as it is; a printer needs it scaled to its own resolution.
// At 600 dpi a height of 10 gives 10 * 600 / 96 = 62.5, which MulDiv rounds to 63.
int FooterFontHeight(CDC* pDC, int nLanguage) {
  const int height = (nLanguage == 5 || nLanguage == 6) ? 11 : 10;
  return pDC->IsPrinting() ? MulDiv(height, pDC->GetDeviceCaps(LOGPIXELSY), kScreenDpi) : height;
}

// The caller owns the font object and must keep it alive while it is selected. Null means creation
// failed, and the text is then drawn in the font already in the DC.
CFont* MakeFooterFont(CFont& font, CDC* pDC, int nLanguage) {
  const int height = FooterFontHeight(pDC, nLanguage);
  CString face = LoadStringById(IDS_FONT_FACE_SANS);
  if (face.IsEmpty()) face = u"ARIAL";
  if (!font.CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                       PROOF_QUALITY, FF_SWISS, face))
    return nullptr;
  return &font;
}
}  // namespace

// Without pPrintDlg the default printer is asked. If there are no handles or the information
// context can't be created, the default page constants are returned.
CSize CKXDocument::GetPrinterPageSize(PRINTDLG* pPrintDlg) const {
  CSize size(DEFAULT_PRINTER_PAGE_WIDTH, DEFAULT_PRINTER_PAGE_HEIGHT);
  PRINTDLG defaults{};
  PRINTDLG* pd = pPrintDlg;
  if (!pd) {
    defaults.lStructSize = sizeof defaults;
    if (!GetPrinterDeviceDefaults(&defaults)) return size;
    pd = &defaults;
  }
  if (pd->hDevNames && pd->hDevMode) {
    const auto* names = static_cast<const DEVNAMES*>(GlobalLock(pd->hDevNames));
    const auto* mode = static_cast<const DEVMODE*>(GlobalLock(pd->hDevMode));
    if (names && mode) {
      const auto* text = reinterpret_cast<const WCHAR*>(names);
      CDC dc;
      if (dc.CreateIC(text + names->wDriverOffset, text + names->wDeviceOffset, text + names->wOutputOffset, mode)) {
        // HORZSIZE and VERTSIZE are in millimetres, so the factor is 96 / 25.4, written as 960 /
        // 254 to stay in integers. A width of 210 mm becomes 794 pixels.
        size.cx = MulDiv(dc.GetDeviceCaps(HORZSIZE), kScreenDpi * 10, 254);
        size.cy = MulDiv(dc.GetDeviceCaps(VERTSIZE), kScreenDpi * 10, 254);
      }
    }
    GlobalUnlock(pd->hDevNames);
    GlobalUnlock(pd->hDevMode);
  }
  // Only handles obtained here are freed; those in a passed pPrintDlg stay with the caller.
  if (pd == &defaults) {
    GlobalFree(defaults.hDevNames);
    GlobalFree(defaults.hDevMode);
  }
  return size;
}

void CKXDocument::RecalcPageExtent(PRINTDLG* pPrintDlg) {
  IDocumentWindows& w = DocWindows();
  if (!w.IsScreenInterface()) {
    const CSize page = GetPrinterPageSize(pPrintDlg);
    m_nPageHeight = page.cy;
    m_sizeExtent = CSize(page.cx, page.cy * m_nPageCount);
    // Frames may reach beyond the last page, so the scrollable extent grows to hold them.
    // m_nTotalHeight doesn't include this growth and remains page height times page count.
    for (POSITION pos = m_Reserves.GetTailPosition(); pos;) {
      const CReserve* r = m_Reserves.GetPrev(pos);
      m_sizeExtent.cx = std::max(m_sizeExtent.cx, static_cast<LONG>(r->m_rect.right));
      m_sizeExtent.cy = std::max(m_sizeExtent.cy, static_cast<LONG>(r->m_rect.bottom));
    }
    if (page.cx != m_nPageWidth || page.cy * m_nPageCount != m_nTotalHeight) {
      // The members are updated before the views are told, so that the views read the new size.
      m_nPageWidth = page.cx;
      m_nTotalHeight = page.cy * m_nPageCount;
      UpdateViewsAndBars(nullptr, HINT_PAGE_SIZE, nullptr);
    }
    return;
  }
  CView* view = w.GetActivePageView(this);
  if (!view) return;  // no view, no size: the previous one stays
  const CRect client = w.GetClientRect(view);
  int width = client.Width(), height = client.Height();
  if (w.GetScreenInterfaceKind() == 5) {
    width = std::max(width, 400);
    height = std::max(height, 310);
  }
  const BOOL bChanged = width != m_nPageWidth || height * m_nPageCount != m_nTotalHeight;
  m_nPageHeight = height;
  m_nPageWidth = width;
  m_nTotalHeight = height * m_nPageCount;
  m_sizeExtent = CSize(width, m_nTotalHeight);
  if (bChanged) UpdateViewsAndBars(nullptr, HINT_PAGE_SIZE, nullptr);
}

// The old size comes from the arguments, or from the stored page when a reference layout applies;
// the new size comes from the members. nFirstIndex counts from zero in each list separately, and
// frames before it stay untouched.
void CKXDocument::RescaleReserves(BOOL bKeepAspect, BOOL bCheckRange, int nFirstIndex, int nOldWidth,
                                  int nOldHeight) {
  IDocumentWindows& w = DocWindows();
  const BOOL bProduction = w.IsScreenInterface() && w.GetScreenInterfaceKind() == 5;
  const BOOL bReference = bProduction && m_sizeStoredPage.cx != -1;
  double oldW = nOldWidth, oldH = nOldHeight;
  if (bReference) {
    oldW = m_sizeStoredPage.cx;
    oldH = m_sizeStoredPage.cy;
  }
  if (m_Reserves.IsEmpty() && m_MasterReserves.IsEmpty()) return;
  // With a reference layout an unchanged page size is no reason to stop, because the frames are
  // computed from the stored layout and not from their present position.
  if (!bReference && oldW == m_nPageWidth && oldH == m_nPageHeight) return;
  if (oldW == 0 || oldH == 0 || m_nPageWidth == 0 || m_nPageHeight == 0) return;
  double newW = m_nPageWidth, newH = m_nPageHeight;
  if (bProduction) {
    newW = std::max(newW, 400.0);
    newH = std::max(newH, 300.0);
  }
  double s = 1.0, sx = 1.0, sy = 1.0;
  if (bKeepAspect) {
    // The tighter dimension decides the scale, so the old page fits whole into the new one. From
    // 800 x 600 to 1000 x 300 the height limits it and s is 0.5.
    s = newW / newH < oldW / oldH ? newW / oldW : newH / oldH;
  } else {
    sx = newW / oldW;
    sy = newH / oldH;
    // This check comes before any frame is touched, so a refused rescale leaves the layout as it
    // was.
    if (bCheckRange && (sx > 100.0 || sx < 0.001 || sy > 100.0 || sy < 0.001)) {
      ShowMaskableMessageBoxById(IDS_PAGE_SIZE_TOO_DIFFERENT, MB_OK, TRUE);
      return;
    }
  }
  std::vector<CReserveList*> lists;
  if (m_nOpenMode == OPEN_MERGE) {
    lists.push_back(&m_Reserves);
  } else {
    // In master page mode m_StoredPageReserves and m_Reserves are rescaled, and m_MasterReserves
    // is left out.
    lists.push_back(m_bMasterPageMode ? &m_StoredPageReserves : &m_Reserves);
    lists.push_back(m_bMasterPageMode ? &m_Reserves : &m_MasterReserves);
  }
  for (CReserveList* list : lists) {
    int index = 0;
    for (POSITION pos = list->GetHeadPosition(); pos; ++index) {
      CReserve* r = list->GetNext(pos);
      if (index < nFirstIndex) continue;
      TRectD from = r->m_rectPrecise;
      // Starting from the reference rectangles keeps rounding from building up over repeated
      // resizes. A frame without one starts from m_rect.
      if (bReference) {
        const CRect& ref = r->m_rectReference.IsRectEmpty() ? r->m_rect : r->m_rectReference;
        from = TRectD{double(ref.left), double(ref.top), double(ref.right), double(ref.bottom)};
      }
      TRectD to;
      if (bKeepAspect) {
        // The position inside the page is scaled, but the page start must land on the new page
        // grid. From 800 x 600 to 1000 x 300, a top of 1300 is 100 into page 2 and becomes 100 *
        // 0.5 + 2 * 300 = 650. Spare width is split evenly, here 300 pixels on the left.
        const double page = std::trunc(from.top / oldH);
        const double offset = std::trunc((newW - oldW * s) * 0.5);
        to.left = offset + from.left * s;
        to.top = (from.top - page * oldH) * s + page * m_nPageHeight;
        to.right = to.left + (from.right - from.left) * s;
        to.bottom = to.top + (from.bottom - from.top) * s;
      } else {
        to.left = from.left * sx;
        to.top = from.top * sy;
        to.right = to.left + (from.right - from.left) * sx;
        to.bottom = to.top + (from.bottom - from.top) * sy;
      }
      // Minimum sizes push out the right and bottom edges only, so the top left corner keeps its
      // scaled place.
      if (to.right - to.left < r->GetMinWidth()) to.right = to.left + r->GetMinWidth();
      if (to.bottom - to.top < r->GetMinHeight()) to.bottom = to.top + r->GetMinHeight();
      r->SetRectPrecise(to);
      r->OnRescaled();
      r->m_nRedrawState = CReserve::REDRAW_RECOMPUTE;
    }
  }
}

// Page size and rectangles must be stored together, since RescaleReserves scales one by the other.
// A stored width of -1 means there is no reference.
void CKXDocument::SaveLayoutAsReference() {
  m_sizeStoredPage = CSize(m_nPageWidth, m_nPageHeight);
  for (POSITION pos = m_Reserves.GetHeadPosition(); pos;) {
    CReserve* r = m_Reserves.GetNext(pos);
    r->m_rectReference = r->m_rect;
  }
}

void CKXDocument::DrawPageBackgrounds(CDC* pDC, const CRect& rectVisible) {
  // Nothing on a printer, and nothing while the page has no height (a screen interface without view).
  if (!pDC || pDC->IsPrinting() || m_nPageHeight <= 0) return;
  // With a page height of 1000, a visible range of 1500 to 2600 covers pages 1 and 2, counted from
  // zero; a two-page document stops at page 1.
  const int first = rectVisible.top / m_nPageHeight;
  const int last = std::min(rectVisible.bottom / m_nPageHeight, m_nPageCount - 1);
  const COLORREF fill = m_bMasterPageMode ? PALETTERGB(240, 240, 250) : GetSysColor(COLOR_WINDOW);
  const COLORREF black = PALETTERGB(0, 0, 0);
  // FillSolidRect changes the background colour of the DC, so it is saved here and restored at the
  // end.
  const COLORREF background = pDC->GetBkColor();
  CBrush frame(black);
  for (int p = std::max(first, 0); p <= last; ++p) {
    CRect r(-rectVisible.left - 2, p * m_nPageHeight - rectVisible.top + 1, m_nPageWidth - rectVisible.left,
            p * m_nPageHeight - rectVisible.top + m_nPageHeight - 3);
    pDC->FillSolidRect(&r, fill);
    pDC->FrameRect(&r, &frame);
    // The two bars form a shadow three pixels wide. Both end three pixels past the page's lower
    // right corner, so they join there.
    pDC->FillSolidRect(r.right, r.top + 6, 3, r.bottom - r.top - 3, black);
    pDC->FillSolidRect(r.left + 6, r.bottom, r.right - r.left - 3, 3, black);
  }
  pDC->SetBkColor(background);
}

void CKXDocument::DrawMasterPage(CDC* pDC, const CRect& rectVisible) {
  if (!pDC || m_nPageHeight == 0) return;
  IDocumentWindows& w = DocWindows();
  CFont font;
  CFont* pFont = MakeFooterFont(font, pDC, w.GetInterfaceLanguage());
  const int fontHeight = FooterFontHeight(pDC, w.GetInterfaceLanguage());
  const CString name = SubstituteMicroSign(w.GetApplicationName());
  CFont* old = pFont ? pDC->SelectObject(pFont) : nullptr;
  if (!pDC->IsPrinting()) {
    pDC->SetBkColor(GetSysColor(COLOR_WINDOW));
    const int first = std::max(rectVisible.top / m_nPageHeight, 0);
    const int last = std::min(rectVisible.bottom / m_nPageHeight, m_nPageCount - 1);
    for (int p = first; p <= last; ++p) {
      CRect page(-rectVisible.left + 2, p * m_nPageHeight - rectVisible.top + 1, -rectVisible.left + m_nPageWidth - 2,
                 p * m_nPageHeight - rectVisible.top + m_nPageHeight - 2);
      CRect footer(page.left, page.bottom - 2 * fontHeight, page.right, page.bottom - 6);
      if (!w.IsScreenInterface()) pDC->DrawText(name, &footer, DT_RIGHT | DT_SINGLELINE);
      for (POSITION pos = m_MasterReserves.GetHeadPosition(); pos;) {
        CReserve* r = m_MasterReserves.GetNext(pos);
        CRect outer = r->m_rectOuter;
        // Master frames are stored in first-page coordinates and repeated on each visible page by
        // adding the page start.
        outer.OffsetRect(0, p * m_nPageHeight);
        if (!Meets(outer, rectVisible)) continue;
        const CRect keep = r->m_rect;
        const TRectD precise = r->m_rectPrecise;
        CRect moved = keep;
        moved.OffsetRect(-rectVisible.left, p * m_nPageHeight - rectVisible.top);
        r->SetRect(moved);
        r->Draw(pDC, rectVisible);
        r->SetRect(keep);
        // The precise rectangle is put back after SetRect, so the fractions RescaleReserves works
        // from survive drawing whatever SetRect does to them.
        r->m_rectPrecise = precise;
      }
    }
  } else {
    const CPoint origin = pDC->SetViewportOrg(0, 0);
    const int rx = pDC->GetDeviceCaps(LOGPIXELSX), ry = pDC->GetDeviceCaps(LOGPIXELSY);
    // One printer page is drawn per call, so no page offset is added; the footer box is converted
    // from 96 dpi to device units.
    CRect page(MulDiv(2, rx, kScreenDpi), MulDiv(1, ry, kScreenDpi), MulDiv(m_nPageWidth - 2, rx, kScreenDpi),
               MulDiv(m_nPageHeight - 2, ry, kScreenDpi));
    CRect footer(page.left, page.bottom - 2 * fontHeight, page.right, page.bottom - 4);
    if (!w.IsScreenInterface()) pDC->DrawText(name, &footer, DT_RIGHT | DT_SINGLELINE);
    for (POSITION pos = m_MasterReserves.GetHeadPosition(); pos;) {
      CReserve* r = m_MasterReserves.GetNext(pos);
      if (r->m_bPrintable) r->Draw(pDC, rectVisible);
    }
    pDC->SetViewportOrg(origin);
  }
  // The font must leave the DC before the local object is destroyed.
  if (old) pDC->SelectObject(old);
}

void CKXDocument::DrawReserves(CDC* pDC, CView* pView, const CRect& rectVisible) {
  if (!pDC) return;
  IDocumentWindows& w = DocWindows();
  // Moves a frame for one drawing call. SaveDC and RestoreDC keep its changes to the DC from
  // reaching the next frame.
  auto drawMoved = [&](CReserve* r, int dx, int dy, auto&& draw) {
    const CRect keep = r->m_rect;
    const TRectD precise = r->m_rectPrecise;
    CRect moved = keep;
    moved.OffsetRect(dx, dy);
    r->SetRect(moved);
    const int saved = pDC->SaveDC();
    draw();
    pDC->RestoreDC(saved);
    r->SetRect(keep);
    r->m_rectPrecise = precise;
  };
  if (!pDC->IsPrinting()) {
    // Fast redraw leaves out the contents of selected frames while the view is tracking.
    const BOOL bFast = GetPreferences().m_DrawingPrefs.m_bFastRedraw && pView && w.GetTrackingState(pView) != 0;
    auto skip = [&](CReserve* r) { return bFast && w.IsSelected(pView, r); };
    for (POSITION pos = m_Reserves.GetHeadPosition(); pos;) {
      CReserve* r = m_Reserves.GetNext(pos);
      if (!Meets(r->m_rectOuter, rectVisible) || skip(r)) continue;
      drawMoved(r, -rectVisible.left, -rectVisible.top, [&] { r->Draw(pDC, rectVisible); });
    }
    // Selection marks need a second pass, or frames later in the list would paint over them.
    for (POSITION pos = m_Reserves.GetHeadPosition(); pos;) {
      CReserve* r = m_Reserves.GetNext(pos);
      if (!Meets(r->m_rectOuter, rectVisible)) continue;
      if (pView && w.IsSelected(pView, r) && !skip(r))
        drawMoved(r, -rectVisible.left, -rectVisible.top, [&] { r->DrawSelection(pDC, pView, 1); });
      else if (r->m_bActive)
        drawMoved(r, -rectVisible.left, -rectVisible.top, [&] { r->DrawSelection(pDC, pView, 2); });
    }
    return;
  }
  const CPoint origin = pDC->SetViewportOrg(0, 0);
  // m_nPrintPage counts from 1: page 3 at height 1000 gives the band 2000 to 2999. A frame
  // crossing a page boundary is drawn on both pages, shifted up by the band's top each time.
  const CRect band(0, (m_nPrintPage - 1) * m_nPageHeight, m_nPageWidth, m_nPrintPage * m_nPageHeight - 1);
  for (POSITION pos = m_Reserves.GetHeadPosition(); pos;) {
    CReserve* r = m_Reserves.GetNext(pos);
    if (!r->m_bPrintable || !Meets(r->m_rectOuter, band)) continue;
    drawMoved(r, 0, -band.top, [&] { r->Draw(pDC, rectVisible); });
  }
  pDC->SetViewportOrg(origin);
}
