// Input for tests of the system's own windows: real window-system events delivered to a window's
// client, so that event filters (tooltips, trackers) see them as they would a user's.
#pragma once

#include <functional>

#include "Wnd.h"

// A mouse move at a client point of the window.
void QTestMouseMove(CWnd* pWnd, CPoint ptClient);
// Processes pending messages until the condition holds or the time runs out; returns the condition.
bool QTestPumpUntil(const std::function<bool()>& done, int nTimeoutMs);
// A left click (press and release) at a client point of the window; the centre when ptClient is -1, -1.
void QTestClick(CWnd* pWnd, CPoint ptClient = CPoint(-1, -1));
// A key pressed and released on the window that has the focus (the window itself when none has).
void QTestKey(CWnd* pWnd, UINT nVirtualKey);
// The characters typed one by one on the window that has the focus, as keys with their text.
void QTestType(CWnd* pWnd, const CString& strText);
