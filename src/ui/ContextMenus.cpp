#include "ContextMenus.h"

#include "KXMenu.h"
#include "KXToolBar.h"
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
