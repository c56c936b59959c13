// The frame's side of the control bars: its list of bars, the four dock sides, floating tool
// windows, the layout of docked bars around the view, and the dock state.
#include <algorithm>

#include "ControlBar.h"
#include "DocView.h"
#include "Resources.h"
#include "StatusBar.h"

namespace {

constexpr UINT kDockIds[] = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT};
constexpr DWORD kDockAlign[] = {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT};

DWORD AlignOfDock(UINT nID) {
  for (size_t i = 0; i < std::size(kDockIds); ++i)
    if (kDockIds[i] == nID) return kDockAlign[i];
  return 0;
}

void RemoveFromDock(CControlBar* pBar) {
  if (CDockBar* d = pBar->m_pDockBar) {
    auto& v = d->m_arrBars;
    v.erase(std::remove(v.begin(), v.end(), pBar), v.end());
    pBar->m_pDockBar = nullptr;
  }
}

// Where a bar dropped with its rectangle's corner at pt (screen) goes in the side's order: before the
// first bar that lies beyond that point, rows (or columns) counted outwards from the frame's edge.
size_t DropIndex(const CDockBar* pDock, CPoint pt) {
  const auto& bars = pDock->m_arrBars;
  for (size_t i = 0; i < bars.size(); ++i) {
    CControlBar* b = bars[i];
    if (!b->m_hWnd || !(b->GetStyle() & WS_VISIBLE)) continue;
    CRect r;
    b->GetWindowRect(&r);
    const CPoint c = r.CenterPoint();
    bool before = false;
    switch (pDock->m_nDockID) {
      case AFX_IDW_DOCKBAR_TOP: before = pt.y < r.top || (pt.y < r.bottom && pt.x < c.x); break;
      case AFX_IDW_DOCKBAR_BOTTOM: before = pt.y >= r.bottom || (pt.y >= r.top && pt.x < c.x); break;
      case AFX_IDW_DOCKBAR_LEFT: before = pt.x < r.left || (pt.x < r.right && pt.y < c.y); break;
      default: before = pt.x >= r.right || (pt.x >= r.left && pt.y < c.y); break;
    }
    if (before) return i;
  }
  return bars.size();
}

}  // namespace

CFrameWnd::~CFrameWnd() {
  for (CControlBar* pBar : m_listControlBars) {
    pBar->m_pDockSite = nullptr;
    pBar->m_pDockBar = nullptr;
  }
  for (CDockBar* d : m_dockBars) delete d;
}

void CFrameWnd::AddControlBar(CControlBar* pBar) {
  if (!pBar || std::find(m_listControlBars.begin(), m_listControlBars.end(), pBar) != m_listControlBars.end()) return;
  pBar->m_pDockSite = this;
  m_listControlBars.push_back(pBar);
}

void CFrameWnd::RemoveControlBar(CControlBar* pBar) {
  RemoveFromDock(pBar);
  m_listControlBars.erase(std::remove(m_listControlBars.begin(), m_listControlBars.end(), pBar), m_listControlBars.end());
  pBar->m_pDockSite = nullptr;
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) {
  for (CControlBar* pBar : m_listControlBars) {
    if (auto* d = dynamic_cast<CDockBar*>(pBar)) {
      if (d->m_nDockID == nID) return d;
    } else if (pBar->m_hWnd && static_cast<UINT>(pBar->GetDlgCtrlID()) == nID) {
      return pBar;
    }
  }
  return nullptr;
}

void CFrameWnd::EnableDocking(DWORD dwDockStyle) {
  for (size_t i = 0; i < std::size(kDockIds); ++i) {
    if (!(dwDockStyle & kDockAlign[i]) || GetControlBar(kDockIds[i])) continue;
    auto* d = new CDockBar(this, kDockIds[i]);
    m_dockBars.push_back(d);
    m_listControlBars.push_back(d);
  }
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT lpRect) {
  if (!pBar || !pBar->m_hWnd) return;
  if (nDockBarID == 0) {
    // The bar's present side when it may dock there, else the first side both allow.
    const DWORD allowed = pBar->m_dwDockStyle & CBRS_ALIGN_ANY;
    for (size_t i = 0; i < std::size(kDockIds) && !nDockBarID; ++i)
      if ((pBar->m_dwStyle & kDockAlign[i]) && (allowed & kDockAlign[i]) && GetControlBar(kDockIds[i]))
        nDockBarID = kDockIds[i];
    for (size_t i = 0; i < std::size(kDockIds) && !nDockBarID; ++i)
      if ((allowed & kDockAlign[i]) && GetControlBar(kDockIds[i])) nDockBarID = kDockIds[i];
  }
  auto* pDock = dynamic_cast<CDockBar*>(GetControlBar(nDockBarID));
  if (!pDock) return;
  AddControlBar(pBar);
  RemoveFromDock(pBar);
  if (CMiniDockFrameWnd* mini = pBar->m_pMiniFrame) {
    pBar->m_pMiniFrame = nullptr;
    const BOOL visible = (pBar->GetStyle() & WS_VISIBLE) != 0;
    pBar->SetParent(this);
    mini->m_pBar = nullptr;
    mini->DestroyWindow();
    if (visible) pBar->ShowWindow(SW_SHOWNA);
  }
  pBar->m_dwStyle = (pBar->m_dwStyle & ~(CBRS_ALIGN_ANY | CBRS_FLOATING)) | AlignOfDock(nDockBarID);
  // Without a rectangle the bar joins the end of the side; with one (a drop) it goes where it lies.
  auto& bars = pDock->m_arrBars;
  bars.insert(bars.begin() + static_cast<std::ptrdiff_t>(lpRect ? DropIndex(pDock, CRect(lpRect).TopLeft()) : bars.size()), pBar);
  pBar->m_pDockBar = pDock;
  RecalcLayout();
}

UINT QDockSideAt(CFrameWnd* pFrame, const CControlBar* pBar, CPoint ptScreen) {
  // A strip along each inner edge of the frame's client area, as wide as a bar's caption is high.
  constexpr int kZone = 24;
  if (!pFrame || !pFrame->m_hWnd || !pBar) return 0;
  CRect rc;
  pFrame->GetClientRect(&rc);
  pFrame->ClientToScreen(&rc);
  if (!rc.PtInRect(ptScreen)) return 0;
  const bool near[] = {ptScreen.y < rc.top + kZone, ptScreen.y >= rc.bottom - kZone, ptScreen.x < rc.left + kZone,
                       ptScreen.x >= rc.right - kZone};
  for (size_t i = 0; i < std::size(kDockIds); ++i)
    if (near[i] && (pBar->m_dwDockStyle & kDockAlign[i]) && pFrame->GetControlBar(kDockIds[i])) return kDockIds[i];
  return 0;
}

void CFrameWnd::FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle) {
  if (!pBar || !pBar->m_hWnd) return;
  AddControlBar(pBar);
  RemoveFromDock(pBar);
  pBar->m_dwStyle = (pBar->m_dwStyle & ~CBRS_ALIGN_ANY) | (dwStyle & CBRS_ALIGN_ANY) | CBRS_FLOATING;
  CMiniDockFrameWnd* mini = pBar->m_pMiniFrame;
  if (!mini) {
    CObject* o = m_pFloatingFrameClass ? m_pFloatingFrameClass->CreateObject() : nullptr;
    mini = dynamic_cast<CMiniDockFrameWnd*>(o);
    if (!mini) {
      delete o;
      mini = new CMiniDockFrameWnd;
    }
    if (!mini->Create(this, pBar, point)) return;  // the window deleted itself
    pBar->m_pMiniFrame = mini;
    pBar->SetParent(mini);
  } else {
    mini->SetWindowPos(nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  mini->m_dwPlacedAt = GetTickCount();
  const CSize fit = pBar->CalcDynamicLayout(-1, LM_HORZ | LM_MRUWIDTH);
  mini->FitClient(fit);
  if (pBar->GetStyle() & WS_VISIBLE) {
    mini->ShowWindow(SW_SHOWNA);
    mini->FitClient(fit);  // shown, the window's frame is known and may have taken from the inside
  }
  RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL) {
  if (!pBar || !pBar->m_hWnd) return;
  pBar->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
  if (pBar->m_pMiniFrame) pBar->m_pMiniFrame->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
  RecalcLayout();
}

void CFrameWnd::RecalcLayout(BOOL) {
  if (!m_hWnd) return;
  // The status bar takes the bottom row; the docked bars take rows (top, bottom) and columns (left,
  // right) in their order, wrapping when a row is full; the view fills what is left.
  CRect rc;
  GetClientRect(&rc);
  // The status bar: another bar may carry its id (a dialog bar docked at a side).
  CControlBar* pStatus = nullptr;
  for (CControlBar* b : m_listControlBars)
    if (!pStatus && dynamic_cast<CStatusBar*>(b) && b->m_hWnd) pStatus = b;
  if (!pStatus) pStatus = dynamic_cast<CControlBar*>(GetDlgItem(AFX_IDW_STATUS_BAR));
  if (pStatus && !pStatus->m_pDockBar && !pStatus->IsFloating() && (pStatus->GetStyle() & WS_VISIBLE)) {
    const int h = pStatus->CalcFixedLayout(TRUE, TRUE).cy;
    pStatus->MoveWindow(rc.left, rc.bottom - h, rc.Width(), h);
    rc.bottom -= h;
  }
  for (CDockBar* d : m_dockBars) {
    const bool horz = d->m_nDockID == AFX_IDW_DOCKBAR_TOP || d->m_nDockID == AFX_IDW_DOCKBAR_BOTTOM;
    const int avail = horz ? rc.Width() : rc.Height();
    int along = 0, across = 0, total = 0;  // position in the row, thickness of the row, rows so far
    std::vector<std::pair<CControlBar*, CSize>> row;
    auto place = [&](bool last) {
      // Bars that fill the side share what the row leaves (or lacks) in proportion to their lengths.
      int fillLen = 0, fixedLen = 0;
      for (auto& [b, sz] : row) (b->FillsDockLength() ? fillLen : fixedLen) += horz ? sz.cx : sz.cy;
      if (fillLen > 0) {
        int left = std::max(0, avail - fixedLen), given = 0, fillers = 0;
        for (auto& [b, sz] : row) fillers += b->FillsDockLength() ? 1 : 0;
        for (auto& [b, sz] : row) {
          if (!b->FillsDockLength()) continue;
          LONG& len = horz ? sz.cx : sz.cy;
          len = --fillers == 0 ? left - given : std::max<LONG>(1, MulDiv(len, left, fillLen));
          given += len;
        }
      }
      for (size_t i = 0, pos = 0; i < row.size(); ++i) {
        CControlBar* b = row[i].first;
        const CSize sz = row[i].second;
        CRect r;
        switch (d->m_nDockID) {
          case AFX_IDW_DOCKBAR_TOP: r = CRect(rc.left + int(pos), rc.top + total, rc.left + int(pos) + sz.cx, rc.top + total + across); break;
          case AFX_IDW_DOCKBAR_BOTTOM: r = CRect(rc.left + int(pos), rc.bottom - total - across, rc.left + int(pos) + sz.cx, rc.bottom - total); break;
          case AFX_IDW_DOCKBAR_LEFT: r = CRect(rc.left + total, rc.top + int(pos), rc.left + total + across, rc.top + int(pos) + sz.cy); break;
          default: r = CRect(rc.right - total - across, rc.top + int(pos), rc.right - total, rc.top + int(pos) + sz.cy); break;
        }
        b->MoveWindow(&r);
        pos += static_cast<size_t>(horz ? sz.cx : sz.cy);
      }
      total += across;
      row.clear();
      along = 0;
      across = 0;
      (void)last;
    };
    for (CControlBar* b : d->m_arrBars) {
      if (!b->m_hWnd || !(b->GetStyle() & WS_VISIBLE)) continue;
      const CSize sz = b->CalcDynamicLayout(-1, horz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK);
      const int len = horz ? sz.cx : sz.cy;
      if (!row.empty() && along + len > avail) place(false);
      row.emplace_back(b, sz);
      along += len;
      across = std::max(across, static_cast<int>(horz ? sz.cy : sz.cx));
    }
    if (!row.empty()) place(true);
    switch (d->m_nDockID) {
      case AFX_IDW_DOCKBAR_TOP: rc.top += total; break;
      case AFX_IDW_DOCKBAR_BOTTOM: rc.bottom -= total; break;
      case AFX_IDW_DOCKBAR_LEFT: rc.left += total; break;
      default: rc.right -= total; break;
    }
  }
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  CWnd* pView = GetDlgItem(AFX_IDW_PANE_FIRST);
  if (pView) pView->MoveWindow(&rc);
}

void CFrameWnd::OnIdleUpdateCmdUI() {
  SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
  // Floating bars live in tool windows of their own.
  for (CControlBar* pBar : m_listControlBars)
    if (pBar->m_pMiniFrame && pBar->m_hWnd) pBar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
}

void CFrameWnd::OnDestroy() {
  // Floating bars go back into the frame first, so that their windows die as the frame's children.
  for (CControlBar* pBar : m_listControlBars) {
    if (CMiniDockFrameWnd* mini = pBar->m_pMiniFrame) {
      pBar->m_pMiniFrame = nullptr;
      if (pBar->m_hWnd) pBar->SetParent(this);
      mini->m_pBar = nullptr;
      mini->DestroyWindow();
    }
  }
  Default();
}

void CFrameWnd::GetDockState(CDockState& state) const {
  state.Clear();
  for (CControlBar* pBar : m_listControlBars) {
    auto* info = new CControlBarInfo;
    info->m_pBar = pBar;
    if (auto* d = dynamic_cast<CDockBar*>(pBar)) {
      info->m_nBarID = d->m_nDockID;
      info->m_bDockBar = TRUE;
      info->m_bHorz = d->IsHorz();
      for (CControlBar* b : d->m_arrBars)
        if (b->m_hWnd) info->m_arrBarID.push_back(reinterpret_cast<void*>(static_cast<UINT_PTR>(b->GetDlgCtrlID())));
    } else {
      // Bars the frame lays out itself (the status bar) are neither docked nor floating: their
      // state is not the dock state's (another bar may even share their id).
      if (!pBar->m_hWnd || (!pBar->m_pDockBar && !pBar->m_pMiniFrame)) {
        delete info;
        continue;
      }
      info->m_nBarID = static_cast<UINT>(pBar->GetDlgCtrlID());
      info->m_bVisible = pBar->IsVisible();
      info->m_bFloating = pBar->IsFloating();
      info->m_bHorz = pBar->IsHorz();
      if (pBar->m_pMiniFrame) {
        CRect r;
        pBar->m_pMiniFrame->GetWindowRect(&r);
        info->m_pointPos = r.TopLeft();
      }
    }
    state.m_arrBarInfo.push_back(info);
  }
}

void CFrameWnd::SetDockState(const CDockState& state) {
  // Sides first (they give the order of their bars), then floating positions and visibility.
  for (CControlBarInfo* info : state.m_arrBarInfo) {
    if (!info->m_bDockBar) continue;
    auto* d = dynamic_cast<CDockBar*>(GetControlBar(info->m_nBarID));
    if (!d) continue;
    for (void* v : info->m_arrBarID) {
      const UINT id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(v)) & 0xFFFF;
      CControlBar* b = id ? GetControlBar(id) : nullptr;
      if (b && !b->IsDockBar()) DockControlBar(b, d->m_nDockID);
    }
  }
  for (CControlBarInfo* info : state.m_arrBarInfo) {
    if (info->m_bDockBar) continue;
    CControlBar* b = GetControlBar(info->m_nBarID);
    if (!b || b->IsDockBar()) continue;
    if (info->m_bFloating) FloatControlBar(b, info->m_pointPos, info->m_bHorz ? CBRS_ALIGN_TOP : CBRS_ALIGN_LEFT);
    ShowControlBar(b, info->m_bVisible, FALSE);
  }
  RecalcLayout();
}

void CFrameWnd::SaveBarState(LPCTSTR lpszProfileName) const {
  CDockState state;
  GetDockState(state);
  state.SaveState(lpszProfileName);
}

void CFrameWnd::LoadBarState(LPCTSTR lpszProfileName) {
  CDockState state;
  state.LoadState(lpszProfileName);
  SetDockState(state);
}

// ---------------------------------------------------------------------------------------------
// Prompts

void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const {
  rMessage.Empty();
  std::u16string_view text;
  if (!QFindStringResource(nID, text)) return;
  rMessage = CString(text);
  const int nl = rMessage.Find(u'\n');
  if (nl >= 0) rMessage = rMessage.Left(nl);
}

void CFrameWnd::SetMessageText(LPCTSTR lpszText) {
  for (CControlBar* b : m_listControlBars)
    if (auto* status = dynamic_cast<CStatusBar*>(b); status && status->m_hWnd) {
      status->SetPaneText(0, lpszText);
      return;
    }
}

void CFrameWnd::SetMessageText(UINT nID) {
  CString text;
  GetMessageString(nID, text);
  SetMessageText(text);
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
  if (wParam) SetMessageText(static_cast<UINT>(wParam));
  else SetMessageText(lParam ? reinterpret_cast<LPCTSTR>(lParam) : u"");
  return 0;
}

void CFrameWnd::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
  m_nIDTracking = nFlags == 0xFFFF || (nFlags & (MF_POPUP | MF_SEPARATOR)) ? 0 : nItemID;
  // A closed menu brings the idle prompt back; popups and separators have none.
  if (nFlags == 0xFFFF && !hSysMenu) SetMessageText(AFX_IDS_IDLEMESSAGE);
  else if (!(nFlags & (MF_POPUP | MF_SEPARATOR)) && nItemID) SetMessageText(nItemID);
  else SetMessageText(u"");
}
