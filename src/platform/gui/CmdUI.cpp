/*
 * Lets command handlers set the state of a menu item or control, and refreshes whole popups that
 * way. DoUpdate routes CN_UPDATE_COMMAND_UI with the object itself as argument; the handler calls
 * back into the setters, which act on m_pMenu at m_nIndex if a menu is set and otherwise on
 * m_pOther. UpdatePopupMenuItems reuses one object for a popup's items, so id, index and submenu
 * must be right before each DoUpdate.
 */
#include "CmdUI.h"

#include "Menu.h"
#include "Wnd.h"

void CCmdUI::Enable(BOOL bOn) {
  if (m_pMenu) {
    if (!m_pSubMenu) m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  } else if (m_pOther) {
    // Focus leaves a control that becomes disabled.
    if (!bOn && CWnd::GetFocus() == m_pOther) {
      if (CWnd* pParent = m_pOther->GetParent()) pParent->SetFocus();
    }
    m_pOther->EnableWindow(bOn);
  }
  // Set even where nothing was touched, as for a popup title, so DoUpdate takes the state as
  // decided and skips its search for a handler.
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) {
  if (m_pMenu) {
    if (!m_pSubMenu) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther) {
    if (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON) m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck));
  }
}

void CCmdUI::SetRadio(BOOL bOn) {
  if (m_pMenu && !m_pSubMenu) {
    m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_CHECKED : MF_UNCHECKED));
    m_pMenu->SetRadioItem(m_nIndex, bOn);
    return;
  }
  SetCheck(bOn ? 1 : 0);
}

void CCmdUI::SetText(LPCTSTR lpszText) {
  if (!lpszText) lpszText = u"";
  if (m_pMenu) {
    if (m_pSubMenu) return;
    UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
    // ModifyMenu replaces the flags together with the text, so the present check and grey state is
    // passed along, without the type bits and the high byte.
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | (state & ~(MF_POPUP | MF_SEPARATOR | MF_OWNERDRAW | 0xFF00)),
                        m_nID, lpszText);
  } else if (m_pOther) {
    CString cur;
    m_pOther->GetWindowText(cur);
    if (cur != CString(lpszText)) m_pOther->SetWindowText(lpszText);
  }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
  if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF) return TRUE;
  m_bEnableChanged = FALSE;
  m_bContinueRouting = FALSE;
  BOOL bResult = pTarget->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
  if (m_bContinueRouting) bResult = FALSE;
  if (bDisableIfNoHndler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info{nullptr, nullptr};
    // With a non-null info the routing reports whether a handler exists instead of running it, as
    // in MFC.
    BOOL bHandler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
    Enable(bHandler);
  }
  return bResult;
}

void UpdatePopupMenuItems(CMenu* pPopupMenu, CCmdTarget* pTarget, BOOL bAutoMenuEnable) {
  CCmdUI state;
  UpdatePopupMenuItems(pPopupMenu, pTarget, bAutoMenuEnable, state);
}

void UpdatePopupMenuItems(CMenu* pPopupMenu, CCmdTarget* pTarget, BOOL bAutoMenuEnable, CCmdUI& state) {
  if (!pPopupMenu || !pTarget) return;
  // Each item is updated through the routing; commands without handler are greyed.
  state.m_pMenu = pPopupMenu;
  state.m_nIndexMax = pPopupMenu->GetMenuItemCount();
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    state.m_nID = pPopupMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
    if (state.m_nID == 0) continue;
    if (state.m_nID == static_cast<UINT>(-1)) {
      // A submenu title follows the first command of its popup.
      CMenu* sub = pPopupMenu->GetSubMenu(static_cast<int>(state.m_nIndex));
      if (!sub) continue;
      state.m_nID = sub->GetMenuItemID(0);
      if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1)) continue;
      state.m_pSubMenu = sub;
      state.DoUpdate(pTarget, FALSE);
      state.m_pSubMenu = nullptr;
    } else {
      state.DoUpdate(pTarget, bAutoMenuEnable && state.m_nID < 0xF000);
    }
    // The handler may have removed items.
    UINT n = pPopupMenu->GetMenuItemCount();
    if (n < state.m_nIndexMax) {
      // Steps back so that ++ lands on the item that moved up: at index 2 of 5 with one item
      // removed, the index becomes 1 and then 2 again. At index 0 the unsigned value wraps and ++
      // brings it back to 0.
      state.m_nIndex -= (state.m_nIndexMax - n);
      state.m_nIndexMax = n;
    }
  }
}
