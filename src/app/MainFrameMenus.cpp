// Menus of the main frame: menus dropped under toolbar buttons, context menus from resources, and
// menu icons taken from the program's toolbars.
#include <memory>

#include "KXFontList.h"
#include "KXMenu.h"
#include "KXView.h"
#include "KXToolBar.h"
#include "MainFrame.h"
#include "resource.h"


CPoint MenuPointUnderButton(const CRect& rectButton, const CRect& rectToolBar) {
  return rectToolBar.Width() < rectToolBar.Height() ? CPoint(rectButton.right, rectButton.top)
                                                    : CPoint(rectButton.left, rectButton.bottom);
}

BOOL CMainFrame::TrackMenuUnderToolbarButton(UINT nCommandId, CMenu* pMenu) {
  if (!pMenu || !pMenu->m_hMenu || !m_wndToolBar.m_hWnd) return FALSE;
  const int index = m_wndToolBar.CommandToIndex(nCommandId);
  if (index < 0) return FALSE;
  CRect button, bar;
  m_wndToolBar.GetItemRect(index, &button);
  m_wndToolBar.ClientToScreen(&button);
  m_wndToolBar.GetWindowRect(&bar);
  const CPoint at = MenuPointUnderButton(button, bar);
  return pMenu->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, this);
}

std::unique_ptr<CKXMenu> BuildStyleMenu(TPopupDesc* pDescs, int nCount, UINT nCommandId, int nChecked,
                                        int nColumnLength) {
  if (!pDescs || nCount <= 0) return nullptr;
  // Fonts (kind 1) and colours (kinds 2, 3 and 5) have a popup; kind 4 has none.
  const int kind = pDescs[0].m_nKind;
  if (kind != TPopupDesc::kText && kind != TPopupDesc::kSwatch && kind != TPopupDesc::kPaletteCell &&
      kind != TPopupDesc::kNumeric)
    return nullptr;
  // The text styles' font button lists the installed faces, each written in its own face; other text
  // lists (the documents of the analysis folder) show their own entries.
  if (kind == TPopupDesc::kText && nCommandId == ID_TEXT_FONT) {
    auto fonts = std::make_unique<CKXFontMenu>();
    if (!fonts->FillFromList(nChecked, nColumnLength, TRUE, nCommandId) || fonts->GetMenuItemCount() == 0) return nullptr;
    return fonts;
  }
  auto menu = std::make_unique<CKXMenu>();
  if (!menu->BuildFromDescs(nCount, pDescs, nChecked, nColumnLength, TRUE, nCommandId)) return nullptr;
  return menu;
}

void PopupStyleMenu(TPopupDesc* pDescs, int nCount, UINT nCommandId, int nChecked, int nColumnLength) {
  std::unique_ptr<TPopupDesc[]> descs(pDescs);
  CMainFrame* frame = GetMainFrame();
  if (!frame) return;
  if (std::unique_ptr<CKXMenu> menu = BuildStyleMenu(pDescs, nCount, nCommandId, nChecked, nColumnLength))
    frame->TrackMenuUnderToolbarButton(nCommandId, menu.get());
}

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg) {
  if (CKXMenuFrameWnd::PreTranslateMessage(pMsg)) return TRUE;
  if (pMsg->message != WM_KEYDOWN || GetKeyState(VK_MENU) < 0) return FALSE;
  const BOOL ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
  auto* view = dynamic_cast<CKXView*>(GetActiveView());
  if ((!ctrl && !shift) || !view || pMsg->hwnd != view->m_hWnd) return FALSE;
  return view->RunMiniMacroByShortcut(static_cast<UINT>(pMsg->wParam), ctrl, shift);
}
