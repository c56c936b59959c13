// The context menus of the page view, reaching the main frame from the view: the active frame under
// the point shows its own menu, a selected frame the frame menu, a frame of a larger selection the
// selection menu, and an empty place of a page the page menu.
#include "Application.h"
#include "ContextMenus.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "MainFrame.h"
#include "Preferences.h"
#include "PreviewView.h"
#include "Reserve.h"
#include "resource.h"

namespace {

// Turns a right click in the page view into the menu that fits what lies under the point.
// OnContextMenu converts the screen point to page coordinates, hit-tests the frames and hands over
// to a tracker. Each tracker loads and adjusts its menu through PrepareContextMenu, sets the
// toolbar icons, then its own icon table, and shows the popup. While menus are open,
// OnInitMenuPopup and OnMenuSelect pass the menu messages on to the view's active frame, which
// keeps a menu of its own.
struct TItemIcon {
  UINT nCommand, nIcon;
};

constexpr TItemIcon kFrameIcons[] = {{ID_DUPLICATE_RESERVES, 845}, {ID_RESERVE_PROPERTIES, 927},
                                     {ID_RESERVE_SAVE_SETTINGS, 826}, {ID_RESERVE_RETRIEVE_DEFAULTS, 827},
                                     {ID_SET_VERTICAL_SCALE, 775},   {ID_NORMALIZE_IMAGE, 776}};
constexpr TItemIcon kSelectionIcons[] = {{ID_DUPLICATE_RESERVES, 845}, {ID_SET_VERTICAL_SCALE, 775}, {ID_NORMALIZE_IMAGE, 776}};
constexpr TItemIcon kPageIcons[] = {{ID_APPEND_PAGE, 832},      {ID_INSERT_PAGE, 831},
                                    {ID_REMOVE_THIS_PAGE, 830}, {ID_USE_MAGNETIC_GRID, 928}};

// Sets the state in both directions, so an item greyed earlier becomes usable again when bGrey is
// false.
void Grey(CMenu& menu, UINT nID, bool bGrey) {
  menu.EnableMenuItem(nID, MF_BYCOMMAND | (bGrey ? MF_GRAYED : MF_ENABLED));
}

template <size_t N>
void SetIcons(CKXMenu& menu, const TItemIcon (&icons)[N]) {
  // GetMenuState answers -1 for a command the menu does not hold, and such an entry is skipped.
  for (const TItemIcon& i : icons)
    if (menu.GetMenuState(i.nCommand, MF_BYCOMMAND) != static_cast<UINT>(-1)) SetMenuItemIcon(&menu, i.nCommand, i.nIcon, TRUE);
}

void Track(CKXMenu& menu, CWnd* pOwner, int x, int y) {
  // A popup cannot be tracked from the top level of a loaded menu, so its first submenu is taken.
  // The point is in screen coordinates.
  if (HMENU popup = ::GetSubMenu(menu.m_hMenu, 0))
    ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, x, y, 0, pOwner ? pOwner->m_hWnd : nullptr, nullptr);
}

// Compares the exact runtime class name, so a class derived from the comment frame does not count
// as one. Null gives false.
bool IsCommentFrame(const CReserve* pReserve) {
  const CRuntimeClass* rc = pReserve ? pReserve->GetRuntimeClass() : nullptr;
  return rc && CString(rc->m_lpszClassName) == u"CCommentReserve";
}

}  // namespace

// Fails only when the menu cannot be loaded. Without a view the copy and paste items are greyed,
// while the four order items stay enabled, because front and back are both false.
BOOL CMainFrame::PrepareContextMenu(CKXMenu& menu, UINT nIDResource, CKXView* pView, CReserve* pReserve) {
  if (!menu.LoadTranslatedMenu(nIDResource)) return FALSE;
  const CKXDocument* doc = pView ? pView->GetDocument() : nullptr;
  switch (nIDResource) {
    case IDR_FRAME_CONTEXT: {
      // The tail of m_Reserves is the front and the head is the back. With frames A, B, C, C loses
      // the two upward commands and A the two downward ones; a lone frame is both and loses all
      // four.
      const bool front = doc && !doc->m_Reserves.IsEmpty() && doc->m_Reserves.GetTail() == pReserve;
      const bool back = doc && !doc->m_Reserves.IsEmpty() && doc->m_Reserves.GetHead() == pReserve;
      Grey(menu, ID_RESERVE_SHUFFLE_UP, front);
      Grey(menu, ID_RESERVE_BRING_TO_FRONT, front);
      Grey(menu, ID_RESERVE_SHUFFLE_DOWN, back);
      Grey(menu, ID_RESERVE_SEND_TO_BACK, back);
      const bool comment = IsCommentFrame(pReserve);
      Grey(menu, ID_EDIT_COPY, comment || !(pView && pView->SelectionCanBeCopied()));
      Grey(menu, ID_DUPLICATE_RESERVES, comment);
      break;
    }
    case IDR_SELECTION_CONTEXT:
      // What is pasted is the clipboard's, whatever is selected.
      Grey(menu, ID_EDIT_PASTE, !(pView && pView->CanPasteClipboard()));
      break;
    case IDR_PAGE_CONTEXT:
      menu.CheckMenuItem(ID_USE_MAGNETIC_GRID,
                         MF_BYCOMMAND | (GetPreferences().m_MagneticGridPrefs.m_bActivateGrid ? MF_CHECKED : MF_UNCHECKED));
      menu.DeleteMenu(ID_PAGES_INFO, MF_BYCOMMAND);
      break;
    default:
      break;
  }
  return TRUE;
}

// pReserve serves only to grey items here; the tracked menu does not carry it along.
void CMainFrame::TrackReserveMenu(CWnd* pOwner, int x, int y, CReserve* pReserve) {
  CKXMenu menu;
  if (!PrepareContextMenu(menu, IDR_FRAME_CONTEXT, dynamic_cast<CKXView*>(GetActiveView()), pReserve)) return;
  SetMenuIconsFromToolbars(this, &menu);
  SetIcons(menu, kFrameIcons);
  Track(menu, pOwner, x, y);
}

void CMainFrame::TrackSelectionMenu(CWnd* pOwner, int x, int y) {
  CKXMenu menu;
  if (!PrepareContextMenu(menu, IDR_SELECTION_CONTEXT, dynamic_cast<CKXView*>(GetActiveView()), nullptr)) return;
  SetMenuIconsFromToolbars(this, &menu);
  SetIcons(menu, kSelectionIcons);
  Track(menu, pOwner, x, y);
}

void CMainFrame::TrackPageMenu(CWnd* pOwner, int x, int y) {
  CKXMenu menu;
  if (!PrepareContextMenu(menu, IDR_PAGE_CONTEXT, dynamic_cast<CKXView*>(GetActiveView()), nullptr)) return;
  SetMenuIconsFromToolbars(this, &menu);
  SetIcons(menu, kPageIcons);
  Track(menu, pOwner, x, y);
}

void CMainFrame::OnContextMenu(CWnd* pWnd, CPoint point) {
  if (m_wndToolBar.m_hWnd) m_wndToolBar.SendMessage(WM_KX_CLOSE_FLYOUT);
  if (dynamic_cast<CPreviewView*>(pWnd)) return;
  auto* view = dynamic_cast<CKXView*>(GetActiveView());
  CKXDocument* doc = view ? view->GetDocument() : nullptr;
  auto* app = dynamic_cast<CApplication*>(AfxGetApp());
  // Without an application object the command check is skipped, whereas a missing view or document
  // ends the handling.
  if (!view || !doc || doc->m_bLocked || (app && !app->IsCommandAllowed(50145))) return;
  CPoint client = point;
  view->ScreenToClient(&client);
  const CPoint page = view->ClientToPage(client);
  BOOL inContent = FALSE;
  CReserve* frame = doc->HitTestReserves(page, &inContent);
  if (!frame) {
    // A click beside every frame ends the activation even when it falls outside the page and no
    // menu follows.
    if (view->GetActiveReserve()) view->DeactivateActiveReserve();
    // The borders are excluded: with an extent 2000 wide, x = 0 and x = 2000 show no menu, x = 1
    // and x = 1999 do.
    if (page.x > 0 && page.x < doc->m_sizeExtent.cx && page.y > 0 && page.y < doc->m_sizeExtent.cy)
      TrackPageMenu(this, point.x, point.y);
    return;
  }
  if (view->GetDragMode() != 0) return;
  CReserveList& selection = view->GetSelection();
  // With nothing selected only the active frame answers. Once there is a selection, a frame
  // outside it gets no menu, and the selection stays as it was.
  if (selection.IsEmpty()) {
    if (frame == view->GetActiveReserve()) frame->ShowContextMenu(this, point.x, point.y);
  } else if (selection.GetCount() == 1) {
    if (selection.GetHead() == frame) TrackReserveMenu(this, point.x, point.y, frame);
  } else if (selection.Find(frame)) {
    TrackSelectionMenu(this, point.x, point.y);
  }
}

void CMainFrame::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) {
  CKXMenuFrameWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
  auto* view = dynamic_cast<CKXView*>(GetActiveView());
  CReserve* frame = view ? view->GetActiveReserve() : nullptr;
  if (bSysMenu || !pPopupMenu || !frame || !frame->m_pMenu || !frame->m_pMenu->m_hMenu) return;
  // The frame's whole menu is opening, which is told apart from one of its popups below.
  if (pPopupMenu->m_hMenu == frame->m_pMenu->m_hMenu) {
    frame->OnContextMenuOpened();
    return;
  }
  // Only a popup with a nonzero id replaces the pending command; otherwise the earlier value
  // stays.
  if (CKXMenu* popup = frame->FindOwnPopup(pPopupMenu->m_hMenu); popup && popup->m_nMenuId != 0)
    frame->m_nPendingFillInCommand = popup->m_nMenuId;
}

void CMainFrame::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
  CKXMenuFrameWnd::OnMenuSelect(nItemID, nFlags, hSysMenu);
  auto* view = dynamic_cast<CKXView*>(GetActiveView());
  if (CReserve* frame = view ? view->GetActiveReserve() : nullptr) frame->OnMenuSelect(hSysMenu, nItemID, nFlags);
}
