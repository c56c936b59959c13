// Small edits of study frames' context menus.
#pragma once

#include "WinTypes.h"

class CKXColorMenu;
class CKXMenu;

// Deletes the item or the popup owned by the command, wherever it is in the menu.
void DeleteMenuCommand(CKXMenu& menu, UINT nID);
// Removes a separator that follows another, and separators at either end. A popup is never taken
// for a separator (its state word holds its item count, whose bits can look like the separator flag).
void RemoveDoubledSeparators(CKXMenu& menu);
// A popup of the standard colours, 8 a column, owned by the command; null when it cannot be filled.
CKXColorMenu* NewStudyColourMenu(BOOL bPlainColours, UINT nOwner);
