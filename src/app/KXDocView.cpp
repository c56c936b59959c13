#include "KXDocument.h"
#include "KXView.h"

IMPLEMENT_DYNCREATE(CKXView, CKXScrollView)

CKXDocument* CKXView::GetDocument() const { return static_cast<CKXDocument*>(m_pDocument); }

void CKXView::OnDraw(CDC*) {}
