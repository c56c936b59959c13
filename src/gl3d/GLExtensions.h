// The WGL ARB extensions loaded at run time, and the p-buffer made with them.
#pragma once

#include "WinGL.h"

class CGLExtensions {
 public:
  CGLExtensions() = default;
  virtual ~CGLExtensions();
  // Looks the eight entry points up with the current context; a missing one stays null. TRUE when
  // every one was found.
  BOOL Load();
  void Clear();

  PFNWGLGETEXTENSIONSSTRINGARBPROC wglGetExtensionsStringARB = nullptr;
  PFNWGLCREATEPBUFFERARBPROC wglCreatePbufferARB = nullptr;
  PFNWGLGETPBUFFERDCARBPROC wglGetPbufferDCARB = nullptr;
  PFNWGLRELEASEPBUFFERDCARBPROC wglReleasePbufferDCARB = nullptr;
  PFNWGLDESTROYPBUFFERARBPROC wglDestroyPbufferARB = nullptr;
  PFNWGLQUERYPBUFFERARBPROC wglQueryPbufferARB = nullptr;
  PFNWGLCHOOSEPIXELFORMATARBPROC wglChoosePixelFormatARB = nullptr;
  PFNWGLGETPIXELFORMATATTRIBIVARBPROC wglGetPixelFormatAttribivARB = nullptr;
};

class CGLPBuffer {
 public:
  CGLPBuffer() = default;
  ~CGLPBuffer() { Destroy(); }
  CGLPBuffer(const CGLPBuffer&) = delete;
  CGLPBuffer& operator=(const CGLPBuffer&) = delete;
  // A p-buffer bindable as an RGBA 2-D texture, with a context of its own; TRUE only when the driver
  // granted at least the size asked.
  BOOL Create(CGLExtensions* pExtensions, HDC hDC, int nPixelFormat, int nWidth, int nHeight);
  void Destroy();

  CGLExtensions* m_pExtensions = nullptr;
  HPBUFFERARB m_hPBuffer = nullptr;
  HDC m_hDC = nullptr;
  HGLRC m_hRC = nullptr;
  int m_nWidth = 0, m_nHeight = 0;
};
