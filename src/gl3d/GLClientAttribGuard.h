// glPushClientAttrib for a scope (the client arrays and pixel store a shader changes); pops on
// destruction. Not counted, unlike the server attribute guard.
#pragma once

#include "WinGL.h"

class GLClientAttribGuard {
 public:
  explicit GLClientAttribGuard(GLbitfield nMask);
  ~GLClientAttribGuard() noexcept(false);
  GLClientAttribGuard(const GLClientAttribGuard&) = delete;
  GLClientAttribGuard& operator=(const GLClientAttribGuard&) = delete;
  // Pops now (once); throws a pending GL error.
  void Pop();

 private:
  bool m_bPushed = false;
};
