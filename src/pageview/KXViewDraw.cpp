// The page view on screen and on paper: paper, grid, master page and frames, through one off-screen
// bitmap on screen; printing and the preview of the pages.
#include <algorithm>

#include "CmdUI.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "Exceptions.h"
#include "KXDocument.h"
#include "KXView.h"
#include "MessageBoxes.h"
#include "PageViewHost.h"
#include "Preferences.h"
#include "PrintDialog.h"
#include "Reserve.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "Utilities.h"
#include "resource.h"

namespace {
// With no host the answer is FALSE, so pages are laid out and drawn as paper.
BOOL IsScreenMode() {
  IPageViewHost* host = GetPageViewHost();
  return host && host->IsScreenMode();
}
}  // namespace

void CKXView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
  if (!pDC) return;
  CKXScrollView::OnPrepareDC(pDC, pInfo);
  const CKXDocument* doc = GetDocument();
  if (!pDC->IsPrinting()) {
    // One unit is one pixel on screen. The window origin of minus the margins puts page point 0, 0
    // a margin away from the view's corner, and DrawPage takes the same margins off again.
    pDC->SetMapMode(MM_TEXT);
    pDC->SetWindowOrg(-kMarginX, -kMarginY);
    return;
  }
  if (IsScreenMode() && doc && doc->m_nPageWidth > 0 && doc->m_nPageHeight > 0) {
    // One window-sized page on the printable area, its proportions kept.
    const CSize printable = doc->GetPrinterPageSize(nullptr);
    // The smaller ratio wins, so the page fits both ways. For a page of 1000 x 600 on a printable
    // area of 2000 x 900 the ratios are 2 and 1.5, and the viewport becomes 1500 x 900.
    const double scale = std::min(double(printable.cx) / doc->m_nPageWidth, double(printable.cy) / doc->m_nPageHeight);
    pDC->SetMapMode(MM_ISOTROPIC);
    // In MM_ISOTROPIC the window extent has to be set before the viewport extent, because GDI
    // adjusts the viewport to the window's proportions when it is set.
    pDC->SetWindowExt(doc->m_nPageWidth, doc->m_nPageHeight);
    pDC->SetViewportExt(SaturatedLong(doc->m_nPageWidth * scale), SaturatedLong(doc->m_nPageHeight * scale));
  }
}

void CKXView::OnDraw(CDC* pDC) {
  CKXDocument* doc = GetDocument();
  if (!doc || !pDC) return;
  if (pDC->IsPrinting()) {
    // m_nPrintPage counts from 1 and the pages lie one below the other: with a height of 1000,
    // page 3 is y 2000 to 3000, drawn at 0, 0 of the sheet.
    const CRect page(0, (doc->m_nPrintPage - 1) * doc->m_nPageHeight, doc->m_nPageWidth,
                     doc->m_nPrintPage * doc->m_nPageHeight);
    DrawPage(pDC, page, CRect(0, 0, page.Width(), page.Height()), !IsScreenMode(), FALSE, FALSE);
    return;
  }
  CRect page;
  pDC->GetClipBox(&page);
  page.right += 1;
  page.bottom += 1;
  // While OnPrint draws the preview into its own bitmap, m_nPreview is nonzero and a second
  // off-screen bitmap is not made.
  DrawPage(pDC, page, PageToClientRect(page), !IsScreenMode(), m_nPreview == 0, TRUE);
}

// Paints the layers from the bottom up: paper, grid, master page, frames. Each of them draws with
// the corner of rectPage at 0, 0, and the viewport origin moves that corner to rectClient, so the
// same lambda serves the printer, the screen and the bitmap.
void CKXView::DrawPage(CDC* pDC, CRect rectPage, CRect rectClient, BOOL bDrawPaper, BOOL bBuffered, BOOL bShifted) {
  CKXDocument* doc = GetDocument();
  if (!doc || !pDC || rectPage.IsRectEmpty()) return;
  // The window origin set in OnPrepareDC adds the margins to each point drawn, so they come off
  // the viewport origin here. Without this the blit would land one margin too far right and down.
  if (bShifted) rectClient.OffsetRect(-kMarginX, -kMarginY);
  const BOOL bPrinting = pDC->IsPrinting();
  const CPoint oldOrigin = pDC->SetViewportOrg(rectClient.left, rectClient.top);
  auto drawContents = [&](CDC* dc) {
    if (bDrawPaper) doc->DrawPageBackgrounds(dc, rectPage);
    if (!bPrinting) {
      const CMagneticGridPrefs& grid = GetPreferences().m_MagneticGridPrefs;
      if (grid.m_bDisplayGrid || grid.m_bDisplayPoints) DrawGrid(dc, rectPage);
    }
    // The master page lies beneath the frames only when the document uses it and is not in master
    // page mode.
    if (!doc->m_bMasterPageMode && doc->m_bUseMasterPage) doc->DrawMasterPage(dc, rectPage);
    doc->DrawReserves(dc, this, rectPage);
  };
  if (bPrinting || !bBuffered) {
    drawContents(pDC);
  } else {
    CDC memory;
    CBitmap bitmap;
    if (memory.CreateCompatibleDC(pDC) && bitmap.CreateCompatibleBitmap(pDC, rectClient.Width(), rectClient.Height())) {
      CBitmap* old = memory.SelectObject(&bitmap);
      memory.SetBrushOrg(rectClient.left % 8, rectClient.top % 8);
      // A new bitmap has no defined contents. The fill also stays visible wherever no paper is
      // painted over it, as in screen mode.
      memory.FillSolidRect(0, 0, rectClient.Width(), rectClient.Height(),
                           GetStandardColor(IsScreenMode() ? 6 : 4));
      drawContents(&memory);
      pDC->BitBlt(0, 0, rectClient.Width(), rectClient.Height(), &memory, 0, 0, SRCCOPY);
      // The bitmap must leave the DC before it is destroyed. It is declared after the DC, so its
      // destructor runs first.
      memory.SelectObject(old);
    } else {
      // If the DC or the bitmap cannot be made, the contents go straight to the target: they may
      // flicker but they are drawn.
      drawContents(pDC);
    }
  }
  if (!bPrinting) pDC->SetViewportOrg(oldOrigin);
}

// Draws the points and centimetre lines of the pages that rectPage touches. Positions are counted
// from each page's own corner, not from the repainted part, so a partial repaint puts the same
// points and lines in the same places.
void CKXView::DrawGrid(CDC* pDC, const CRect& rectPage) {
  const CKXDocument* doc = GetDocument();
  if (!doc || !pDC || pDC->IsPrinting() || doc->m_nPageHeight <= 0) return;
  const CMagneticGridPrefs& prefs = GetPreferences().m_MagneticGridPrefs;
  // 0.3937 is the inches in a centimetre. At 96 pixels per inch a centimetre would be about 37.8
  // pixels, so it is kept as a double.
  const double cm = kScreenPixelsPerInch * 0.3937;
  // A preference below 1 counts as 2 points per centimetre, which also keeps the division below
  // from meeting zero.
  const int points = prefs.m_nPointsPerCm < 1 ? 2 : prefs.m_nPointsPerCm;
  const double step = cm / points;
  const COLORREF window = doc->m_bMasterPageMode ? RGB(240, 240, 250) : GetSysColor(COLOR_WINDOW);
  const int W = doc->m_nPageWidth, H = doc->m_nPageHeight;
  // With a page height of 1000, a rectangle from y 2500 to 4200 gives pages 2 to 4, counted from
  // 0, and the upper end is held to the last page of the document.
  const int first = std::max(LONG(0), rectPage.top / H);
  const int last = std::min(rectPage.bottom / H, doc->m_nPageCount - 1);
  const int dx = rectPage.left, dy = rectPage.top;  // pDC draws with the rectangle's corner at 0, 0
  for (int p = first; p <= last; ++p) {
    const int top = p * H;
    CRect area(1, top, W - 1, top + H - 3);  // x 1 .. W - 2, y top .. top + H - 4
    CRect cut;
    if (!cut.IntersectRect(&area, &rectPage)) continue;
    if (prefs.m_bDisplayPoints) {
      for (int i = 1;; ++i) {
        // Each position is multiplied out afresh, so rounding errors do not add up. A step of 18.9
        // gives x 20, 39 and 58.
        const int x = 1 + RoundToLong(i * step);
        if (x >= cut.right) break;
        if (x < cut.left) continue;
        for (int j = 1;; ++j) {
          const int y = top + 1 + RoundToLong(j * step);
          if (y >= cut.bottom) break;
          if (y >= cut.top) pDC->SetPixel(x - dx, y - dy, RGB(128, 128, 255));
        }
      }
    }
    if (prefs.m_bDisplayGrid) {
      CPen dotted(PS_DOT, 1, GetSysColor(COLOR_ACTIVEBORDER));
      CPen solid(PS_SOLID, 1, GetSysColor(COLOR_ACTIVEBORDER));
      CPen* old = pDC->SelectObject(&dotted);
      // With an opaque background GDI fills the gaps of the dotted pen with the background colour,
      // so that colour has to be set along with the mode.
      const COLORREF oldBk = pDC->SetBkColor(window);
      const int oldMode = pDC->SetBkMode(OPAQUE);
      for (int k = 1;; ++k) {
        const int x = 1 + RoundToLong(k * cm);
        if (x >= area.right) break;
        if (x < cut.left || x >= cut.right) continue;
        // Every fifth line is solid, counted from the page's edge.
        pDC->SelectObject(k % 5 == 0 ? &solid : &dotted);
        pDC->MoveTo(x - dx, std::max(top + 2, int(cut.top)) - dy);
        pDC->LineTo(x - dx, cut.bottom - dy);
      }
      for (int k = 1;; ++k) {
        const int y = top + 1 + RoundToLong(k * cm);
        if (y >= area.bottom) break;
        if (y < cut.top || y >= cut.bottom) continue;
        pDC->SelectObject(k % 5 == 0 ? &solid : &dotted);
        pDC->MoveTo(cut.left - dx, y - dy);
        pDC->LineTo(cut.right - dx, y - dy);
      }
      pDC->SetBkMode(oldMode);
      pDC->SetBkColor(oldBk);
      // Both pens are destroyed at the end of this block, so the old pen goes back first.
      pDC->SelectObject(old);
    }
  }
}

// ---- printing ----

void CKXView::OnUpdateFilePrint(CCmdUI* pCmdUI) {
  IPageViewHost* host = GetPageViewHost();
  const CKXDocument* doc = GetDocument();
  // Without a host the command counts as allowed; without a document, or in master page mode, it
  // is disabled.
  pCmdUI->Enable((!host || host->IsCommandAllowed(pCmdUI->m_nID)) && doc && !doc->m_bMasterPageMode);
}

// Runs the print setup, then fits the document to the printer chosen. FALSE ends the job. The
// failures after the dialog return before the paper settings or the page extent are touched.
BOOL CKXView::OnPreparePrinting(CPrintInfo* pInfo) {
  CKXDocument* doc = GetDocument();
  if (!doc) return FALSE;
  if (doc->m_bMasterPageMode &&
      MessageBoxById(pInfo->m_bPreview ? IDS_PREVIEW_MASTER_ONLY : IDS_PRINT_MASTER_ONLY, MB_OKCANCEL, 0) != IDOK)
    return FALSE;
  pInfo->SetMaxPage(static_cast<UINT>(std::max(doc->m_nPageCount, 1)));
  if (pInfo->m_bPreview) pInfo->m_nCurPage = static_cast<UINT>(std::max(GetCurrentPage(), 1));
  // The old size is kept because RecalcPageExtent may replace it, and RescaleReserves needs it to
  // know how far the frames must follow.
  const int oldWidth = doc->m_nPageWidth, oldHeight = doc->m_nPageHeight;
  if (!DoPreparePrinting(pInfo)) return FALSE;

  // The document's page follows the printer chosen.
  PRINTDLG& pd = pInfo->m_pPD->m_pd;
  if (!pd.hDevMode) {
    SpyLogWrite(CString(u"ERROR: CView::OnPreparePrinting(), pInfo->m_pPD->m_pd.hDevMode == NULL !\n"));
    return FALSE;
  }
  const LPDEVMODE mode = pInfo->m_pPD->GetDevMode();
  if (!mode) {
    SpyLogWrite(CString(u"ERROR: CView::OnPreparePrinting(), lpDevMode == NULL !\n"));
    return FALSE;
  }
  // GetDevMode locked the memory block, so the values are copied before the unlock; the pointer
  // must not be used afterwards.
  doc->m_nOrientation = static_cast<WORD>(mode->dmOrientation);
  doc->m_nPaperSize = static_cast<WORD>(mode->dmPaperSize);
  GlobalUnlock(pd.hDevMode);
  if (!pd.hDC) {
    SpyLogWrite(CString(u"ERROR: CView::OnPreparePrinting(), cannot create the printer DC.\n"));
    return FALSE;
  }
  CDC* printer = CDC::FromHandle(pd.hDC);
  if (!printer) {
    SpyLogWrite(CString(u"ERROR: CView::OnPreparePrinting(), cannot attach HDC to CDC.\n"));
    return FALSE;
  }
  doc->m_sizePrinterPage = CSize(printer->GetDeviceCaps(HORZSIZE), printer->GetDeviceCaps(VERTSIZE));
  // The order matters: first the new page extent, then the frames rescaled from the old one, then
  // their pages assigned from where they ended up.
  doc->RecalcPageExtent(&pd);
  if (doc->m_nPageWidth != oldWidth || doc->m_nPageHeight != oldHeight)
    doc->RescaleReserves(FALSE, TRUE, 0, oldWidth, oldHeight);
  doc->AssignReservePages();
  if (m_hWnd) Invalidate();
  return TRUE;
}

void CKXView::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
  CKXScrollView::OnBeginPrinting(pDC, pInfo);
  // Remembered first, since DeactivateActiveReserve clears m_pActiveReserve. OnEndPrinting gives
  // the state back to the frame.
  m_pPrintDeactivated = m_pActiveReserve;
  m_nPrintDeactivatedState = m_pActiveReserve ? DeactivateActiveReserve() : 0;
  const CKXDocument* doc = GetDocument();
  // One page is shown when there is no next page to put beside it: with 5 pages, starting at page
  // 5 sets one, starting at page 4 leaves the setting alone.
  if (pInfo && pInfo->m_bPreview && doc &&
      (doc->m_nPageCount <= 1 || pInfo->m_nCurPage >= static_cast<UINT>(doc->m_nPageCount)))
    pInfo->m_nNumPreviewPages = 1;
}

void CKXView::OnPrint(CDC* pDC, CPrintInfo* pInfo) {
  CKXDocument* doc = GetDocument();
  if (!doc || !pDC || !pInfo) return;
  doc->m_nPrintPage = static_cast<int>(pInfo->m_nCurPage);
  // OnDraw reads this to choose buffering, so it is put back to 0 on each way out.
  m_nPreview = pInfo->m_bPreview;
  if (!pInfo->m_bPreview) {
    OnDraw(pDC);
    m_nPreview = 0;
    return;
  }
  // The page drawn at screen resolution, then stretched onto the preview's page.
  CDC memory;
  CBitmap bitmap;
  if (!memory.CreateCompatibleDC(pDC) || !bitmap.CreateCompatibleBitmap(pDC, doc->m_nPageWidth, doc->m_nPageHeight)) {
    // No bitmap for the page: the preview shows it blank rather than ending the preview.
    m_nPreview = 0;
    SpyLogWrite(CString(u"ERROR: CKXView::OnPrint(), cannot create the preview page bitmap.\n"));
    return;
  }
  CBitmap* old = memory.SelectObject(&bitmap);
  memory.FillSolidRect(0, 0, doc->m_nPageWidth, doc->m_nPageHeight, RGB(255, 255, 255));
  memory.SetViewportOrg(pDC->GetViewportOrg());
  memory.SetViewportExt(doc->m_nPageWidth, doc->m_nPageHeight);
  OnDraw(&memory);
  // Back to 0, 0 so that the stretch below reads the bitmap from its corner.
  memory.SetViewportOrg(0, 0);
  const CRect target = ScaleRectToDeviceDpi(pDC, 0, 0, doc->m_nPageWidth, doc->m_nPageHeight);
  const int oldMode = pDC->SetStretchBltMode(HALFTONE);
  // Stretching in HALFTONE mode involves the brush origin, so it is saved and put back together
  // with the mode.
  const CPoint brush = pDC->GetBrushOrg();
  pDC->StretchBlt(target.left, target.top, target.Width(), target.Height(), &memory, 0, 0, doc->m_nPageWidth,
                  doc->m_nPageHeight, SRCCOPY);
  pDC->SetBrushOrg(brush);
  pDC->SetStretchBltMode(oldMode);
  memory.SelectObject(old);
  m_nPreview = 0;
}

void CKXView::OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) {
  if (m_pPrintDeactivated) {
    CKXDocument* doc = GetDocument();
    // The pointer is only compared until the document's list confirms that the frame still exists.
    if (doc && doc->m_Reserves.Find(m_pPrintDeactivated)) m_pPrintDeactivated->Activate(m_nPrintDeactivatedState);
    m_pPrintDeactivated = nullptr;
  }
  CKXScrollView::OnEndPrinting(pDC, pInfo);
}

void CKXView::OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT point, CPreviewView* pView) {
  const CKXDocument* doc = GetDocument();
  // Read before the base class ends the preview.
  const int page = pInfo ? static_cast<int>(pInfo->m_nCurPage) : 1;
  CKXScrollView::OnEndPrintPreview(pDC, pInfo, point, pView);
  // The view returns to the page last previewed, held to the existing pages: page 3 with a height
  // of 1000 scrolls to 2000.
  if (doc && m_hWnd) ScrollToClamped(0, (std::clamp(page, 1, std::max(doc->m_nPageCount, 1)) - 1) * doc->m_nPageHeight);
  if (IPageViewHost* host = GetPageViewHost()) host->ShowSequenceToolBar(FALSE);
}
