// The print preview: a window that takes the view's place in its frame and shows the print view's
// pages as the printer would print them, one or two at a time, at three zoom levels, with a bar of
// buttons (print, next, previous, one/two pages, zoom in, zoom out, close) along its top.
#pragma once

#include <memory>
#include <vector>

#include "Controls.h"
#include "DC.h"
#include "DocView.h"

#define AFX_ID_PREVIEW_CLOSE 0xE300
#define AFX_ID_PREVIEW_NUMPAGE 0xE301
#define AFX_ID_PREVIEW_NEXT 0xE302
#define AFX_ID_PREVIEW_PREV 0xE303
#define AFX_ID_PREVIEW_PRINT 0xE304
#define AFX_ID_PREVIEW_ZOOMIN 0xE305
#define AFX_ID_PREVIEW_ZOOMOUT 0xE306
// The print view keeps its window under this id while the preview holds the first pane's.
#define AFX_IDW_PANE_SAVE 0xEA21

class CPreviewView : public CView {
  DECLARE_DYNCREATE(CPreviewView)

 public:
  enum { ZOOM_OUT = 0, ZOOM_MIDDLE = 1, ZOOM_IN = 2 };
  static constexpr int kBarHeight = 30;

  CPreviewView();
  ~CPreviewView() override;

  // Asks the print view to prepare printing for a preview; FALSE when it declines or no printer answers.
  BOOL SetPrintView(CView* pPrintView);
  CView* GetPrintView() const { return m_pPrintView; }
  CPrintInfo* GetPrintInfo() const { return m_pPreviewInfo.get(); }
  // The first page shown, and how many (1 or 2).
  UINT GetCurrentPage() const { return m_nCurrentPage; }
  UINT GetPageCount() const { return m_nPages; }
  int GetZoomState() const { return m_nZoomState; }
  void SetCurrentPage(UINT nPage);
  void SetZoomState(int nZoom);
  // Where page slot n (0 or 1) lies in the client, after zoom and scrolling.
  CRect GetPageRect(UINT nSlot) const;
  // Ends the preview through the print view (which destroys this window).
  void ClosePreview();

  void OnDraw(CDC* pDC) override;

  CPrintPreviewState* m_pPreviewState = nullptr;  // owned while the preview runs

 protected:
  DECLARE_MESSAGE_MAP()
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnSize(UINT nType, int cx, int cy);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  BOOL OnEraseBkgnd(CDC* pDC);
  void OnPreviewClose();
  void OnPreviewPrint();
  void OnNextPage();
  void OnPrevPage();
  void OnNumPageChange();
  void OnZoomIn();
  void OnZoomOut();

 private:
  // The page's size in screen pixels at the current zoom.
  CSize PageSizeOnScreen() const;
  // Pages side by side now: the zoomed states show one.
  UINT PagesShown() const { return m_nZoomState == ZOOM_OUT ? m_nPages : 1; }
  UINT LastPage() const;
  void UpdateButtons();
  void ClampScroll();
  void ShowPageStatus();

  CView* m_pPrintView = nullptr;
  std::unique_ptr<CPrintInfo> m_pPreviewInfo;
  CDC m_dcPrint;  // the printer's context (the print dialog owns the handle)
  UINT m_nCurrentPage = 1;
  UINT m_nPages = 2;
  int m_nZoomState = ZOOM_OUT;
  CSize m_sizePrinter;   // page in printer pixels
  int m_nPrinterDpi = 0;
  CPoint m_ptScroll;     // scrolled away at the two larger zooms
  std::vector<std::unique_ptr<CButton>> m_buttons;
};
