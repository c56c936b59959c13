// OpenGL as the system's code sees it: the GL and GLU headers, the WGL calls, the GDI pixel formats
// and the WGL ARB p-buffer and pixel-format extensions, over Qt's OpenGL contexts and Mesa.
//
// Every context belongs to one share group (display lists and textures are shared). A device context's
// framebuffer is a framebuffer object of its bitmap's size (a window's surface image, a memory DC's
// selected bitmap): SwapBuffers copies it into a window's surface and shows it; glFinish on a memory DC
// copies it into the selected bitmap. GL_FRONT and GL_BACK name its colour attachment.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include "CString.h"
#include "WinGdi.h"
#include "WinTypes.h"

typedef struct HGLRC__* HGLRC;
typedef struct HPBUFFERARB__* HPBUFFERARB;
typedef void (*PROC)();

#ifndef ERROR_INVALID_PIXEL_FORMAT
#define ERROR_INVALID_PIXEL_FORMAT 2000L
#endif

struct PIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits, cBlueShift, cAlphaBits, cAlphaShift;
  BYTE cAccumBits, cAccumRedBits, cAccumGreenBits, cAccumBlueBits, cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
};
typedef PIXELFORMATDESCRIPTOR* LPPIXELFORMATDESCRIPTOR;

#define PFD_TYPE_RGBA 0
#define PFD_TYPE_COLORINDEX 1
#define PFD_MAIN_PLANE 0
#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_STEREO 0x00000002
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_DRAW_TO_BITMAP 0x00000008
#define PFD_SUPPORT_GDI 0x00000010
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_GENERIC_FORMAT 0x00000040
#define PFD_NEED_PALETTE 0x00000080
#define PFD_GENERIC_ACCELERATED 0x00001000

int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd);
// The number of formats; fills *ppfd when iPixelFormat is one of them (0 and ERROR_INVALID_PARAMETER when not).
int DescribePixelFormat(HDC hdc, int iPixelFormat, UINT nBytes, LPPIXELFORMATDESCRIPTOR ppfd);
// Once per window (or memory DC): a second, different format fails.
BOOL SetPixelFormat(HDC hdc, int iPixelFormat, const PIXELFORMATDESCRIPTOR* ppfd);
int GetPixelFormat(HDC hdc);

// Fails with ERROR_INVALID_PIXEL_FORMAT on a DC without a pixel format.
HGLRC wglCreateContext(HDC hdc);
BOOL wglDeleteContext(HGLRC hglrc);
BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
BOOL wglShareLists(HGLRC hglrc1, HGLRC hglrc2);
PROC wglGetProcAddress(LPCSTR lpszProc);
BOOL SwapBuffers(HDC hdc);

// gluErrorString as wide text.
const WCHAR* gluErrorUnicodeStringEXT(GLenum errCode);

// glFinish, and the current framebuffer copied into a memory DC's bitmap.
void QglFinish();
// GL_FRONT, GL_BACK (and their left/right forms) name the DC framebuffer's colour attachment.
void QglReadBuffer(GLenum mode);
void QglDrawBuffer(GLenum mode);
#define glFinish QglFinish
#define glReadBuffer QglReadBuffer
#define glDrawBuffer QglDrawBuffer

// The shared object that implements glGetString (empty when it cannot be told).
CString QGLLibraryPath();
// Test hook: a non-null function decides whether glGenTextures may give names (false: every name
// comes back 0), as a driver out of texture memory would.
using QGLTextureNameHook = bool (*)();
void QSetGLTextureNameHook(QGLTextureNameHook hook);
void QglGenTextures(GLsizei n, GLuint* textures);
#define glGenTextures QglGenTextures

// ---- WGL ARB extensions (reached through wglGetProcAddress) --------------------------------------------
#define WGL_NUMBER_PIXEL_FORMATS_ARB 0x2000
#define WGL_DRAW_TO_WINDOW_ARB 0x2001
#define WGL_DRAW_TO_BITMAP_ARB 0x2002
#define WGL_ACCELERATION_ARB 0x2003
#define WGL_SUPPORT_GDI_ARB 0x200F
#define WGL_SUPPORT_OPENGL_ARB 0x2010
#define WGL_DOUBLE_BUFFER_ARB 0x2011
#define WGL_STEREO_ARB 0x2012
#define WGL_PIXEL_TYPE_ARB 0x2013
#define WGL_COLOR_BITS_ARB 0x2014
#define WGL_ALPHA_BITS_ARB 0x201B
#define WGL_DEPTH_BITS_ARB 0x2022
#define WGL_STENCIL_BITS_ARB 0x2023
#define WGL_AUX_BUFFERS_ARB 0x2024
#define WGL_NO_ACCELERATION_ARB 0x2025
#define WGL_GENERIC_ACCELERATION_ARB 0x2026
#define WGL_FULL_ACCELERATION_ARB 0x2027
#define WGL_TYPE_RGBA_ARB 0x202B
#define WGL_DRAW_TO_PBUFFER_ARB 0x202D
#define WGL_MAX_PBUFFER_PIXELS_ARB 0x202E
#define WGL_MAX_PBUFFER_WIDTH_ARB 0x202F
#define WGL_MAX_PBUFFER_HEIGHT_ARB 0x2030
#define WGL_PBUFFER_LARGEST_ARB 0x2033
#define WGL_PBUFFER_WIDTH_ARB 0x2034
#define WGL_PBUFFER_HEIGHT_ARB 0x2035
#define WGL_PBUFFER_LOST_ARB 0x2036
#define WGL_TEXTURE_FORMAT_ARB 0x2072
#define WGL_TEXTURE_TARGET_ARB 0x2073
#define WGL_MIPMAP_TEXTURE_ARB 0x2074
#define WGL_TEXTURE_RGB_ARB 0x2075
#define WGL_TEXTURE_RGBA_ARB 0x2076
#define WGL_NO_TEXTURE_ARB 0x2077
#define WGL_TEXTURE_1D_ARB 0x2079
#define WGL_TEXTURE_2D_ARB 0x207A

typedef const char* (*PFNWGLGETEXTENSIONSSTRINGARBPROC)(HDC hdc);
typedef HPBUFFERARB (*PFNWGLCREATEPBUFFERARBPROC)(HDC hDC, int iPixelFormat, int iWidth, int iHeight,
                                                  const int* piAttribList);
typedef HDC (*PFNWGLGETPBUFFERDCARBPROC)(HPBUFFERARB hPbuffer);
typedef int (*PFNWGLRELEASEPBUFFERDCARBPROC)(HPBUFFERARB hPbuffer, HDC hDC);
typedef BOOL (*PFNWGLDESTROYPBUFFERARBPROC)(HPBUFFERARB hPbuffer);
typedef BOOL (*PFNWGLQUERYPBUFFERARBPROC)(HPBUFFERARB hPbuffer, int iAttribute, int* piValue);
typedef BOOL (*PFNWGLCHOOSEPIXELFORMATARBPROC)(HDC hdc, const int* piAttribIList, const FLOAT* pfAttribFList,
                                               UINT nMaxFormats, int* piFormats, UINT* nNumFormats);
typedef BOOL (*PFNWGLGETPIXELFORMATATTRIBIVARBPROC)(HDC hdc, int iPixelFormat, int iLayerPlane, UINT nAttributes,
                                                    const int* piAttributes, int* piValues);

// ---- fonts as display lists ---------------------------------------------------------------------------
#define WGL_FONT_LINES 0
#define WGL_FONT_POLYGONS 1

struct POINTFLOAT {
  FLOAT x;
  FLOAT y;
};
struct GLYPHMETRICSFLOAT {
  FLOAT gmfBlackBoxX;
  FLOAT gmfBlackBoxY;
  POINTFLOAT gmfptGlyphOrigin;
  FLOAT gmfCellIncX;
  FLOAT gmfCellIncY;
};
typedef GLYPHMETRICSFLOAT* LPGLYPHMETRICSFLOAT;

// One display list per character first .. first + count - 1 of the DC's font, from list listBase on:
// the glyph's outline in em units (1 = the em square), baseline at y = 0, filled (WGL_FONT_POLYGONS,
// tessellated) or as line loops, then a translation by the glyph's advance. Characters the font lacks
// get a list that only advances. extrusion must be 0. lpgmf (count entries) takes the metrics in em
// units. FALSE without a current context, a font or a list base.
BOOL wglUseFontOutlinesW(HDC hdc, DWORD first, DWORD count, DWORD listBase, FLOAT deviation, FLOAT extrusion,
                         int format, LPGLYPHMETRICSFLOAT lpgmf);
