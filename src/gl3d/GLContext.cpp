/*
 * Makes a render context current for a scope, gives a DC its pixel format, and asks the driver for
 * its viewport limit and its names. Both queries work on a temporary context and keep one order:
 * pixel format, context, make current, query, put the previous context back, delete. ProjectPoint
 * instead reads the state of whatever context is current.
 */
#include "GLContext.h"

#include <algorithm>

#include "DC.h"
#include "FileSystem.h"
#include "GLException.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "Win32Errors.h"
#include "Wnd.h"
#include "WndDC.h"

namespace {

// The last error belongs to the calling thread and later API calls can replace it, so this must be
// called straight after the call that failed.
CString SystemText() { return FormatSystemErrorMessage(::GetLastError()); }

void LogFormat(const PIXELFORMATDESCRIPTOR& pfd, const WCHAR* pszPrefixFormat, int nFormat) {
  CString strPrefix;
  strPrefix.Format(pszPrefixFormat, nFormat);
  LogPixelFormat(pfd, strPrefix);
}

// The destination needs room for 260 characters: a 300-character string keeps its first 259, and
// the terminator goes to index 259.
void CopyField(WCHAR* pDest, const CString& str) {
  const int n = std::min(str.GetLength(), 259);
  std::copy(str.GetString(), str.GetString() + n, pDest);
  pDest[n] = 0;
}

CString GLText(GLenum name) {
  // glGetString gives null on an error, which becomes an empty text here. The cast through
  // unsigned char keeps a byte such as 0xE9 at 0x00E9 where a signed char would extend it to
  // 0xFFE9.
  const auto* s = reinterpret_cast<const char*>(glGetString(name));
  CString text;
  for (const char* p = s ? s : ""; *p; ++p) text += WCHAR(static_cast<unsigned char>(*p));
  return text;
}

}  // namespace

// ---- CGLContext ------------------------------------------------------------------------------------------
CGLContext::CGLContext(HDC hDC, HGLRC hRC, BOOL bThrowOnFailure) {
  if (!hRC) return;
  m_hPreviousDC = wglGetCurrentDC();
  GLenum e = 0;
  if (m_hPreviousDC && (e = glGetError()) != GL_NO_ERROR)
    SpyLogPrintf(u"WARNING: CGLContext::CGLContext(), wglGetCurrentDC() returned GL error code %d\n", int(e));
  m_hPreviousRC = wglGetCurrentContext();
  if (m_hPreviousRC && (e = glGetError()) != GL_NO_ERROR)
    SpyLogPrintf(u"WARNING: CGLContext::CGLContext(), wglGetCurrentContext() returned GL error code %d\n", int(e));
  // Already current on this DC: nothing to switch. (On another DC it would not draw where asked.)
  if (m_hPreviousRC == hRC && m_hPreviousDC == hDC) {
    // Success without a switch is harmless on destruction: the destructor finds the previous pair
    // still current and returns.
    m_bSuccess = TRUE;
    return;
  }
  if (wglMakeCurrent(hDC, hRC) && (m_nLastError = glGetError()) == GL_NO_ERROR) {
    m_bSuccess = TRUE;
    return;
  }
  SpyLogWrite(u"ERROR: Impossible de sélectionner le contexte de rendu OpenGL\n");
  if (bThrowOnFailure) ThrowGLException(m_nLastError);
}

CGLContext::~CGLContext() {
  if (!m_bSuccess) return;
  if (wglGetCurrentContext() == m_hPreviousRC && wglGetCurrentDC() == m_hPreviousDC) return;
  // If nothing was current before, both handles are null and the call simply releases the context.
  if (!wglMakeCurrent(m_hPreviousDC, m_hPreviousRC)) {
    SpyLogWrite(u"WARNING: CGLContext::~CGLContext(), unable to restore the GL context\n");
    const GLenum e = glGetError();
    SpyLogPrintf(u"WARNING: CGLContext::~CGLContext(), glErrorCode = %d, %s\n", int(e), gluErrorUnicodeStringEXT(e));
  }
}

// ---- pixel formats ---------------------------------------------------------------------------------------
BOOL SetupPixelFormat(BOOL bForceGeneric, HDC hDC, BOOL bForBitmap) {
  PIXELFORMATDESCRIPTOR want{};
  want.nSize = sizeof(want);
  want.nVersion = 1;
  want.iPixelType = PFD_TYPE_RGBA;
  want.iLayerType = PFD_MAIN_PLANE;
  want.cDepthBits = 32;
  want.dwFlags = PFD_SUPPORT_OPENGL | (bForceGeneric ? PFD_GENERIC_FORMAT : PFD_GENERIC_ACCELERATED);
  if (bForBitmap) {
    want.dwFlags |= PFD_DRAW_TO_BITMAP;
    want.cColorBits = 24;
  } else {
    want.dwFlags |= PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER;
    // Bits per pixel over all planes: 1 plane of 32 bits asks for 32.
    want.cColorBits = BYTE(GetDeviceCaps(hDC, PLANES) * GetDeviceCaps(hDC, BITSPIXEL));
  }
  const BOOL bDebug = IsDebugOutputEnabled();
  PIXELFORMATDESCRIPTOR pfd{};
  int nFormat = 0;
  // ChoosePixelFormat returns the nearest match, which may lack a wanted flag, so a forced generic
  // format is searched by hand. Formats count from 1, and DescribePixelFormat returns 0 past the
  // last one. Without a match nFormat stays 0 and the function fails below.
  if (bForceGeneric) {
    for (int i = 1; DescribePixelFormat(hDC, i, sizeof(pfd), &pfd) != 0; ++i) {
      if ((pfd.dwFlags & want.dwFlags) == want.dwFlags && (pfd.iLayerType & want.iLayerType) == want.iLayerType &&
          (pfd.iPixelType & want.iPixelType) == want.iPixelType && pfd.cDepthBits >= 32 &&
          pfd.cColorBits >= want.cColorBits) {
        nFormat = i;
        break;
      }
    }
  } else {
    nFormat = ChoosePixelFormat(hDC, &want);
    if (nFormat == 0) {
      // When the system offers no match, a bitmap takes format 1, while a window takes the first
      // double-buffered format and falls back to 1 only if there is none.
      if (bForBitmap) {
        nFormat = 1;
      } else {
        for (int i = 1; DescribePixelFormat(hDC, i, sizeof(pfd), &pfd) != 0; ++i) {
          if (bDebug) LogFormat(pfd, u"INFOS: SetupPixelFormat(%d),", i);
          if (pfd.dwFlags & PFD_DOUBLEBUFFER) {
            nFormat = i;
            break;
          }
        }
        if (nFormat == 0) nFormat = 1;
      }
    }
  }
  // This also refills pfd with what the chosen format really offers; SetPixelFormat and the log
  // below use that, not the wish list.
  if (nFormat == 0 || DescribePixelFormat(hDC, nFormat, sizeof(pfd), &pfd) == 0) {
    SpyLogPrintf(u"ERROR: unable to obtain Pixel Format informations: %s\n", SystemText().GetString());
    return FALSE;
  }
  // A window's pixel format can be set only once, so a refusal does not matter when the DC already
  // has the chosen format.
  if (!SetPixelFormat(hDC, nFormat, &pfd) && GetPixelFormat(hDC) != nFormat)
    SpyLogPrintf(u"ERROR: unable to Set Pixel Format : %s\n", SystemText().GetString());
  if (bDebug) LogFormat(pfd, u"INFOS: pixel format %d selected,", nFormat);
  return TRUE;
}

// ---- the largest viewport --------------------------------------------------------------------------------
BOOL DetectMaxViewport(CWnd* pWnd, int& nMaxWidth, int& nMaxHeight) {
  if (!pWnd || !pWnd->m_hWnd) return FALSE;
  CWindowDC dc(pWnd);
  const int nOldFormat = GetPixelFormat(dc.m_hDC);
  try {
    if (!SetupPixelFormat(FALSE, dc.m_hDC, FALSE)) ThrowLastWin32Error(u"DetectMaxViewport()");
    // the pair that was current, restored with its own DC (a null DC cannot take a context)
    const HDC hPreviousDC = wglGetCurrentDC();
    const HGLRC hPreviousRC = wglGetCurrentContext();
    const HGLRC hTemporary = wglCreateContext(dc.m_hDC);
    if (!hTemporary) ThrowLastWin32Error(u"DetectMaxViewport(), unable to create a new Gl Render Context");
    GLenum nError = GL_NO_ERROR;
    BOOL bRead = FALSE;
    if (!wglMakeCurrent(dc.m_hDC, hTemporary)) {
      SpyLogPrintf(u"ERROR: DetectMaxViewport(), unable to switch Render Context (\"%s\")", SystemText().GetString());
    } else {
      GLint dims[2] = {0, 0};
      glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
      // Read before the contexts are switched back, because the error flag belongs to the context
      // that ran the query.
      nError = glGetError();
      nMaxWidth = dims[0];
      nMaxHeight = dims[1];
      bRead = TRUE;
    }
    // With no previous context both arguments are null, which releases the temporary one. Either
    // way it is no longer current when it is deleted below.
    if (!wglMakeCurrent(hPreviousRC ? hPreviousDC : nullptr, hPreviousRC))
      SpyLogPrintf(u"ERROR: DetectMaxViewport(), unable to switch back to original Render Context (\"%s\")",
                   SystemText().GetString());
    if (!wglDeleteContext(hTemporary))
      SpyLogPrintf(u"ERROR: DetectMaxViewport(), unable to destroy temporary Render Context (\"%s\")",
                   SystemText().GetString());
    // The sizes may have been written even when this is FALSE, so callers must go by the result.
    return bRead && nError == GL_NO_ERROR;
  } catch (const CWin32ErrorException&) {
  } catch (const CUserException&) {
  }
  if (nOldFormat) SetPixelFormat(dc.m_hDC, nOldFormat, nullptr);
  return FALSE;
}

// ---- the driver ------------------------------------------------------------------------------------------
BOOL GetOpenGLDriverInfo(TGLDriverInfo* pInfo) {
  if (!pInfo) return FALSE;
  // The placeholders go in first, so a return at any later step still leaves readable text in the
  // four fields.
  for (WCHAR* field : {pInfo->szFile, pInfo->szCompany, pInfo->szDescription, pInfo->szVersion})
    CopyField(field, u"<unknown>");
  // a probe context on a one-pixel bitmap
  CDC dc;
  CBitmap bitmap;
  if (!dc.CreateCompatibleDC(nullptr) || !bitmap.CreateBitmap(1, 1, 1, 32, nullptr)) return FALSE;
  CBitmap* pOld = dc.SelectObject(&bitmap);
  BOOL bDone = FALSE;
  if (SetupPixelFormat(FALSE, dc.m_hDC, TRUE)) {
    if (const HGLRC hRC = wglCreateContext(dc.m_hDC)) {
      {
        // The inner block ends this object's life before wglDeleteContext, so the previous context
        // is restored while the probe context still exists.
        CGLContext context(dc.m_hDC, hRC);
        if (context.IsValid()) {
          const CString strVendor = GLText(GL_VENDOR), strRenderer = GLText(GL_RENDERER),
                        strVersion = GLText(GL_VERSION);
          // The one error check covers all three glGetString calls; an empty renderer name also
          // counts as failure and leaves the placeholders.
          if (glGetError() == GL_NO_ERROR && !strRenderer.IsEmpty()) {
            const CString strFile = QGLLibraryPath();
            if (!strFile.IsEmpty()) CopyField(pInfo->szFile, strFile);
            CopyField(pInfo->szCompany, strVendor);
            CopyField(pInfo->szDescription, strRenderer);
            CopyField(pInfo->szVersion, strVersion);
            bDone = TRUE;
          }
        }
      }
      wglDeleteContext(hRC);
    }
  }
  // The bitmap is destroyed before the DC, being declared after it, and GDI does not delete a
  // bitmap that is still selected.
  dc.SelectObject(pOld);
  return bDone;
}

BOOL ProjectPoint(double* pWindow, const double* pModel) {
  if (!pWindow || !pModel) return FALSE;
  // The caller must have the view's context current with its matrices and viewport set. With
  // identity matrices and a viewport of 0, 0, 200, 100, the model origin gives window x = 100, y =
  // 50 and depth 0.5; y counts upwards from the bottom, as OpenGL does.
  GLdouble modelView[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  return gluProject(pModel[0], pModel[1], pModel[2], modelView, projection, viewport, &pWindow[0], &pWindow[1],
                    &pWindow[2]) == GL_TRUE;
}
