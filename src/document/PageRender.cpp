#include "PageRender.h"

#include "DC.h"
#include "KXDocument.h"

HBITMAP RenderPageToBitmap(CKXDocument* pDocument, int nPage, CView*) {
  if (!pDocument || nPage < 1 || nPage > pDocument->m_nPageCount) return nullptr;
  const int w = pDocument->m_nPageWidth, h = pDocument->m_nPageHeight;
  if (w <= 0 || h <= 4) return nullptr;
  CDC dc;
  if (!dc.CreateCompatibleDC(nullptr)) return nullptr;
  HBITMAP hBitmap = ::CreateBitmap(w + 2, h - 4, 1, 32, nullptr);
  if (!hBitmap) return nullptr;
  HGDIOBJ hOld = dc.SelectObject(hBitmap);
  // The page goes to (2, -1) of the bitmap: its shadow and frame fall where the view draws them.
  const CRect page(0, (nPage - 1) * h, w, nPage * h);
  const CPoint origin = dc.SetViewportOrg(2, -1);
  pDocument->DrawPageBackgrounds(&dc, page);
  if (!pDocument->m_bMasterPageMode && pDocument->m_bUseMasterPage) pDocument->DrawMasterPage(&dc, page);
  // A picture of the page, not of the editing: no selection marks.
  pDocument->DrawReserves(&dc, nullptr, page);
  dc.SetViewportOrg(origin);
  dc.SelectObject(hOld);
  return hBitmap;
}
