// Input for tests of the system's own windows: real window-system events delivered to a window's
// client, so that event filters (tooltips, trackers) see them as they would a user's.
#pragma once

#include <functional>

#include "Wnd.h"

// A mouse move at a client point of the window.
void QTestMouseMove(CWnd* pWnd, CPoint ptClient);
// Processes pending messages until the condition holds or the time runs out; returns the condition.
bool QTestPumpUntil(const std::function<bool()>& done, int nTimeoutMs);
