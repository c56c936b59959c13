// What the interface framework asks of the application and the page view, installed by them: the
// user-mode permissions, the screen mode, and page turning of the page view. Until installed, every
// command is allowed, the program is in document mode and there is no page view.
#pragma once

#include "WinTypes.h"

class CKXScrollView;

struct CKXUiServices {
  // CApplication::IsCommandAllowed: whether the user mode allows the command id.
  BOOL (*pfnIsCommandAllowed)(UINT nID) = nullptr;
  // The application's screen-mode flag (0: document mode) and its user mode.
  int (*pfnGetScreenMode)() = nullptr;
  int (*pfnGetUserMode)() = nullptr;
  // For a page view with a document: the current page (1-based), the page count and the page
  // height in pixels; FALSE for any other view.
  BOOL (*pfnGetPageInfo)(CKXScrollView* pView, int* pCurrent, int* pCount, int* pHeight) = nullptr;
  // The page view's smooth scroll to a device position.
  void (*pfnSmoothScrollTo)(CKXScrollView* pView, int x, int y) = nullptr;
};

CKXUiServices& KXUiServices();
BOOL KXIsCommandAllowed(UINT nID);
