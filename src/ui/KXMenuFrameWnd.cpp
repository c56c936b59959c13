/*
 * Gives a frame window an owner-drawn menu bar that belongs to the frame. LoadMainMenu builds and
 * translates a menu and hands it to ReplaceMenu, which takes the current bar off the window before
 * the new one goes on. When a popup opens, its items pass through command routing with a CKXCmdUI,
 * whose SetText goes through the menu's own descriptor instead of turning the item into a plain
 * string.
 */
#include "KXMenuFrameWnd.h"

#include "KXMenu.h"
#include "MsgMap.h"
#include "SpyLog.h"

IMPLEMENT_DYNCREATE(CKXMenuFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CKXMenuFrameWnd, CFrameWnd)
ON_WM_INITMENUPOPUP()
ON_WM_MENUCHAR()
END_MESSAGE_MAP()

void CKXCmdUI::SetText(LPCTSTR lpszText) {
  auto* menu = dynamic_cast<CKXMenu*>(m_pMenu);
  if (!menu || m_pSubMenu || !GetMenuItemDesc(TRUE, m_nIndex, menu)) {
    CCmdUI::SetText(lpszText);
    return;
  }
  // The check and gray bits are read back and passed on, so that a text change during an update
  // keeps the state already set.
  const UINT state = menu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
  menu->ModifyTextItem(m_nIndex, MF_BYPOSITION | state, m_nID, lpszText ? lpszText : u"");
}

CKXMenuFrameWnd::CKXMenuFrameWnd() = default;
CKXMenuFrameWnd::~CKXMenuFrameWnd() = default;

BOOL CKXMenuFrameWnd::ReplaceMenu(CKXMenu* pNewMenu) {
  std::unique_ptr<CKXMenu> menu(pNewMenu);
  // The menu is already installed and owned by m_pMainMenu, so the local pointer must let go of it
  // or it would be deleted twice.
  if (menu && menu.get() == m_pMainMenu.get()) {
    menu.release();
    return TRUE;
  }
  CMenu* old = m_hWnd ? GetMenu() : nullptr;
  // The bar comes off the window before its menu is destroyed. If that fails, the new menu is
  // deleted with the local pointer and the current one stays in place.
  if (m_hWnd && !SetMenu(nullptr)) return FALSE;
  // A menu the window layer made from the resource goes with its handle; ours with its object.
  if (old && old != m_pMainMenu.get()) old->DestroyMenu();
  m_pMainMenu = std::move(menu);
  m_hMenuDefault = m_pMainMenu ? m_pMainMenu->m_hMenu : nullptr;
  if (!m_pMainMenu) return TRUE;
  m_pMainMenu->m_bPopup = FALSE;
  m_pMainMenu->SetPopupFlagDeep(TRUE);
  return !m_hWnd || SetMenu(m_pMainMenu.get());
}

BOOL CKXMenuFrameWnd::LoadMainMenu(UINT nID) {
  auto menu = std::make_unique<CKXMenu>();
  menu->m_bPopup = FALSE;
  if (!menu->LoadTranslatedMenu(nID)) {
    SpyLogPrintf(u"ERROR: CKXMenuFrameWnd::OnCreate(), an error occurred when loading and translating the mainframe menu.\n");
    return FALSE;
  }
  return ReplaceMenu(menu.release());
}

void CKXMenuFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu) {
  if (bSysMenu || !pPopupMenu) return;
  // Every item through the routing, as the frame does, with text changes kept owner-drawn.
  CKXCmdUI state;
  UpdatePopupMenuItems(pPopupMenu, this, m_bAutoMenuEnable, state);
}

LRESULT CKXMenuFrameWnd::OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu) {
  if (dynamic_cast<CKXMenu*>(pMenu)) return FindMnemonicItem(this, nFlags, pMenu, nChar);
  return CFrameWnd::OnMenuChar(nChar, nFlags, pMenu);
}
