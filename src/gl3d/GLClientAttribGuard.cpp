/*
 * Pairs one push of the client attributes with at most one pop, and checks for GL errors except
 * while an exception is already unwinding.
 */
#include "GLClientAttribGuard.h"

#include <exception>

#include "GLException.h"

GLClientAttribGuard::GLClientAttribGuard(GLbitfield nMask) {
  glPushClientAttrib(nMask);
  CheckGLError();
  m_bPushed = true;
}

void GLClientAttribGuard::Pop() {
  if (!m_bPushed) return;
  m_bPushed = false;
  glPopClientAttrib();
  CheckGLError();
}

GLClientAttribGuard::~GLClientAttribGuard() noexcept(false) {
  if (std::uncaught_exceptions()) {
    if (m_bPushed) glPopClientAttrib();
    return;
  }
  Pop();
}
