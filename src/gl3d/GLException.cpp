/*
 * Turns GL error codes into exceptions and keeps the attribute and matrix stacks balanced across
 * them. CheckGLError reads the pending error and throws it through ThrowGLException; the guards
 * call it after their pushes and pops, but not while another exception is unwinding.
 */
#include "GLException.h"

#include <algorithm>
#include <exception>
#include <memory>

IMPLEMENT_DYNAMIC(CGLException, CException)

BOOL CGLException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  if (!lpszError || nMaxError == 0) return FALSE;
  std::fill(lpszError, lpszError + nMaxError, WCHAR(0));
  // One place is kept for the terminating zero: a buffer of 8 takes 7 characters of a longer text.
  const UINT n = std::min<UINT>(nMaxError - 1, static_cast<UINT>(m_strText.GetLength()));
  std::copy(m_strText.GetString(), m_strText.GetString() + n, lpszError);
  return TRUE;
}

namespace {

CGLException& TheException() {
  // One object serves every throw, so a later error overwrites the code and text a catcher still
  // points to.
  static const auto e = std::make_unique<CGLException>();
  return *e;
}

int g_nAttribDepth = 0;
int g_nAttribMaxDepth = 0;

}  // namespace

void ThrowGLException(GLenum nCode) {
  CGLException& e = TheException();
  e.m_nCode = nCode;
  e.m_strText = gluErrorUnicodeStringEXT(nCode);
  throw &e;
}

GLenum CheckGLError() {
  const GLenum e = glGetError();
  if (e != GL_NO_ERROR) ThrowGLException(e);
  return 0;
}

GLAttribGuard::GLAttribGuard(GLbitfield nMask) {
  glPushAttrib(nMask);
  CheckGLError();
  // Set only after the check: if the push fails, the constructor throws and neither the flag nor
  // the depth has changed.
  m_bPushed = true;
  g_nAttribMaxDepth = std::max(g_nAttribMaxDepth, ++g_nAttribDepth);
}

void GLAttribGuard::Pop() {
  if (!m_bPushed) return;
  // Cleared before the check, so an error thrown there does not make the destructor pop a second
  // time.
  m_bPushed = false;
  --g_nAttribDepth;
  glPopAttrib();
  CheckGLError();
}

GLAttribGuard::~GLAttribGuard() noexcept(false) {
  // while another exception unwinds, a second one would end the program
  if (std::uncaught_exceptions()) {
    if (m_bPushed) {
      --g_nAttribDepth;
      glPopAttrib();
    }
    return;
  }
  Pop();
}

int GLAttribGuard::GetDepth() { return g_nAttribDepth; }
int GLAttribGuard::GetMaxDepth() { return g_nAttribMaxDepth; }

GLMatrixModeGuard::GLMatrixModeGuard(GLenum nMode) : m_nMode(nMode) {
  glGetIntegerv(GL_MATRIX_MODE, &m_nPreviousMode);
  glMatrixMode(nMode);
  glPushMatrix();
  CheckGLError();
}

GLMatrixModeGuard::~GLMatrixModeGuard() noexcept(false) {
  // The code in the scope may have changed the mode, and glPopMatrix acts on the current one.
  glMatrixMode(m_nMode);
  glPopMatrix();
  glMatrixMode(static_cast<GLenum>(m_nPreviousMode));
  if (!std::uncaught_exceptions()) CheckGLError();
}
