// Posting a message to a window from code that has no window layer of its own (GUI-free libraries,
// worker threads). The window layer installs the handler that queues the message for the window's
// thread; a handler must be callable from any thread and return FALSE for a handle that is no longer
// a window. Without a handler the message is dropped.
//
// A shared library carries its own copy of this core, so its posts go to the host program: the
// program exports QPostMessageEntry (every executable linking the core does, see CMakeLists.txt) and
// QPostWindowMessage looks it up at run time before falling back to the local handler.
#pragma once

#include "WinTypes.h"

typedef BOOL (*QPostMessageHandler)(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// Installs the handler (null removes it); returns the previous one.
QPostMessageHandler QSetPostMessageHandler(QPostMessageHandler pfnHandler);

// Posts through the host's handler; FALSE when the message was dropped.
BOOL QPostWindowMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// The process-wide entry: the installed handler of this copy of the core.
extern "C" BOOL QPostMessageEntry(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
