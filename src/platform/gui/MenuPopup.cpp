// Showing menus: the menu bar of a frame and popups. The popup of owner-drawn items with column
// breaks is the layer's own; until it is bound to the drawing layer, popups are tracked without
// being shown and menu bars keep no widget.
#include "Menu.h"
#include "MenuImpl.h"
#include "MenuModel.h"
#include "WndImpl.h"

HMENU g_hQMeasuringMenu = nullptr;

QWndMenuBar* QCreateMenuBar(QWndImpl*) { return nullptr; }
void QDestroyMenuBar(QWndMenuBar*) {}
void QMenuBarSetMenu(QWndMenuBar*, HMENU) {}
int QMenuBarHeight(QWndMenuBar*) { return 0; }
void QMenuBarSetGeometry(QWndMenuBar*, const QRect&) {}

BOOL TrackPopupMenu(HMENU hMenu, UINT, int, int, int, HWND hWnd, LPCRECT) {
  if (!IsMenu(hMenu) || !IsWindow(hWnd)) return FALSE;
  ::SendMessage(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
  return FALSE;
}

BOOL EndMenu() { return TRUE; }
