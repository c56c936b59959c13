// The OpenGL child window the 3-D frames of a page view share. Until those frames exist it shows
// nothing and asks for no idle time.
#pragma once

#include "WinTypes.h"

class CGLWnd {
 public:
  virtual ~CGLWnd() = default;
  // The idle refresh of the 3-D windows; TRUE when one was refreshed.
  virtual BOOL OnIdleRefresh() { return FALSE; }
};
