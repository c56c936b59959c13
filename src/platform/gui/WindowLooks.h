// What tests need to check how the layer shows windows and menus: the room a control leaves for its
// text and the size of that text in the font the control draws with, the layout of menus, and
// pictures. Rectangles are in the window's (popup's, bar's) client coordinates.
#pragma once

#include <string>
#include <vector>

#include "GuiDefs.h"

struct QTextRoom {
  std::u16string text;  // as shown: mnemonic marks removed
  RECT room{};          // where the control's kind draws its text
  SIZE need{};          // the room the text's glyphs take in the control's font (wrapped to the room's
                        // width when the control wraps): from the text's left to its last column, from
                        // the top of its first line to the lowest ink of its last
  int cxOneLine = 0;    // the text's width on one line
};

// FALSE for a window that shows no fixed text (edits, lists, custom windows) or shows none now.
BOOL QControlTextRoom(HWND hWnd, QTextRoom* pRoom);

// The windows shown inside a window, as the screen shows them: each visible window of the layer
// below it in the widget tree, with the window it sits in (its nearest ancestor of the layer; which
// need not be its parent by handle) and its rectangle in that window's client coordinates.
struct QShownWindow {
  HWND hWnd;
  HWND hIn;
  RECT rc;
};
std::vector<QShownWindow> QShownWindows(HWND hTop);

// A group box: a frame drawn around other controls, which it may overlap.
BOOL QIsGroupBox(HWND hWnd);

// The items of a popup as it lays them out (inside its one-pixel border), and the titles of a frame's
// menu bar where the bar has laid them out.
std::vector<RECT> QPopupMenuItemRects(HMENU hMenu, HWND hOwner);
std::vector<RECT> QMenuBarTitles(HWND hFrame);

// How far the glyphs of a text reach when drawn at (0, 0) in a font on a window's or popup's surface:
// the right and bottom of their ink (0 when nothing is drawn).
SIZE QTextInkExtent(const LOGFONT& lf, const std::u16string& text);

// The text items the layer draws itself (not owner-drawn), found on the picture of the popup: for each
// item, by how many pixels its label runs into its accelerator or past the item's edge (0 when it
// fits, -1 for an item of another kind). The texts' widths are those the popup draws, found by drawing
// each text alone in a wide popup.
std::vector<int> QPlainMenuItemShortfalls(HMENU hMenu, HWND hOwner);
// The width a plain menu text takes as the layer draws it, from its first to its last inked column.
int QPlainMenuTextWidth(const std::u16string& text);

// PNG files: a window as shown (with its children), a popup menu.
BOOL QSaveWindowPicture(HWND hWnd, const char* pszPath);
BOOL QSavePopupMenuPicture(HMENU hMenu, HWND hOwner, const char* pszPath);
