/*
 * Answers what the document asks of its windows by passing the request to the page view behind the
 * CView pointer. Requests that need page-view state go through View() and give a neutral answer
 * when the pointer is null or another kind of view; those that need just a window test its handle
 * instead. No state is kept here: selection, active frame and scrolling belong to the view.
 * InstallPageViewScrolling links the scroll view to the same page view through two callbacks.
 */
#include "PageViewWindows.h"

#include "KXDocument.h"
#include "KXView.h"
#include "Reserve.h"
#include "UiServices.h"

// dynamic_cast turns a null pointer into null, so callers have one test for "no view" and "not a
// page view".
CKXView* CPageViewWindows::View(CView* pView) { return dynamic_cast<CKXView*>(pView); }

CReserve* CPageViewWindows::GetCurrentReserve(CView* pView) {
  CKXView* v = View(pView);
  return v ? v->GetActiveReserve() : nullptr;
}

void CPageViewWindows::SetCurrentReserve(CView* pView, CReserve* pReserve) {
  if (CKXView* v = View(pView)) v->SetActiveReserve(pReserve);
}

void CPageViewWindows::ActivateCurrentReserve(CView* pView, BOOL bActivate) {
  CKXView* v = View(pView);
  CReserve* r = v ? v->GetActiveReserve() : nullptr;
  // A frame can only come from a page view, so past this test v is not null either.
  if (!r) return;
  if (bActivate) {
    r->Activate();
  } else {
    v->DeactivateActiveReserve();
  }
}

int CPageViewWindows::GetTrackingState(CView* pView) {
  CKXView* v = View(pView);
  return v ? v->GetDragMode() : 0;
}

BOOL CPageViewWindows::IsSelected(CView* pView, const CReserve* pReserve) {
  CKXView* v = View(pView);
  return v && v->IsSelected(pReserve);
}

void CPageViewWindows::ClearMultipleSelection(CView* pView) {
  if (CKXView* v = View(pView)) v->DeselectReserves(nullptr);
}

// The pointer leads to the view's list itself, not to a copy: changes made through it are changes
// to the view, and it must not be kept longer than the view.
CTypedPtrList<CResList, CReserve*>* CPageViewWindows::GetUndoList(CView* pView) {
  CKXView* v = View(pView);
  return v ? &v->GetRemovedReserves() : nullptr;
}

// The view refers to frames in two places, the selection and the active frame, and both are
// cleared here. The frames themselves are not deleted.
void CPageViewWindows::ClearReferencedReserves(CView* pView) {
  if (CKXView* v = View(pView)) {
    v->GetSelection().RemoveAll();
    v->SetActiveReserve(nullptr);
  }
}

int CPageViewWindows::GetCurrentPage(CView* pView) {
  CKXView* v = View(pView);
  return v ? v->GetCurrentPage() : -1;
}

// Needs a window but no page view. Without a window the rectangle comes back as constructed.
CRect CPageViewWindows::GetClientRect(CView* pView) {
  CRect rect;
  if (pView && pView->m_hWnd) pView->GetClientRect(&rect);
  return rect;
}

// Without a page view the rectangle comes back unchanged, as if page and client coordinates were
// the same.
CRect CPageViewWindows::ClientToPageRect(CView* pView, const CRect& rect) {
  CKXView* v = View(pView);
  return v ? v->ClientToPageRect(rect) : rect;
}

CRect CPageViewWindows::PageToClientRect(CView* pView, const CRect& rect) {
  CKXView* v = View(pView);
  return v ? v->PageToClientRect(rect) : rect;
}

void CPageViewWindows::SetPageOrigin(CView* pView, CPoint point) {
  if (CKXView* v = View(pView)) v->SetSavedPagePosition(point);
}

void CPageViewWindows::DragAcceptFiles(CView* pView, BOOL bAccept) {
  if (pView && pView->m_hWnd) pView->DragAcceptFiles(bAccept);
}

void CPageViewWindows::ScrollToTop(CView* pView) {
  // The handle is tested too, since a view object can exist before its window is created or after
  // it is destroyed.
  if (CKXView* v = View(pView); v && v->m_hWnd) v->ScrollToClamped(0, 0);
}

void CPageViewWindows::SmoothScrollTo(CView* pView, int x, int y) {
  if (CKXView* v = View(pView)) v->SmoothScrollTo(x, y);
}

void CPageViewWindows::SetLastStudyCommand(CView* pView, UINT nCommand) {
  if (CKXView* v = View(pView)) v->SetLastStudyCommand(static_cast<int>(nCommand));
}

void CPageViewWindows::RedrawView(CView* pView) {
  if (pView && pView->m_hWnd) pView->Invalidate(TRUE);
}

void CPageViewWindows::SwitchToScreenMode(CView* pView) {
  if (CKXView* v = View(pView)) v->SwitchToScreenMode();
}

void CPageViewWindows::SwitchToDocumentMode(CView* pView) {
  if (CKXView* v = View(pView)) v->SwitchToDocumentMode();
}

CReserve* CPageViewWindows::CreateReserve(CView* pView, UINT nCommand, CKXObject* pStudiable, int nBankPosition) {
  CKXView* v = View(pView);
  return v ? v->CreateReserve(nCommand, pStudiable, nBankPosition) : nullptr;
}

void CPageViewWindows::SetLastActiveReserve(CView*, CReserve*) {
  // The view reactivates the frame it deactivated for printing itself; nothing else asks for it yet.
}

void CPageViewWindows::InvalidateReserve(CView* pView, CReserve* pReserve) {
  if (CKXView* v = View(pView)) v->InvalidateReserve(pReserve);
}

void CPageViewWindows::SelectReserve(CView* pView, CReserve* pReserve, BOOL bAdd) {
  if (CKXView* v = View(pView)) v->SelectReserve(pReserve, bAdd);
}

void CPageViewWindows::SetOwnRelease(CView* pView, BOOL bOwn) {
  if (CKXView* v = View(pView)) v->SetOwnRelease(bOwn);
}

// Both callbacks are set and cleared together. They capture nothing and receive the view as an
// argument, so one installation serves every scroll view.
void InstallPageViewScrolling(BOOL bInstall) {
  CKXUiServices& ui = KXUiServices();
  if (!bInstall) {
    ui.pfnGetPageInfo = nullptr;
    ui.pfnSmoothScrollTo = nullptr;
    return;
  }
  ui.pfnGetPageInfo = [](CKXScrollView* pView, int* pCurrent, int* pCount, int* pHeight) -> BOOL {
    auto* v = dynamic_cast<CKXView*>(pView);
    CKXDocument* doc = v ? v->GetDocument() : nullptr;
    // The three outputs are written only when TRUE is returned; after FALSE the caller's variables
    // hold what they held before.
    if (!doc) return FALSE;
    *pCurrent = v->GetCurrentPage();
    *pCount = doc->m_nPageCount;
    *pHeight = doc->m_nPageHeight;
    return TRUE;
  };
  ui.pfnSmoothScrollTo = [](CKXScrollView* pView, int x, int y) {
    if (auto* v = dynamic_cast<CKXView*>(pView)) v->SmoothScrollTo(x, y);
  };
}
