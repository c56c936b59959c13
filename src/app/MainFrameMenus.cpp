// Menus of the main frame: menus dropped under toolbar buttons, context menus from resources, and
// menu icons taken from the program's toolbars.
#include <memory>

#include "KXFontList.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "MainFrame.h"
#include "resource.h"

namespace {

// The toolbars whose buttons lend their images to the menus, in this order.
constexpr UINT kIconToolBars[] = {IDR_MAINFRAME, 692, 401, 363};

// The Help popup (the last of the menu bar) shows the Help button's image on "Open the help system".
void SetHelpSystemIcon(CKXMenu* pMenu, CToolBar& toolBar) {
  const int count = static_cast<int>(pMenu->GetMenuItemCount());
  HMENU help = count > 0 ? ::GetSubMenu(pMenu->m_hMenu, count - 1) : nullptr;
  const int button = toolBar.CommandToIndex(ID_HELP);
  if (!help || button < 0) return;
  TPopupDesc* desc = GetMenuItemDesc(FALSE, ID_HELP_OPEN_SYSTEM, CMenu::FromHandle(help));
  if (!desc) return;
  UINT id = 0, style = 0;
  int image = -1;
  toolBar.GetButtonInfo(button, id, style, image);
  if (image >= 0) pMenu->SetOwnedItemIcon(desc, toolBar.GetImageList()->ExtractIcon(image));
}

}  // namespace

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

void SetMenuIconsFromToolbars(CWnd* pParent, CKXMenu* pMenu) {
  if (!pParent || !pParent->m_hWnd || !pMenu || !pMenu->m_hMenu) return;
  for (UINT resource : kIconToolBars) {
    CKXToolBar toolBar;
    if (!toolBar.CreateEx(pParent, TBSTYLE_FLAT, WS_CHILD | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR)) continue;
    if (toolBar.LoadToolBar(resource)) {
      pMenu->SetIconsFromToolbar(&toolBar, TRUE);
      if (resource == IDR_MAINFRAME) SetHelpSystemIcon(pMenu, toolBar);
    }
    toolBar.DestroyWindow();
  }
}

void TrackContextMenuResource(CWnd* pOwner, int x, int y, UINT nIDResource) {
  CKXMenu menu;
  if (!menu.LoadTranslatedMenu(nIDResource)) return;
  SetMenuIconsFromToolbars(pOwner, &menu);
  HMENU popup = ::GetSubMenu(menu.m_hMenu, 0);
  if (popup) ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, x, y, 0, pOwner ? pOwner->m_hWnd : nullptr, nullptr);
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
