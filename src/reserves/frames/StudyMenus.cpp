#include "StudyMenus.h"

#include "KXFillinMenus.h"
#include "KXMenu.h"

void DeleteMenuCommand(CKXMenu& menu, UINT nID) {
  const int pos = menu.FindPosition(nID);
  if (pos >= 0) menu.DeleteItem(static_cast<UINT>(pos), MF_BYPOSITION);
}

void RemoveDoubledSeparators(CKXMenu& menu) {
  auto separator = [&](int i) { return IsMenuSeparatorAt(menu, i) != FALSE; };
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
