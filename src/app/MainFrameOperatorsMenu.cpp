// The Operators popup of the main menu, rebuilt each time the menu bar opens: the operator commands
// that apply to the current studiable's family, in the catalogue's order and with its texts.
#include "Application.h"
#include "CustomMenus.h"
#include "KXDocument.h"
#include "KXMenuIcons.h"
#include "KXObject.h"
#include "MainFrame.h"
#include "Menu.h"
#include "OperatorCatalogue.h"
#include "OperatorCommands.h"
#include "SpyLog.h"
#include "TranslationServices.h"
#include "resource.h"

namespace {

void AppendCatalogueItem(CMenu& target, CMenu& catalogue, int nPosition, int nKind) {
  CString text;
  catalogue.GetMenuString(static_cast<UINT>(nPosition), text, MF_BYPOSITION);
  const UINT id = catalogue.GetMenuItemID(nPosition);
  AppendMenuCommand(target, 0, id, text, GetOperatorCommandIcon(nKind, id));
}

// Axes edition has one command for profiles and one for everything else, with the same text: only
// the one of the current studiable's kind is shown.
bool IsOtherKindsAxesEdition(UINT nID, int nKind) {
  if (nID == ID_OP_AXES_EDITION_SECOND) return nKind != STUDIABLE_PROFILE;
  if (nID == ID_OP_AXES_EDITION) return nKind == STUDIABLE_PROFILE;
  return false;
}

}  // namespace

void FillOperatorsMenu(CMenu& popup, const CKXDocument* pDocument, BOOL bDebug) {
  while (popup.GetMenuItemCount() > 0) DeleteMenuItem(popup, 0, MF_BYPOSITION);
  HMENU loaded = ::LoadMenu(nullptr, MAKEINTRESOURCE(IDR_ALL_OPERATORS));
  if (!loaded) {
    SpyLogPrintf(u"ERROR: unable to load menu resources IDR_ALL_OPERATORS");
    return;
  }
  CMenu all;
  all.Attach(loaded);
  TranslateLoadedMenu(&all, IDR_ALL_OPERATORS);
  CMenu* catalogue = all.GetSubMenu(0);
  const UINT family = pDocument ? GetStudiableFamily(pDocument->m_pCurrentStudiable) : 0;
  const int count = catalogue ? catalogue->GetMenuItemCount() : 0;
  if (family == 0) {
    // Position 0 is "No operators".
    if (count > 0) AppendCatalogueItem(popup, *catalogue, 0, 0);
  } else {
    // The items before the first separator head the list (the recall of the last operator first).
    int i = 1;
    const int kind = CurrentStudiableKind(pDocument);
    for (; i < count && catalogue->GetMenuItemID(i) != 0; ++i) AppendCatalogueItem(popup, *catalogue, i, kind);
    AppendMenuSeparator(popup);
    const COperatorCatalogue& operators = GetOperatorCatalogue();
    for (; i < count; ++i) {
      const UINT nID = catalogue->GetMenuItemID(i);
      if (nID == 0) {
        AppendMenuSeparator(popup);
      } else if (operators.Find(nID, family) && (bDebug || !IsDebugOnlyOperator(nID)) &&
                 !IsOtherKindsAxesEdition(nID, kind) &&
                 GetCustomMenu().IsCommandEnabled(nID)) {
        AppendCatalogueItem(popup, *catalogue, i, kind);
      }
    }
    AddAddonItems(pDocument, 1, popup);
    RemoveExtraSeparators(popup);
  }
  all.DestroyMenu();
}
