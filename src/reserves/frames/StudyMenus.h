// Small edits of study frames' context menus.
#pragma once

#include <initializer_list>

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
// The chart symbols' popup, owned by the points' symbol command, with the symbol toolbar's images
// when a main window can lend a bar to load them.
CKXMenu* NewChartSymbolMenu();
// Items appended in order, 0 for a separator.
void AppendMenuItems(CKXMenu& menu, std::initializer_list<UINT> ids);
// Colour popups appended in order, each owned by its command.
void AppendColourPopups(CKXMenu& menu, std::initializer_list<UINT> ids, BOOL bPlainColours);
// The menu of a frame that draws a graph rather than an image: no palette, colour scale, scale
// orientations, fixed scale, normalisation nor parameter list; the graph's background colour after
// the frame's; a separator at the end.
void PrepareGraphFrameMenu(CKXMenu& menu);

// Inserts items one after the other, after position nAfter (a position found in the menu).
class CMenuInserter {
 public:
  CMenuInserter(CKXMenu& menu, int nAfter) : m_menu(menu), m_nAt(nAfter) {}
  void ColourPopup(UINT nID, BOOL bPlainColours = FALSE);
  // A popup the frame built, which the menu then owns, under its command's text.
  void Popup(CKXMenu* pSubmenu, UINT nID);
  void Item(UINT nID);
  void Separator();

 private:
  CKXMenu& m_menu;
  int m_nAt;
};
