// Dragging docked bars by their gripper (the window procedure of every bar passes its mouse
// messages here first).
#pragma once

#include "ControlBar.h"

// Whether a docked bar may be dragged from this client point: its gripper (the left border strip,
// and with CBRS_GRIPPER the grip beside it) on a toolbar or dialog bar that docks somewhere.
BOOL QIsOnBarGripper(const CControlBar* pBar, CPoint ptClient);
// Handles the mouse messages of a bar drag; TRUE when the message was taken.
BOOL QTrackBarDrag(CControlBar* pBar, UINT message, WPARAM wParam, LPARAM lParam);
// The drag rectangle on screen while a bar is being dragged, and the side the bar would dock on
// (0: it would float); FALSE when no drag rectangle is shown.
BOOL QGetBarDragRect(CRect* pRect, UINT* pnSide);
