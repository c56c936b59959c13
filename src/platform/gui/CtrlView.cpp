#include "CtrlView.h"

IMPLEMENT_DYNCREATE(CTreeView, CView)
IMPLEMENT_DYNCREATE(CListView, CView)

// The control classes add no data to CWnd: their calls are messages to m_hWnd, so the view can stand
// for its control.
static_assert(sizeof(CTreeCtrl) == sizeof(CWnd) && sizeof(CListCtrl) == sizeof(CWnd));

CTreeCtrl& CTreeView::GetTreeCtrl() const { return *reinterpret_cast<CTreeCtrl*>(const_cast<CTreeView*>(this)); }

BOOL CTreeView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszClass = u"SysTreeView32";
  return CView::PreCreateWindow(cs);
}

CListCtrl& CListView::GetListCtrl() const { return *reinterpret_cast<CListCtrl*>(const_cast<CListView*>(this)); }

BOOL CListView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszClass = u"SysListView32";
  return CView::PreCreateWindow(cs);
}
