/*
 * Exercises the WGL calls and the GL state behind them: pixel formats, contexts, shared lists,
 * p-buffers, buffer swaps and error texts. The drawing tests make a drawable and a context
 * current, draw with plain GL calls and compare colours read back from the framebuffer, the bitmap
 * or the window's surface. GL calls act on whichever context is current, so the order in which
 * surfaces are built and made current decides what a test measures. Handles are released in the
 * reverse order: context first, then its DC, then the drawable.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "AppGui.h"
#include "FileSystem.h"
#include "GLTestKit.h"
#include "WinGL.h"
#include "WndDC.h"

namespace {

// Needs a current context. Leaves the clear colour set, so a later glClear in the same context
// uses it again.
void ClearTo(float r, float g, float b) {
  glClearColor(r, g, b, 1.f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TEST(WinGL, PixelFormatsOfAWindowAndABitmap) {
  HDC dc = CreateCompatibleDC(nullptr);
  PIXELFORMATDESCRIPTOR want{};
  want.nSize = sizeof(want);
  want.nVersion = 1;
  want.dwFlags = PFD_SUPPORT_OPENGL | PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER;
  want.iPixelType = PFD_TYPE_RGBA;
  const int window = ChoosePixelFormat(dc, &want);
  want.dwFlags = PFD_SUPPORT_OPENGL | PFD_DRAW_TO_BITMAP;
  const int bitmap = ChoosePixelFormat(dc, &want);
  ASSERT_GT(window, 0);
  ASSERT_GT(bitmap, 0);
  PIXELFORMATDESCRIPTOR got{};
  // The return value is the highest format index, not a plain success flag: there are two formats,
  // so index 3 below is refused with 0.
  EXPECT_EQ(DescribePixelFormat(dc, window, sizeof(got), &got), 2);
  EXPECT_TRUE(got.dwFlags & PFD_DOUBLEBUFFER);
  EXPECT_TRUE(got.dwFlags & PFD_DRAW_TO_WINDOW);
  EXPECT_EQ(got.cDepthBits, 24);
  EXPECT_EQ(DescribePixelFormat(dc, bitmap, sizeof(got), &got), 2);
  EXPECT_TRUE(got.dwFlags & PFD_DRAW_TO_BITMAP);
  EXPECT_EQ(got.cColorBits, 24);
  EXPECT_EQ(DescribePixelFormat(dc, 3, sizeof(got), &got), 0);
  // With no descriptor to fill, the call only asks for the number of formats.
  EXPECT_EQ(DescribePixelFormat(dc, 0, 0, nullptr), 2);

  EXPECT_EQ(GetPixelFormat(dc), 0);
  EXPECT_EQ(wglCreateContext(dc), nullptr);  // no format yet
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PIXEL_FORMAT));
  // A drawable's format can be set once. Repeating the same index still succeeds, a different one
  // fails and leaves the first in place.
  EXPECT_TRUE(SetPixelFormat(dc, bitmap, &got));
  EXPECT_TRUE(SetPixelFormat(dc, bitmap, &got));
  EXPECT_FALSE(SetPixelFormat(dc, window, &got));  // once per drawable
  EXPECT_EQ(GetPixelFormat(dc), bitmap);
  DeleteDC(dc);
}

TEST(WinGL, MemoryBitmapAfterFinishHoldsTheFramebuffer) {
  CGLTestSurface s(40, 30, 2);
  ASSERT_TRUE(s.Ok());
  ClearTo(0, 0, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit per pixel, so the rectangle from (0, 0) to (10, 5) covers exactly 10 by 5 pixels.
  glOrtho(0, 40, 0, 30, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3ub(255, 255, 0);
  glRecti(0, 0, 10, 5);  // bottom left
  // GL may hold drawing back until it is told to finish; the bitmap's bits are compared below, so
  // the drawing has to be complete here.
  glFinish();
  const TGLPixels read = ReadPixelsToImage(0, 0, 40, 30, "memory-dc");
  // Rows are flipped on reading: GL's bottom row 0 becomes image row 29, and image row 0 is the
  // untouched blue at the top.
  EXPECT_EQ(read.Colour(0, 29), RGB(255, 255, 0));
  EXPECT_EQ(read.Colour(0, 0), RGB(0, 0, 255));
  EXPECT_TRUE(ExpectSamePixels(read, PixelsOfBitmap(s.m_pBits, 40, 30)));
}

TEST(WinGL, CurrentPairAndSharedLists) {
  // The surface built last leaves its context current, so the list below is compiled in b.
  CGLTestSurface a(8, 8), b(8, 8);
  ASSERT_TRUE(a.Ok() && b.Ok());
  EXPECT_EQ(wglGetCurrentContext(), b.m_hRC);
  EXPECT_EQ(wglGetCurrentDC(), b.m_hDC);
  const GLuint list = glGenLists(1);
  // GL_COMPILE only records: the green clear colour takes effect when glCallList runs it, by then
  // in context a.
  glNewList(list, GL_COMPILE);
  glClearColor(0, 1, 0, 1);
  glEndList();
  ASSERT_TRUE(wglMakeCurrent(a.m_hDC, a.m_hRC));
  EXPECT_TRUE(wglShareLists(a.m_hRC, b.m_hRC));
  EXPECT_TRUE(glIsList(list));  // one share group
  glCallList(list);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(ReadPixelsToImage(0, 0, 8, 8).Colour(3, 3), RGB(0, 255, 0));
  // The front and back buffers both name the drawable's colour buffer.
  glReadBuffer(GL_FRONT);
  glDrawBuffer(GL_BACK);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(wglGetCurrentDC(), nullptr);
  // A value that is no context handle has to be refused, not dereferenced.
  EXPECT_FALSE(wglMakeCurrent(a.m_hDC, reinterpret_cast<HGLRC>(0x1)));
}

TEST(WinGL, PBufferOfATextureTargetHasPowerOfTwoSides) {
  CGLTestSurface s(8, 8);
  ASSERT_TRUE(s.Ok());
  auto choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(wglGetProcAddress("wglChoosePixelFormatARB"));
  auto create = reinterpret_cast<PFNWGLCREATEPBUFFERARBPROC>(wglGetProcAddress("wglCreatePbufferARB"));
  auto getDC = reinterpret_cast<PFNWGLGETPBUFFERDCARBPROC>(wglGetProcAddress("wglGetPbufferDCARB"));
  auto query = reinterpret_cast<PFNWGLQUERYPBUFFERARBPROC>(wglGetProcAddress("wglQueryPbufferARB"));
  auto release = reinterpret_cast<PFNWGLRELEASEPBUFFERDCARBPROC>(wglGetProcAddress("wglReleasePbufferDCARB"));
  auto destroy = reinterpret_cast<PFNWGLDESTROYPBUFFERARBPROC>(wglGetProcAddress("wglDestroyPbufferARB"));
  ASSERT_TRUE(choose && create && getDC && query && release && destroy);
  EXPECT_EQ(wglGetProcAddress("wglNoSuchCallARB"), nullptr);
  // Attributes come in name and value pairs closed by a single 0. A search that matches nothing
  // still succeeds and reports a count of 0.
  const int attribs[] = {WGL_SUPPORT_OPENGL_ARB, 1, WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_DEPTH_BITS_ARB, 1,
                         WGL_DOUBLE_BUFFER_ARB, 0, WGL_AUX_BUFFERS_ARB, 0, 0};
  int formats[256] = {};
  UINT n = 0;
  ASSERT_TRUE(choose(s.m_hDC, attribs, nullptr, 256, formats, &n));
  EXPECT_EQ(n, 0u);  // the p-buffer format is double-buffered
  const int buffered[] = {WGL_SUPPORT_OPENGL_ARB, 1, WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_DEPTH_BITS_ARB, 1, 0};
  ASSERT_TRUE(choose(s.m_hDC, buffered, nullptr, 256, formats, &n));
  ASSERT_EQ(n, 1u);
  const int pb[] = {WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB, WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_2D_ARB,
                    WGL_MIPMAP_TEXTURE_ARB, 0, WGL_PBUFFER_LARGEST_ARB, 0, 0};
  // The sides asked for are rounded up to powers of two, as the texture target needs: 300 becomes
  // 512 and 200 becomes 256.
  HPBUFFERARB h = create(s.m_hDC, formats[0], 300, 200, pb);
  ASSERT_NE(h, nullptr);
  int w = 0, hgt = 0;
  EXPECT_TRUE(query(h, WGL_PBUFFER_WIDTH_ARB, &w));
  EXPECT_TRUE(query(h, WGL_PBUFFER_HEIGHT_ARB, &hgt));
  EXPECT_EQ(w, 512);
  EXPECT_EQ(hgt, 256);
  HDC pdc = getDC(h);
  ASSERT_NE(pdc, nullptr);
  HGLRC rc = wglCreateContext(pdc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(wglMakeCurrent(pdc, rc));
  ClearTo(1, 0, 1);
  // Reading the far corner shows that the whole rounded size can be drawn on, not just 300 by 200.
  EXPECT_EQ(ReadPixelsToImage(0, 0, 512, 256).Colour(511, 255), RGB(255, 0, 255));
  // The surface's context is made current again before the p-buffer's context, DC and buffer go,
  // so nothing being destroyed is still current.
  EXPECT_TRUE(wglMakeCurrent(s.m_hDC, s.m_hRC));
  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_EQ(release(h, pdc), 1);
  EXPECT_TRUE(destroy(h));
  EXPECT_FALSE(destroy(h));
  EXPECT_EQ(create(s.m_hDC, formats[0], 0, 10, pb), nullptr);
}

TEST(WinGL, SwapShowsTheFramebufferInTheWindowSurface) {
  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), u"gl", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr));
  CDC* dc = w.GetDC();
  ASSERT_TRUE(dc);
  PIXELFORMATDESCRIPTOR want{};
  want.dwFlags = PFD_SUPPORT_OPENGL | PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER;
  ASSERT_TRUE(SetPixelFormat(dc->m_hDC, ChoosePixelFormat(dc->m_hDC, &want), &want));
  HGLRC rc = wglCreateContext(dc->m_hDC);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc->m_hDC, rc));
  GLint viewport[4] = {};
  // No glViewport call was made: the first time a context is made current, its viewport takes the
  // size of the drawable.
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 64);
  EXPECT_EQ(viewport[3], 48);
  ClearTo(1, 0, 0);
  EXPECT_TRUE(SwapBuffers(dc->m_hDC));
  const QImage* surface = QWindowSurface(w.m_hWnd);
  ASSERT_TRUE(surface);
  // The mask drops alpha; the opposite corners, (0, 0) and (63, 47), show that the swap covered
  // the whole window.
  EXPECT_EQ(surface->pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(surface->pixel(63, 47) & 0xFFFFFF, 0xFF0000u);
  // another DC of the same window has its format
  CDC* again = w.GetDC();
  EXPECT_EQ(GetPixelFormat(again->m_hDC), GetPixelFormat(dc->m_hDC));
  w.ReleaseDC(again);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  w.ReleaseDC(dc);
  w.DestroyWindow();
}

TEST(WinGL, AContextMadeAfterAnotherWasDeletedStartsAsNew) {
  {
    // Changes state of many kinds and leaves both a matrix and an attribute push unpopped; the
    // surface's destructor ends this context at the closing brace.
    CGLTestSurface used(8, 8);
    ASSERT_TRUE(used.Ok());
    glEnable(GL_BLEND);
    glClearColor(1, 0, 0, 1);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glScaled(3, 3, 3);
    glPushAttrib(GL_ENABLE_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  CGLTestSurface fresh(16, 8);
  ASSERT_TRUE(fresh.Ok());
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  GLint value = 0;
  glGetIntegerv(GL_MATRIX_MODE, &value);
  EXPECT_EQ(value, GL_MODELVIEW);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &value);
  // The push above made the depth 2, so 1 shows that the matrix stack was not carried over. The
  // other expected values are likewise GL's initial ones.
  EXPECT_EQ(value, 1);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
  EXPECT_EQ(value, 4);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // 16 is the new surface's width; 8 would be left over from the deleted one.
  EXPECT_EQ(viewport[2], 16);
  GLfloat clear[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[0], 0.f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(WinGL, ErrorTextsAndDriverFile) {
  EXPECT_EQ(CString(gluErrorUnicodeStringEXT(GL_INVALID_ENUM)), CString(u"invalid enumerant"));
  EXPECT_FALSE(QGLLibraryPath().IsEmpty());
}

}  // namespace
