/*
 * Edits context menus by command: deletes entries, tidies separators, and builds colour and symbol
 * popups to be hung into a menu. For the colour popups one command id serves both as the owner and
 * as the source of the text. CMenuInserter keeps a running position, so successive calls place
 * entries one below the other.
 */
#include "StudyMenus.h"

#include "KXFillinMenus.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "WinApp.h"
#include "resource.h"

void DeleteMenuCommand(CKXMenu& menu, UINT nID) {
  const int pos = menu.FindPosition(nID);
  if (pos >= 0) menu.DeleteItem(static_cast<UINT>(pos), MF_BYPOSITION);
}

void RemoveDoubledSeparators(CKXMenu& menu) {
  auto separator = [&](int i) { return IsMenuSeparatorAt(menu, i) != FALSE; };
  // The index stays put after a deletion, because the next entry has moved into its place.
  // Separator, A, separator, separator, B, separator loses its first, one of the middle pair and
  // its last, leaving A, separator, B.
  for (int i = 0; i < menu.GetItemCount();) {
    const bool last = i + 1 == menu.GetItemCount();
    if (separator(i) && (i == 0 || last || separator(i + 1))) menu.DeleteItem(static_cast<UINT>(i), MF_BYPOSITION);
    else ++i;
  }
}

CKXColorMenu* NewStudyColourMenu(BOOL bPlainColours, UINT nOwner) {
  auto* m = new CKXColorMenu;
  if (m->Fill(-1, 8, TRUE, bPlainColours, nOwner)) return m;
  delete m;
  return nullptr;
}

void AppendMenuItems(CKXMenu& menu, std::initializer_list<UINT> ids) {
  for (UINT id : ids) {
    if (id == 0) menu.AppendTextItem(MF_SEPARATOR);
    else menu.AppendTextItem(0, id);
  }
}

void AppendColourPopups(CKXMenu& menu, std::initializer_list<UINT> ids, BOOL bPlainColours) {
  for (UINT id : ids)
    if (CKXColorMenu* c = NewStudyColourMenu(bPlainColours, id)) menu.AppendPopup(c, KXMenuTextFromResource(id));
}

void PrepareGraphFrameMenu(CKXMenu& menu) {
  for (UINT id : {ID_STUDY_PALETTE, ID_STUDY_COLOR_SCALE, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS,
                  ID_STUDY_SCALE_CENTERED, ID_STUDY_FIXED_SCALE, ID_STUDY_NORMALIZE, ID_STUDY_PARAMETER_LIST})
    DeleteMenuCommand(menu, id);
  if (CKXColorMenu* graph = NewStudyColourMenu(TRUE, ID_STUDY_GRAPH_BK_COLOR))
    menu.InsertPopupAfter(ID_STUDY_BACKGROUND_COLOR, 0, graph, KXMenuTextFromResource(ID_STUDY_GRAPH_BK_COLOR));
  menu.AppendTextItem(MF_SEPARATOR);
}

CKXMenu* NewChartSymbolMenu() {
  auto* popup = new CKXMenu;
  popup->CreatePopupMenu();
  popup->m_nMenuId = ID_CHART_POINTS_MOTIF;
  // Relies on the symbol ids being consecutive from the first to the last.
  for (UINT id = ID_CHART_PLUS_SYMBOL; id <= ID_CHART_INVERTED_TRIANGLE_SYMBOL; ++id) popup->AppendTextItem(0, id);
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd) {
    // The bar has no size and lives just long enough to give its images to the popup.
    CKXToolBar bar;
    if (bar.CreateEx(app->m_pMainWnd, TBSTYLE_FLAT, WS_CHILD | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0), 0xE8F0) &&
        bar.LoadToolBar(IDR_CHART_SYMBOL_TOOLBAR))
      popup->SetIconsFromToolbar(&bar, FALSE);
    if (bar.m_hWnd) bar.DestroyWindow();
  }
  return popup;
}

void CMenuInserter::ColourPopup(UINT nID, BOOL bPlainColours) {
  // The position advances only when the popup could be filled, so a failed one leaves no gap:
  // after position 3 the next entry still goes to 4.
  if (CKXColorMenu* c = NewStudyColourMenu(bPlainColours, nID))
    m_menu.InsertPopup(static_cast<UINT>(++m_nAt), MF_BYPOSITION, c, KXMenuTextFromResource(nID));
}

void CMenuInserter::Popup(CKXMenu* pSubmenu, UINT nID) {
  m_menu.InsertPopup(static_cast<UINT>(++m_nAt), MF_BYPOSITION, pSubmenu, KXMenuTextFromResource(nID));
}

void CMenuInserter::Item(UINT nID) { m_menu.InsertTextItem(static_cast<UINT>(++m_nAt), MF_BYPOSITION, nID); }

void CMenuInserter::Separator() { m_menu.InsertTextItem(static_cast<UINT>(++m_nAt), MF_BYPOSITION | MF_SEPARATOR, 0); }
