// GL errors as exceptions, and the counted guards around GL state. Every GL call of the 3-D view is
// checked; an error is thrown as a pointer to one program-wide CGLException, which catchers never delete.
#pragma once

#include "Exceptions.h"
#include "WinGL.h"

class CGLException : public CException {
  DECLARE_DYNAMIC(CGLException)
 public:
  CGLException() = default;
  CGLException(GLenum nCode, const CString& strText) : m_nCode(nCode), m_strText(strText) {}
  // Zero-fills the buffer and copies at most nMaxError - 1 characters; FALSE without a buffer.
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;

  GLenum m_nCode = 0;
  CString m_strText;
};

// Fills the program-wide exception with the code and its GLU text and throws a pointer to it.
[[noreturn]] void ThrowGLException(GLenum nCode);
// Throws the pending GL error, if any; 0 otherwise.
GLenum CheckGLError();

// glPushAttrib with a program-wide count of the depth (and the deepest reached); pops on destruction.
class GLAttribGuard {
 public:
  explicit GLAttribGuard(GLbitfield nMask);
  ~GLAttribGuard() noexcept(false);
  GLAttribGuard(const GLAttribGuard&) = delete;
  GLAttribGuard& operator=(const GLAttribGuard&) = delete;
  // Pops now (once); throws a pending GL error.
  void Pop();
  static int GetDepth();
  static int GetMaxDepth();

 private:
  bool m_bPushed = false;
};

// Selects a matrix mode and pushes its matrix; the end pops it and selects the mode that was current.
class GLMatrixModeGuard {
 public:
  explicit GLMatrixModeGuard(GLenum nMode);
  ~GLMatrixModeGuard() noexcept(false);
  GLMatrixModeGuard(const GLMatrixModeGuard&) = delete;
  GLMatrixModeGuard& operator=(const GLMatrixModeGuard&) = delete;

 private:
  GLint m_nPreviousMode = GL_MODELVIEW;
  GLenum m_nMode;
};
