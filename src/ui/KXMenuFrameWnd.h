// A frame window whose menu bar is an owner-drawn menu it owns: items with icons, accelerators and
// columns, updated through a command-update object that keeps them owner-drawn when their text changes.
#pragma once

#include <memory>

#include "CmdUI.h"
#include "DocView.h"

class CKXMenu;

// Text changes of an owner-drawn item keep it owner-drawn (its descriptor takes the text).
class CKXCmdUI : public CCmdUI {
 public:
  void SetText(LPCTSTR lpszText) override;
};

class CKXMenuFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CKXMenuFrameWnd)

 public:
  CKXMenuFrameWnd();
  ~CKXMenuFrameWnd() override;

  // Installs the menu (owned from now on) as the frame's menu bar, or no menu with null; the menu
  // it replaces is destroyed. FALSE when the window refuses it.
  BOOL ReplaceMenu(CKXMenu* pNewMenu);
  // Menu resource nID, translated, as the owner-drawn menu bar; FALSE when it does not load.
  BOOL LoadMainMenu(UINT nID);
  CKXMenu* GetMainMenu() const { return m_pMainMenu.get(); }

 protected:
  DECLARE_MESSAGE_MAP()
  void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
  LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu);

  std::unique_ptr<CKXMenu> m_pMainMenu;
};
