// A page of a document drawn into a bitmap: the document's thumbnail and the page-as-image export.
#pragma once

#include "CString.h"
#include "WinGdi.h"

class CKXDocument;
class CView;

// A new 32-bit bitmap of (page width + 2) x (page height - 4) pixels holding page n (1-based) as the
// page view shows it: background, master page and frames, without selection marks. The document
// draws it itself: the view may be null. Null when n is outside the document's pages, the page has
// no size yet, or the bitmap cannot be made.
HBITMAP RenderPageToBitmap(CKXDocument* pDocument, int nPage, CView* pView);

// A new enhanced metafile of page n drawn as RenderPageToBitmap draws it, framed by the document's
// printer page (0.01 mm), written to strPath when it is not empty. Null under the same conditions.
HENHMETAFILE RenderPageToMetafile(CKXDocument* pDocument, int nPage, const CString& strPath, CView* pView);
