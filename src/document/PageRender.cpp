#include "PageRender.h"

#include "DC.h"
#include "KXDocument.h"

namespace {

// Page n as the page view draws it, its origin at (2, -1) of the context.
void DrawPage(CKXDocument* pDocument, int nPage, CDC& dc) {
  const int w = pDocument->m_nPageWidth, h = pDocument->m_nPageHeight;
  const CRect page(0, (nPage - 1) * h, w, nPage * h);
  const CPoint origin = dc.SetViewportOrg(2, -1);
  pDocument->DrawPageBackgrounds(&dc, page);
  if (!pDocument->m_bMasterPageMode && pDocument->m_bUseMasterPage) pDocument->DrawMasterPage(&dc, page);
  // A picture of the page, not of the editing: no selection marks.
  pDocument->DrawReserves(&dc, nullptr, page);
  dc.SetViewportOrg(origin);
}

BOOL CanRender(CKXDocument* pDocument, int nPage) {
  return pDocument && nPage >= 1 && nPage <= pDocument->m_nPageCount && pDocument->m_nPageWidth > 0 &&
         pDocument->m_nPageHeight > 4;
}

}  // namespace

HBITMAP RenderPageToBitmap(CKXDocument* pDocument, int nPage, CView*) {
  if (!CanRender(pDocument, nPage)) return nullptr;
  const int w = pDocument->m_nPageWidth, h = pDocument->m_nPageHeight;
  CDC dc;
  if (!dc.CreateCompatibleDC(nullptr)) return nullptr;
  HBITMAP hBitmap = ::CreateBitmap(w + 2, h - 4, 1, 32, nullptr);
  if (!hBitmap) return nullptr;
  HGDIOBJ hOld = dc.SelectObject(hBitmap);
  // The page goes to (2, -1) of the bitmap: its shadow and frame fall where the view draws them.
  DrawPage(pDocument, nPage, dc);
  dc.SelectObject(hOld);
  return hBitmap;
}

HENHMETAFILE RenderPageToMetafile(CKXDocument* pDocument, int nPage, const CString& strPath, CView*) {
  if (!CanRender(pDocument, nPage)) return nullptr;
  CDC ref;
  if (!ref.CreateCompatibleDC(nullptr)) return nullptr;
  const CRect frame(0, 0, pDocument->m_sizePrinterPage.cx * 100, pDocument->m_sizePrinterPage.cy * 100);
  CMetaFileDC dc;
  if (!dc.CreateEnhanced(&ref, strPath.IsEmpty() ? nullptr : strPath.GetString(), frame.IsRectEmpty() ? nullptr : &frame, u""))
    return nullptr;
  dc.IntersectClipRect(-2, 0, pDocument->m_nPageWidth + 2, pDocument->m_nPageHeight);
  DrawPage(pDocument, nPage, dc);
  return dc.CloseEnhanced();
}
