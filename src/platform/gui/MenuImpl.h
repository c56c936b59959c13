// Menu bars and popups of the menu model, shown by widgets of ours. Private to platform/gui.
#pragma once

#include <QRect>

#include "GuiDefs.h"

struct QWndImpl;
class QWndMenuBar;
class QWidget;

QWndMenuBar* QCreateMenuBar(QWndImpl* pOwner);
void QDestroyMenuBar(QWndMenuBar* pBar);
void QMenuBarSetMenu(QWndMenuBar* pBar, HMENU hMenu);
int QMenuBarHeight(QWndMenuBar* pBar);
// Alt and a character on the frame: opens the title it names (mnemonic or WM_MENUCHAR).
bool QMenuBarKey(QWndMenuBar* pBar, UINT nChar);
void QMenuBarSetGeometry(QWndMenuBar* pBar, const QRect& rc);
