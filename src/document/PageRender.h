// A page of a document drawn into a bitmap: the document's thumbnail and the page-as-image export.
#pragma once

#include "WinGdi.h"

class CKXDocument;
class CView;

// A new 32-bit bitmap of (page width + 2) x (page height - 4) pixels holding page n (1-based) as the
// page view shows it: background, master page and frames, without selection marks. The document
// draws it itself: the view may be null. Null when n is outside the document's pages, the page has
// no size yet, or the bitmap cannot be made.
HBITMAP RenderPageToBitmap(CKXDocument* pDocument, int nPage, CView* pView);
