/*
 * Scrolls a view whose position is held by its Win32 scroll bars, in device pixels. SetScrollSizes
 * stores the total, page and line sizes; UpdateBars combines them with the client size to set
 * ranges, show or hide bars and correct the position. Bar messages pass through OnScroll to
 * OnScrollBy, which limits the move and carries it out, while the wheel either goes there directly
 * or jumps by pages. OnPrepareDC shifts the drawing origin by the same position, so painting
 * agrees with the bars. A bar that is needed but forbidden keeps its range and is remembered, so
 * its axis still scrolls.
 */
#include "KXScrollView.h"

#include <algorithm>
#include <climits>

#include "Controls.h"
#include "MsgMap.h"
#include "UiServices.h"
#include "WndDC.h"

IMPLEMENT_DYNAMIC(CKXScrollView, CView)

CKXScrollView::CKXScrollView() = default;
CKXScrollView::~CKXScrollView() = default;

// May be called before the window exists: the sizes are then only stored, and the bars follow at a
// later UpdateBars.
void CKXScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine) {
  int nOldMapMode = m_nMapMode;
  m_nMapMode = nMapMode;
  m_totalLog = sizeTotal;
  m_totalDev = m_totalLog;  // one pixel per logical unit
  m_pageDev = sizePage;
  m_lineDev = sizeLine;
  // The page defaults come first because the line defaults derive from them: a total of 2000 gives
  // a page of 200 and a line of 20.
  if (m_pageDev.cx == 0) m_pageDev.cx = m_totalDev.cx / 10;
  if (m_pageDev.cy == 0) m_pageDev.cy = m_totalDev.cy / 10;
  if (m_lineDev.cx == 0) m_lineDev.cx = m_pageDev.cx / 10;
  if (m_lineDev.cy == 0) m_lineDev.cy = m_pageDev.cy / 10;
  if (m_hWnd) {
    UpdateBars();
    // A new mapping mode changes how everything is drawn, so moving the bars alone would leave old
    // content on screen.
    if (nOldMapMode != m_nMapMode) Invalidate(TRUE);
  }
}

// Hands out the page and line sizes with their defaults already filled in.
void CKXScrollView::GetDeviceScrollSizes(int& nMapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const {
  nMapMode = m_nMapMode;
  sizeTotal = m_totalDev;
  sizePage = m_pageDev;
  sizeLine = m_lineDev;
}

// The view keeps no copy of the position; the bars hold the only one, even while they are hidden.
CPoint CKXScrollView::GetDeviceScrollPosition() const { return CPoint(GetScrollPos(SB_HORZ), GetScrollPos(SB_VERT)); }

void CKXScrollView::ScrollToDevicePosition(POINT ptDev) {
  int xOrig = GetScrollPos(SB_HORZ);
  SetScrollPos(SB_HORZ, ptDev.x);
  int yOrig = GetScrollPos(SB_VERT);
  SetScrollPos(SB_VERT, ptDev.y);
  // The positions are read again because Windows limits them to the range. Asked to go from 10 to
  // 100 with a limit of 30, the content moves by -20, not -90.
  ScrollWindow(xOrig - GetScrollPos(SB_HORZ), yOrig - GetScrollPos(SB_VERT));
  UpdateWindow();
}

void CKXScrollView::ScrollToClamped(int x, int y) {
  // The inner maximum keeps the bounds in order, since std::clamp is undefined when the upper one
  // is below the lower.
  x = std::clamp(x, 0, std::max(0, GetScrollLimit(SB_HORZ)));
  y = std::clamp(y, 0, std::max(0, GetScrollLimit(SB_VERT)));
  ScrollToDevicePosition(CPoint(x, y));
}

void CKXScrollView::CenterOnPoint(CPoint ptCenter) {
  CRect rc;
  GetClientRect(&rc);
  DWORD style = GetStyle();
  // A client 400 wide centred on 1000 starts at 800. The start is then held between 0 and the
  // scroll limit, so points near an edge end up off centre.
  int x = ptCenter.x - rc.Width() / 2;
  int y = ptCenter.y - rc.Height() / 2;
  if (!(style & WS_HSCROLL) || x < 0) x = 0;
  if (!(style & WS_VSCROLL) || y < 0) y = 0;
  x = std::min(x, GetScrollLimit(SB_HORZ));
  y = std::min(y, GetScrollLimit(SB_VERT));
  ScrollToDevicePosition(CPoint(x, y));
}

// A separate scroll bar control decides alone, by being enabled. Otherwise the axis scrolls if its
// bar is shown, or if it is hidden only because the user mode forbids it.
bool CKXScrollView::AxisScrolls(int nBar) const {
  DWORD style = GetStyle();
  if (CScrollBar* pBar = GetScrollBarCtrl(nBar)) return pBar->IsWindowEnabled() != FALSE;
  if (style & (nBar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) return true;
  return m_bHiddenByMode[nBar];
}

// Returns TRUE if the position changes. With bDoScroll FALSE it only answers that question and
// moves nothing.
BOOL CKXScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll) {
  if (!AxisScrolls(SB_VERT)) sizeScroll.cy = 0;
  if (!AxisScrolls(SB_HORZ)) sizeScroll.cx = 0;
  int xOrig = GetScrollPos(SB_HORZ);
  // The sum is made in 64 bits because OnScroll can pass a distance close to INT_MAX, which would
  // overflow an int.
  int x = static_cast<int>(std::clamp<long long>(static_cast<long long>(xOrig) + sizeScroll.cx, 0, std::max(0, GetScrollLimit(SB_HORZ))));
  int yOrig = GetScrollPos(SB_VERT);
  int y = static_cast<int>(std::clamp<long long>(static_cast<long long>(yOrig) + sizeScroll.cy, 0, std::max(0, GetScrollLimit(SB_VERT))));
  if (x == xOrig && y == yOrig) return FALSE;
  if (bDoScroll) {
    // The content moves against the scroll direction: going 20 further down shifts it by -20.
    ScrollWindow(-(x - xOrig), -(y - yOrig));
    if (x != xOrig) SetScrollPos(SB_HORZ, x);
    if (y != yOrig) SetScrollPos(SB_VERT, y);
  }
  return TRUE;
}

namespace {

// The thumb position from the cursor on a bar whose range exceeds 16 bits: 64-bit arithmetic, and
// the position kept when the track has no length (a client only two arrows long).
bool ThumbFromCursor(int cursor, int arrow, int clientExtent, int limit, int& pos) {
  long long track = static_cast<long long>(clientExtent) - 2LL * arrow;
  if (track <= 0) return false;
  // With the cursor at 100, arrows of 17, an extent of 234 and a limit of 50000, the track is 200
  // and the result 83 * 50000 / 200 = 20750.
  long long v = (static_cast<long long>(cursor) - arrow) * static_cast<long long>(limit) / track;
  pos = static_cast<int>(std::clamp<long long>(v, 0, limit));
  return true;
}

}  // namespace

// The low byte of the code drives the horizontal axis and the high byte the vertical one. A byte
// matching no case, such as the 0xFF from the message handlers, leaves its axis where it is.
BOOL CKXScrollView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll) {
  int x = GetScrollPos(SB_HORZ);
  int xOrig = x;
  int y = GetScrollPos(SB_VERT);
  int yOrig = y;
  CPoint cursor;
  auto cursorClient = [&]() {
    GetCursorPos(&cursor);
    ScreenToClient(&cursor);
  };
  CRect rc;
  GetClientRect(&rc);
  switch (LOBYTE(nScrollCode)) {
    case SB_TOP: x = 0; break;
    // Means "as far as possible"; OnScrollBy cuts it down to the scroll limit.
    case SB_BOTTOM: x = INT_MAX; break;
    case SB_LINEUP: x -= m_lineDev.cx; break;
    case SB_LINEDOWN: x += m_lineDev.cx; break;
    case SB_PAGEUP: x -= m_pageDev.cx; break;
    case SB_PAGEDOWN: x += m_pageDev.cx; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      int limit = GetScrollLimit(SB_HORZ);
      // The scroll message carries only 16 bits of thumb position, so for a long range it is
      // worked out from the cursor. If that fails, x keeps its old value and the axis stays put.
      if (limit >= 32768) {
        cursorClient();
        ThumbFromCursor(cursor.x, GetSystemMetrics(SM_CXHSCROLL), rc.Width(), limit, x);
      } else {
        x = static_cast<int>(nPos);
      }
      break;
    }
    default: break;
  }
  switch (HIBYTE(nScrollCode)) {
    case SB_TOP: y = 0; break;
    case SB_BOTTOM: y = INT_MAX; break;
    case SB_LINEUP: y -= m_lineDev.cy; break;
    case SB_LINEDOWN: y += m_lineDev.cy; break;
    case SB_PAGEUP: y -= m_pageDev.cy; break;
    case SB_PAGEDOWN: y += m_pageDev.cy; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      int limit = GetScrollLimit(SB_VERT);
      if (limit >= 32768) {
        cursorClient();
        ThumbFromCursor(cursor.y, GetSystemMetrics(SM_CYVSCROLL), rc.Height(), limit, y);
      } else {
        y = static_cast<int>(nPos);
      }
      break;
    }
    default: break;
  }
  // The difference is taken in 64 bits and limited before it is narrowed to the int fields of
  // CSize.
  long long dx = static_cast<long long>(x) - xOrig, dy = static_cast<long long>(y) - yOrig;
  CSize d(static_cast<int>(std::clamp<long long>(dx, INT_MIN, INT_MAX)), static_cast<int>(std::clamp<long long>(dy, INT_MIN, INT_MAX)));
  BOOL bResult = OnScrollBy(d, bDoScroll);
  // Repaints the uncovered strip at once, so content keeps up while the thumb is dragged.
  if (bResult && bDoScroll) UpdateWindow();
  return bResult;
}

void CKXScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
  if (!pDC) return;
  pDC->SetMapMode(m_nMapMode ? m_nMapMode : MM_TEXT);
  CPoint ptVpOrg(0, 0);
  // Paper output starts at the origin, whereas the screen and the preview follow the bars: at
  // position 300 the origin is -300, which brings content at 300 to the client's top.
  if (!pDC->IsPrinting() || (pInfo && pInfo->m_bPreview)) ptVpOrg = -GetDeviceScrollPosition();
  pDC->SetViewportOrg(ptVpOrg);
  CView::OnPrepareDC(pDC, pInfo);
}

void CKXScrollView::CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType) {
  if (!lpClientRect) return;
  if (nAdjustType == 1 /*adjustOutside*/) {
    CRect rc(lpClientRect);
    if (GetExStyle() & WS_EX_CLIENTEDGE) rc.InflateRect(2, 2);
    CSize sizeClient = rc.Size();
    // Content that is too tall needs a vertical bar, and that bar takes width; hence the height
    // decides about the right edge, and the width about the bottom.
    if (m_totalDev.cy > sizeClient.cy) lpClientRect->right += GetSystemMetrics(SM_CXVSCROLL);
    if (m_totalDev.cx > sizeClient.cx) lpClientRect->bottom += GetSystemMetrics(SM_CYHSCROLL);
    if (GetExStyle() & WS_EX_CLIENTEDGE) ::InflateRect(lpClientRect, 2, 2);
  }
}

// A bar that is a separate control counts as zero, as it takes nothing from this window's client
// area. With a border, the bar's size is reduced by the border's.
void CKXScrollView::GetScrollBarSizes(CSize& sizeSb) {
  sizeSb = CSize(0, 0);
  DWORD style = GetStyle();
  if (!GetScrollBarCtrl(SB_VERT)) {
    sizeSb.cx = GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_BORDER) sizeSb.cx -= GetSystemMetrics(SM_CXBORDER);
  }
  if (!GetScrollBarCtrl(SB_HORZ)) {
    sizeSb.cy = GetSystemMetrics(SM_CYHSCROLL);
    if (style & WS_BORDER) sizeSb.cy -= GetSystemMetrics(SM_CYBORDER);
  }
}

// Gives the client size as if no bar were shown: 300 wide beside a visible bar of 17 counts as
// 317. FALSE means the area is not larger than the bars themselves.
BOOL CKXScrollView::GetTrueClientSize(CSize& size, CSize& sizeSb) {
  CRect rect;
  GetClientRect(&rect);
  size = rect.Size();
  DWORD style = GetStyle();
  GetScrollBarSizes(sizeSb);
  // The bars shown now give back their room.
  if (sizeSb.cx != 0 && (style & WS_VSCROLL)) size.cx += sizeSb.cx;
  if (sizeSb.cy != 0 && (style & WS_HSCROLL)) size.cy += sizeSb.cy;
  return size.cx > sizeSb.cx && size.cy > sizeSb.cy;
}

// Decides which bars are needed, each bar's room counting against the other axis. With a total of
// 490 x 600, a client of 500 x 400 and bars of 17, the vertical bar is needed first; it turns the
// horizontal range from -10 into 7, so both are needed and the vertical range becomes 217.
void CKXScrollView::GetScrollBarState(CSize sizeClient, CSize& needSb, CSize& sizeRange, CPoint& ptMove,
                                      BOOL bInsideClient) {
  CSize sizeSb;
  GetScrollBarSizes(sizeSb);
  sizeRange = m_totalDev - sizeClient;
  ptMove = GetDeviceScrollPosition();
  BOOL bNeedH = sizeRange.cx > 0;
  if (!bNeedH) ptMove.x = 0;
  else if (bInsideClient) sizeRange.cy += sizeSb.cy;
  BOOL bNeedV = sizeRange.cy > 0;
  if (!bNeedV) ptMove.y = 0;
  else if (bInsideClient) sizeRange.cx += sizeSb.cx;
  if (bNeedV && !bNeedH && sizeRange.cx > 0) {
    // The vertical bar takes the room that was left: the horizontal one becomes needed too.
    bNeedH = TRUE;
    sizeRange.cy += sizeSb.cy;
  }
  // After the content shrinks or the window grows, the old position may lie past the new end and
  // is pulled back to it.
  if (sizeRange.cx > 0 && ptMove.x >= sizeRange.cx) ptMove.x = sizeRange.cx;
  if (sizeRange.cy > 0 && ptMove.y >= sizeRange.cy) ptMove.y = sizeRange.cy;
  // These are yes/no flags in a CSize, not widths and heights.
  needSb.cx = bNeedH;
  needSb.cy = bNeedV;
}

void CKXScrollView::UpdateBars() {
  // Showing or hiding a bar changes the client size and so can bring OnSize back here. Each way
  // out below has to clear the flag, or the bars would never be updated again.
  if (m_bInsideUpdate) return;
  m_bInsideUpdate = TRUE;
  BOOL allowH = KXIsCommandAllowed(ID_KX_ALLOW_HSCROLL);
  BOOL allowV = KXIsCommandAllowed(ID_KX_ALLOW_VSCROLL);
  CRect rectClient;
  BOOL bCalcClient = TRUE;
  CWnd* pParent = GetParent();
  // A parent that answers with a nonzero result supplies the client rectangle itself; the room
  // taken by bars is then not subtracted.
  if (pParent && pParent->SendMessage(WM_RECALCPARENT, 0, reinterpret_cast<LPARAM>(&rectClient)) != 0)
    bCalcClient = FALSE;
  CSize sizeClient, sizeSb;
  if (bCalcClient) {
    if (!GetTrueClientSize(sizeClient, sizeSb)) {
      CRect rect;
      GetClientRect(&rect);
      // No room for bars: both are hidden and the remembered state is dropped. An empty client, as
      // in a window not yet sized, is left as it is.
      if (rect.right > 0 && rect.bottom > 0) {
        ShowScrollBar(SB_BOTH, FALSE);
        m_bHiddenByMode[0] = m_bHiddenByMode[1] = false;
      }
      m_bInsideUpdate = FALSE;
      return;
    }
  } else {
    GetScrollBarSizes(sizeSb);
    sizeClient = rectClient.Size();
  }
  CSize needSb, sizeRange;
  CPoint ptMove;
  GetScrollBarState(sizeClient, needSb, sizeRange, ptMove, bCalcClient);
  // The scroll information first (kept even for a bar that is not shown), then the move.
  for (int bar = 0; bar < 2; ++bar) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_PAGE | SIF_RANGE, 0, 0, 0, 0, 0};
    LONG total = bar == SB_HORZ ? m_totalDev.cx : m_totalDev.cy;
    LONG avail = bar == SB_HORZ ? sizeClient.cx : sizeClient.cy;
    bool need = bar == SB_HORZ ? needSb.cx : needSb.cy;
    bool allow = bar == SB_HORZ ? allowH : allowV;
    if (need) {
      // The range includes its last unit. A total of 1000 with a page of 300 gives a maximum of
      // 999 and a scroll limit of 700, exactly the part that does not fit.
      info.nMax = total - 1;
      // With the other bar shown, the available extent loses its width.
      bool otherShown = (bar == SB_HORZ ? needSb.cy && allowV : needSb.cx && allowH);
      // A forbidden bar takes no room, so it is not subtracted. The floor of 0 matters because the
      // page is unsigned.
      info.nPage = static_cast<UINT>(std::max<LONG>(avail - (otherShown && bCalcClient ? (bar == SB_HORZ ? sizeSb.cx : sizeSb.cy) : 0), 0));
    }
    // Win32 hides a bar whose range fits its page; a bar the user mode forbids stays hidden.
    if (need && allow) {
      SetScrollInfo(bar, &info, TRUE);
      if (!(GetStyle() & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL))) ShowScrollBar(static_cast<UINT>(bar), TRUE);
    } else if (!need) {
      SetScrollInfo(bar, &info, TRUE);
      ShowScrollBar(static_cast<UINT>(bar), FALSE);
    } else {
      // Needed but forbidden: the range stays for keys and wheel; the bar is not shown.
      SetScrollInfo(bar, &info, TRUE);
      ShowScrollBar(static_cast<UINT>(bar), FALSE);
    }
    // AxisScrolls reads this, so that the wheel still works without a visible bar.
    m_bHiddenByMode[bar] = need && !allow;
  }
  // Must follow the loop: Windows limits a position to the range in force, so the new ranges have
  // to be set first.
  ScrollToDevicePosition(ptMove);
  m_bInsideUpdate = FALSE;
  if (!allowH) ShowScrollBar(SB_HORZ, FALSE);
  if (!allowV) ShowScrollBar(SB_VERT, FALSE);
}

// The default handling runs first. If the user mode forbids both bars, a change of size leaves
// ranges and position alone.
void CKXScrollView::OnSize(UINT, int, int) {
  Default();
  if (KXIsCommandAllowed(ID_KX_ALLOW_HSCROLL) || KXIsCommandAllowed(ID_KX_ALLOW_VSCROLL)) UpdateBars();
}

void CKXScrollView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  // A scroll bar control gets the first chance to handle its own message. After that only this
  // view's bar is accepted; for the window's built-in bar both pointers are null and so compare
  // equal.
  if (pScrollBar && pScrollBar->SendChildNotifyLastMsg()) return;
  if (pScrollBar != GetScrollBarCtrl(SB_HORZ)) return;
  OnScroll(MAKEWORD(nSBCode, 0xFF), nPos);
}

void CKXScrollView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  if (pScrollBar && pScrollBar->SendChildNotifyLastMsg()) return;
  if (pScrollBar != GetScrollBarCtrl(SB_VERT)) return;
  // Here the low byte is the idle one, so only y can change.
  OnScroll(MAKEWORD(0xFF, nSBCode), nPos);
}

BOOL CKXScrollView::OnMouseWheel(UINT nFlags, short zDelta, CPoint) {
  // With Shift or Ctrl held, the wheel is reported as not handled.
  if (nFlags & (MK_SHIFT | MK_CONTROL)) return FALSE;
  CKXUiServices& s = KXUiServices();
  int screenMode = s.pfnGetScreenMode ? s.pfnGetScreenMode() : 0;
  if (screenMode == 0) {
    CScrollBar* pBar = GetScrollBarCtrl(SB_VERT);
    bool hasBar = pBar ? pBar->IsWindowEnabled() != FALSE : AxisScrolls(SB_VERT);
    if (!hasBar) return FALSE;
    // The wheel distance is used directly as pixels: one notch of 120 scrolls 120. The sign is
    // turned because rolling towards the user gives a negative value but should move down.
    return OnScrollBy(CSize(0, -zDelta), TRUE);
  }
  int userMode = s.pfnGetUserMode ? s.pfnGetUserMode() : 0;
  // In the other user modes the wheel is swallowed: TRUE without any scrolling.
  if (userMode != 6) return TRUE;
  int page = 0, count = 0, height = 0;
  if (!s.pfnGetPageInfo || !s.pfnGetPageInfo(this, &page, &count, &height)) return FALSE;
  // One message moves one page, however large its distance. Pages count from 1: from page 3 of 5
  // with a height of 800, rolling down targets page 4 at 3 * 800 = 2400. At the first or last page
  // the result is FALSE.
  if (zDelta < 0) {
    if (page >= count) return FALSE;
    ++page;
  } else {
    if (page <= 1) return FALSE;
    --page;
  }
  if (s.pfnSmoothScrollTo) s.pfnSmoothScrollTo(this, 0, (page - 1) * height);
  return TRUE;
}

BEGIN_MESSAGE_MAP(CKXScrollView, CView)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()
