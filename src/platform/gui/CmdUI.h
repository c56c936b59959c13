// Command user-interface state: the update handlers of commands set enabled, checked (0, 1, 2),
// radio and text on a menu item, a control or a bar item through CCmdUI.
#pragma once

#include "CmdTarget.h"
#include "CString.h"
#include "GuiDefs.h"

class CMenu;
class CWnd;

class CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;

  UINT m_nID = 0;
  UINT m_nIndex = 0;          // menu position, bar item index
  CMenu* m_pMenu = nullptr;   // a menu item: the menu and the position
  CMenu* m_pSubMenu = nullptr;  // the popup whose first command stands for its title
  CMenu* m_pParentMenu = nullptr;
  CWnd* m_pOther = nullptr;   // a control or a bar
  UINT m_nIndexMax = 0;
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;

  virtual void Enable(BOOL bOn = TRUE);
  // 0 unchecked, 1 checked, 2 indeterminate.
  virtual void SetCheck(int nCheck = 1);
  virtual void SetRadio(BOOL bOn = TRUE);
  virtual void SetText(LPCTSTR lpszText);
  void ContinueRouting() { m_bContinueRouting = TRUE; }

  // Routes CN_UPDATE_COMMAND_UI to the target; a command that nothing handles is disabled when
  // bDisableIfNoHndler (a menu item or button without any command handler is greyed).
  BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
};

// Records what the update handler decided without touching any item (command checks).
class CTestCmdUI : public CCmdUI {
 public:
  BOOL m_bEnabled = TRUE;
  int m_nCheck = 0;
  BOOL m_bRadio = FALSE;
  CString* m_pText = nullptr;
  void Enable(BOOL bOn = TRUE) override {
    m_bEnabled = bOn;
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int nCheck = 1) override { m_nCheck = nCheck; }
  void SetRadio(BOOL bOn = TRUE) override { m_bRadio = bOn; }
  void SetText(LPCTSTR) override {}
};

// Updates every item of a popup that is opening through the target's routing, as a frame window does
// on WM_INITMENUPOPUP: a submenu title follows the first command of its popup; with bAutoMenuEnable,
// commands below 0xF000 that nothing handles are greyed.
void UpdatePopupMenuItems(CMenu* pPopupMenu, CCmdTarget* pTarget, BOOL bAutoMenuEnable);
// The same through a command-update object of the caller's class (its text, check and enabling rules).
void UpdatePopupMenuItems(CMenu* pPopupMenu, CCmdTarget* pTarget, BOOL bAutoMenuEnable, CCmdUI& state);
