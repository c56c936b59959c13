// Context menus from resources for any window: the menu translated, with the icons of the program's
// toolbars, tracked at a screen point so that its commands reach the owner by the usual routing.
#pragma once

#include "Wnd.h"

class CKXMenu;

// For each of the toolbars 101, 692, 401 and 363 (those that load), the menu takes the icons of the
// commands the toolbar shows; the Help popup's "Open the help system" takes the Help button's.
void SetMenuIconsFromToolbars(CWnd* pParent, CKXMenu* pMenu);
// Loads and translates the menu resource and tracks its first popup at the screen point.
void TrackContextMenuResource(CWnd* pOwner, int x, int y, UINT nIDResource);
