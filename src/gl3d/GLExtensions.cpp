/*
 * Loads the WGL extension functions and uses them to build an off-screen buffer with its own DC
 * and rendering context. Load must run with a context current, and its table is then passed to
 * CGLPBuffer::Create. The buffer keeps a pointer to that table and calls through it again in
 * Destroy, so the table must outlive the buffer and stay loaded.
 */
#include "GLExtensions.h"

CGLExtensions::~CGLExtensions() { Clear(); }

void CGLExtensions::Clear() {
  wglGetExtensionsStringARB = nullptr;
  wglCreatePbufferARB = nullptr;
  wglGetPbufferDCARB = nullptr;
  wglReleasePbufferDCARB = nullptr;
  wglDestroyPbufferARB = nullptr;
  wglQueryPbufferARB = nullptr;
  wglChoosePixelFormatARB = nullptr;
  wglGetPixelFormatAttribivARB = nullptr;
}

namespace {

template <class T>
void Find(T& fn, const char* pszName) {
  fn = reinterpret_cast<T>(wglGetProcAddress(pszName));
}

}  // namespace

BOOL CGLExtensions::Load() {
  Find(wglGetExtensionsStringARB, "wglGetExtensionsStringARB");
  Find(wglCreatePbufferARB, "wglCreatePbufferARB");
  Find(wglGetPbufferDCARB, "wglGetPbufferDCARB");
  Find(wglReleasePbufferDCARB, "wglReleasePbufferDCARB");
  Find(wglDestroyPbufferARB, "wglDestroyPbufferARB");
  Find(wglQueryPbufferARB, "wglQueryPbufferARB");
  Find(wglChoosePixelFormatARB, "wglChoosePixelFormatARB");
  Find(wglGetPixelFormatAttribivARB, "wglGetPixelFormatAttribivARB");
  return wglGetExtensionsStringARB && wglCreatePbufferARB && wglGetPbufferDCARB && wglReleasePbufferDCARB &&
         wglDestroyPbufferARB && wglQueryPbufferARB && wglChoosePixelFormatARB && wglGetPixelFormatAttribivARB;
}

BOOL CGLPBuffer::Create(CGLExtensions* pExtensions, HDC hDC, int nPixelFormat, int nWidth, int nHeight) {
  // Allows repeated calls: the former buffer is released through the table it was made with,
  // before m_pExtensions is replaced.
  Destroy();
  m_pExtensions = pExtensions;
  if (!pExtensions || !pExtensions->wglCreatePbufferARB || !pExtensions->wglGetPbufferDCARB) return FALSE;
  // Name and value pairs closed by a single 0. With WGL_PBUFFER_LARGEST_ARB at 0, the driver is to
  // fail rather than grant a smaller buffer.
  const int attributes[] = {WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB, WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_2D_ARB,
                            WGL_MIPMAP_TEXTURE_ARB, 0, WGL_PBUFFER_LARGEST_ARB, 0, 0};
  m_hPBuffer = pExtensions->wglCreatePbufferARB(hDC, nPixelFormat, nWidth, nHeight, attributes);
  if (!m_hPBuffer) return FALSE;
  m_hDC = pExtensions->wglGetPbufferDCARB(m_hPBuffer);
  if (m_hDC) m_hRC = wglCreateContext(m_hDC);
  // A failure from here on keeps the handles already made; the next Create, Destroy or the
  // destructor frees them.
  if (!m_hRC || !pExtensions->wglQueryPbufferARB ||
      !pExtensions->wglQueryPbufferARB(m_hPBuffer, WGL_PBUFFER_WIDTH_ARB, &m_nWidth) ||
      !pExtensions->wglQueryPbufferARB(m_hPBuffer, WGL_PBUFFER_HEIGHT_ARB, &m_nHeight))
    return FALSE;
  // The granted size is compared, not the requested one: for 512 x 256, a buffer of 512 x 512
  // passes.
  return m_nWidth >= nWidth && m_nHeight >= nHeight;
}

void CGLPBuffer::Destroy() {
  if (!m_hPBuffer) return;
  if (m_hRC) {
    // Unbound first, so that the thread is not left with a deleted context as its current one.
    if (wglGetCurrentContext() == m_hRC) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(m_hRC);
  }
  if (m_pExtensions) {
    // The DC goes back before its buffer is destroyed, and after the context made on it is gone.
    if (m_hDC && m_pExtensions->wglReleasePbufferDCARB) m_pExtensions->wglReleasePbufferDCARB(m_hPBuffer, m_hDC);
    if (m_pExtensions->wglDestroyPbufferARB) m_pExtensions->wglDestroyPbufferARB(m_hPBuffer);
  }
  m_hPBuffer = nullptr;
  m_hDC = nullptr;
  m_hRC = nullptr;
  m_nWidth = m_nHeight = 0;
}
