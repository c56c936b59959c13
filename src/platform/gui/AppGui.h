// The message loop of the application and modal loops (platform/gui internals other classes use).
#pragma once

#include "Wnd.h"

class CWinApp;

// Runs the application's loop with idle time until WM_QUIT; returns the quit code.
int QRunAppLoop(CWinApp* pApp);
// Runs a modal loop until *pbContinue turns false; WM_ENTERIDLE (nWhy, hWnd) goes to the owner
// each time the queue empties, unless bNoIdleMsg.
void QRunModalLoop(HWND hWnd, HWND hOwner, UINT nWhy, const bool* pbContinue, bool bNoIdleMsg);
// The same for a dialog box over pTop (may be null): pTop is disabled meanwhile and enabled again
// afterwards if it was enabled and still exists.
void QRunModalLoopOver(HWND hWnd, CWnd* pTop, const bool* pbContinue);
// Ends the application's idle period, as a message would: the idle updates run again (for a change
// the program hears of outside the toolkit's events, the clipboard's owner changing).
void QWakeIdle();
// PreTranslateMessage from the target window to its top-level window, then the application.
BOOL QPreTranslate(MSG* pMsg);
// Creates the QApplication when there is none (Fusion style, the layer's colours, 96 dpi,
// LC_NUMERIC back to "C").
void QEnsureApplication();
// The program's start: the application object's InitInstance, then its Run (the message loop).
int AfxWinMain(int argc, char** argv);
