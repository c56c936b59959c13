// The scroll view of the page view: scrolling in device pixels, scroll bars that the user mode may
// forbid, exact thumb tracking on ranges beyond 16 bits, and a wheel that scrolls pixels or turns
// pages.
#pragma once

#include "DocView.h"

#define ID_KX_ALLOW_HSCROLL 50236
#define ID_KX_ALLOW_VSCROLL 50237

class CKXScrollView : public CView {
  DECLARE_DYNAMIC(CKXScrollView)

 public:
  CKXScrollView();
  ~CKXScrollView() override;

  void SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage = SIZE{0, 0},
                      const SIZE& sizeLine = SIZE{0, 0});
  void GetDeviceScrollSizes(int& nMapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const;
  CPoint GetDeviceScrollPosition() const;
  void ScrollToDevicePosition(POINT ptDev);
  void ScrollToClamped(int x, int y);
  void CenterOnPoint(CPoint ptCenter);

  virtual BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll = TRUE);
  virtual BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE);
  void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
  void CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType = 0) override;

  void UpdateBars();

 protected:
  DECLARE_MESSAGE_MAP()
  void OnSize(UINT nType, int cx, int cy);
  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);

  BOOL GetTrueClientSize(CSize& size, CSize& sizeSb);
  void GetScrollBarSizes(CSize& sizeSb);
  void GetScrollBarState(CSize sizeClient, CSize& needSb, CSize& sizeRange, CPoint& ptMove, BOOL bInsideClient);
  // An axis can scroll when its bar is there and enabled, or when the user mode alone hides it.
  bool AxisScrolls(int nBar) const;

  int m_nMapMode = 0;
  CSize m_totalLog{0, 0};
  CSize m_totalDev{0, 0};
  CSize m_pageDev{0, 0};
  CSize m_lineDev{0, 0};
  BOOL m_bInsideUpdate = FALSE;
  bool m_bHiddenByMode[2] = {false, false};
};
