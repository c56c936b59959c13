// Device contexts of windows: each window keeps a surface image of its client area. CPaintDC paints
// the update region during WM_PAINT; CClientDC draws into the surface at once (trackers, XOR rubber
// bands and focus rectangles erase exactly) and shows it.
#pragma once

#include "DC.h"
#include "Wnd.h"

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWndPaint = nullptr;
};

class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* pWnd);
  ~CClientDC() override;

 protected:
  HWND m_hWndDC = nullptr;
};

// The whole window; the layer's windows draw their frame themselves, so it is the client area.
class CWindowDC : public CClientDC {
 public:
  explicit CWindowDC(CWnd* pWnd) : CClientDC(pWnd) {}
};

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
// A context on the window's surface (ReleaseDC shows what was drawn and frees it).
CDC* QGetWindowDC(CWnd* pWnd);
void QReleaseWindowDC(CWnd* pWnd, CDC* pDC);
// The window's picture as the screen would show it, with its children, drawn at (0, 0) of the context
// one pixel to a unit, whether the window is shown or hidden.
// PW_CLIENTONLY: the client area only. FALSE for a dead window or no context.
#define PW_CLIENTONLY 0x00000001
BOOL PrintWindow(HWND hWnd, HDC hdcBlt, UINT nFlags);
// The surface image of a window (null for a control or a dead window); tests and screenshots read it.
const QImage* QWindowSurface(HWND hWnd);
