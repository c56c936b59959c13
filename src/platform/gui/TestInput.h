// Input for tests of the system's own windows: real window-system events delivered to a window's
// client, so that event filters (tooltips, trackers) see them as they would a user's.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Wnd.h"

// How long a waited-for run may show no progress at all before a test takes it for hung: well past
// the longest silence of a live run (a peer's 3 s silence watch, a counted move).
constexpr int kTestStallMs = 15000;

// A mouse move at a client point of the window.
void QTestMouseMove(CWnd* pWnd, CPoint ptClient);
// A press (bDown) or release of a mouse button (Qt's LeftButton 1, RightButton 2, MiddleButton 4) at a
// client point of the window.
void QTestMouseButton(CWnd* pWnd, CPoint ptClient, int nQtButton, bool bDown);
// True while a window takes its own input on its own (a progress window polled during a computation):
// input for any other window then waits for the loop, so keys sent to another window now reach it only
// after the poll.
bool QTestInputWaits();
// Processes pending messages until the condition holds or the time runs out; returns the condition.
bool QTestPumpUntil(const std::function<bool()>& done, int nTimeoutMs);
// Processes pending messages until the condition holds, however long a busy machine makes a run that
// keeps moving; gives up (returning the condition) only once the progress probe's value has stayed
// the same for nStallMs: what a peer received or sent, a dialog's state, anything a live run changes.
// For a run whose peer answers in real time, where a fixed total fails a slow run as a hung one.
bool QTestPumpWhileProgressing(const std::function<bool()>& done, const std::function<std::uint64_t()>& progress,
                               int nStallMs = kTestStallMs);
// A left click (press and release) at a client point of the window; the centre when ptClient is -1, -1.
void QTestClick(CWnd* pWnd, CPoint ptClient = CPoint(-1, -1));
// A key pressed and released on the window that has the focus (the window itself when none has).
void QTestKey(CWnd* pWnd, UINT nVirtualKey);
// A key pressed and released with Control held down, on the window itself.
void QTestCtrlKey(CWnd* pWnd, UINT nVirtualKey);
// The characters typed one by one on the window that has the focus, as keys with their text.
void QTestType(CWnd* pWnd, const CString& strText);
// Local files dragged over a window's client: entering at the first point, moving through the others,
// then dropped at the last one (bDrop) or leaving. Returns whether the window accepted the last step.
bool QTestDragFiles(CWnd* pWnd, const std::vector<CString>& files, const std::vector<CPoint>& path, bool bDrop);
