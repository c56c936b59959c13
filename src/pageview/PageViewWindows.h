// The page-view part of what the document asks of its windows, answered by the page view. The program
// derives its implementation from this one and adds the main frame, the bank window and the modes.
#pragma once

#include "DocWindows.h"

class CKXView;

class CPageViewWindows : public IDocumentWindows {
 public:
  CReserve* GetCurrentReserve(CView* pView) override;
  void SetCurrentReserve(CView* pView, CReserve* pReserve) override;
  void ActivateCurrentReserve(CView* pView, BOOL bActivate) override;
  int GetTrackingState(CView* pView) override;
  BOOL IsSelected(CView* pView, const CReserve* pReserve) override;
  void ClearMultipleSelection(CView* pView) override;
  CTypedPtrList<CResList, CReserve*>* GetUndoList(CView* pView) override;
  void ClearReferencedReserves(CView* pView) override;
  int GetCurrentPage(CView* pView) override;
  CRect GetClientRect(CView* pView) override;
  CRect ClientToPageRect(CView* pView, const CRect& rect) override;
  CRect PageToClientRect(CView* pView, const CRect& rect) override;
  void SetPageOrigin(CView* pView, CPoint point) override;
  void DragAcceptFiles(CView* pView, BOOL bAccept) override;
  void ScrollToTop(CView* pView) override;
  void SmoothScrollTo(CView* pView, int x, int y) override;
  void SetLastStudyCommand(CView* pView, UINT nCommand) override;
  void RedrawView(CView* pView) override;
  void SwitchToScreenMode(CView* pView) override;
  void SwitchToDocumentMode(CView* pView) override;
  CReserve* CreateReserve(CView* pView, UINT nCommand, CKXObject* pStudiable, int nBankPosition) override;
  void SetLastActiveReserve(CView* pView, CReserve* pReserve) override;
  void InvalidateReserve(CView* pView, CReserve* pReserve) override;
  void SelectReserve(CView* pView, CReserve* pReserve, BOOL bAdd) override;
  void SetOwnRelease(CView* pView, BOOL bOwn) override;

 protected:
  static CKXView* View(CView* pView);
};

// The scroll view's page turning (wheel in the screen interface) reaches the page view through these.
void InstallPageViewScrolling(BOOL bInstall);
