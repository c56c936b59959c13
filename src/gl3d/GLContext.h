// Rendering contexts of the 3-D view: the scoped current-context guard, the pixel-format choice, the
// largest viewport, the installed driver, and the projection of a point.
#pragma once

#include "CString.h"
#include "WinGL.h"

class CWnd;

// Makes a context current for a scope and makes the pair that was current before (also none) current
// again at its end.
class CGLContext {
 public:
  // A null context only marks failure; bThrowOnFailure throws a CGLException* when the switch fails.
  CGLContext(HDC hDC, HGLRC hRC, BOOL bThrowOnFailure = FALSE);
  ~CGLContext();
  CGLContext(const CGLContext&) = delete;
  CGLContext& operator=(const CGLContext&) = delete;
  BOOL IsValid() const { return m_bSuccess; }
  GLenum GetLastError() const { return m_nLastError; }

 private:
  HDC m_hPreviousDC = nullptr;
  HGLRC m_hPreviousRC = nullptr;
  BOOL m_bSuccess = FALSE;
  GLenum m_nLastError = 0;
};

// Chooses and sets the pixel format of the DC: a double-buffered window format, or a 24-bit bitmap
// one. bForceGeneric takes the first enumerated format that holds everything asked.
BOOL SetupPixelFormat(BOOL bForceGeneric, HDC hDC, BOOL bForBitmap);

// GL_MAX_VIEWPORT_DIMS of a temporary context on the window. FALSE when it cannot be read.
BOOL DetectMaxViewport(CWnd* pWnd, int& nMaxWidth, int& nMaxHeight);

// The installed OpenGL driver, as the start-up report names it.
struct TGLDriverInfo {
  WCHAR szFile[260];
  WCHAR szCompany[260];
  WCHAR szDescription[260];
  WCHAR szVersion[260];
};
// File: the shared object implementing glGetString; company, description and version: GL_VENDOR,
// GL_RENDERER and GL_VERSION of a probe context. Without one the fields stay "<unknown>" (FALSE).
BOOL GetOpenGLDriverInfo(TGLDriverInfo* pInfo);

// A model point through the current model-view and projection matrices and viewport (gluProject).
BOOL ProjectPoint(double* pWindow, const double* pModel);
