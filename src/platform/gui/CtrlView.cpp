#include "CtrlView.h"

IMPLEMENT_DYNCREATE(CTreeView, CView)
IMPLEMENT_DYNCREATE(CListView, CView)

// The control classes' calls are messages to m_hWnd: the control object only borrows the view's handle,
// and gives it back before it is destroyed, so that it never destroys the view's window.
CTreeView::~CTreeView() { m_ctrl.m_hWnd = nullptr; }

CTreeCtrl& CTreeView::GetTreeCtrl() const {
  m_ctrl.m_hWnd = m_hWnd;
  return m_ctrl;
}

BOOL CTreeView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszClass = u"SysTreeView32";
  return CView::PreCreateWindow(cs);
}

CListView::~CListView() { m_ctrl.m_hWnd = nullptr; }

CListCtrl& CListView::GetListCtrl() const {
  m_ctrl.m_hWnd = m_hWnd;
  return m_ctrl;
}

BOOL CListView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszClass = u"SysListView32";
  return CView::PreCreateWindow(cs);
}
