/*
 * Strips image commands from a frame's context menu and finds the place where the frame then
 * inserts its own entries through a CMenuInserter.
 */
#include "StudyMenuInsertion.h"

#include "KXMenu.h"
#include "resource.h"

void DeleteImageScaleCommands(CKXMenu& menu, BOOL bNormalizeAndList) {
  for (UINT id : {ID_STUDY_PALETTE, ID_STUDY_COLOR_SCALE, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS,
                  ID_STUDY_SCALE_CENTERED, ID_STUDY_FIXED_SCALE})
    DeleteMenuCommand(menu, id);
  if (!bNormalizeAndList) return;
  DeleteMenuCommand(menu, ID_STUDY_NORMALIZE);
  DeleteMenuCommand(menu, ID_STUDY_PARAMETER_LIST);
}

CMenuInserter InsertAfterBackgroundColour(CKXMenu& menu) {
  int at = menu.FindPosition(ID_STUDY_BACKGROUND_COLOR);
  // A negative position means the command is no plain item here, so the popup it owns is looked
  // for next.
  if (at < 0) at = menu.FindPopupByCommand(ID_STUDY_BACKGROUND_COLOR);
  if (at < 0) at = static_cast<int>(menu.GetMenuItemCount()) - 1;
  return CMenuInserter(menu, at);
}

void InsertMenuItems(CMenuInserter& at, std::initializer_list<UINT> ids) {
  for (UINT id : ids) {
    if (id == 0) at.Separator();
    else at.Item(id);
  }
}
