// What OpenGL tests share: a context drawing into a memory bitmap, the current framebuffer read back
// (rows from the top) and kept as a PNG under the build tree, and pixel comparisons.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "WinGL.h"

// Pixels as 0xAARRGGBB, row 0 at the top.
struct TGLPixels {
  int nWidth = 0, nHeight = 0;
  std::vector<DWORD> argb;
  DWORD At(int x, int y) const { return argb[static_cast<size_t>(y) * nWidth + x]; }
  // RGB(r, g, b) of a pixel
  COLORREF Colour(int x, int y) const;
};

// A memory DC with a 32-bit bitmap of the size, a pixel format for it and a current context: the
// drawable of a test. Fails the test (never skips it) when there is no context or the renderer is not
// Mesa's software one.
class CGLTestSurface {
 public:
  CGLTestSurface(int nWidth, int nHeight, int nPixelFormat = 1);
  ~CGLTestSurface();
  CGLTestSurface(const CGLTestSurface&) = delete;
  CGLTestSurface& operator=(const CGLTestSurface&) = delete;
  bool Ok() const { return m_hRC != nullptr; }
  HDC m_hDC = nullptr;
  HBITMAP m_hBitmap = nullptr;
  HGLRC m_hRC = nullptr;
  void* m_pBits = nullptr;  // the bitmap's pixels (bottom-up, BGRA)
  int m_nWidth, m_nHeight;

 private:
  HGDIOBJ m_hOld = nullptr;
};

// The current framebuffer (x, y from the bottom left) read back with rows flipped to top-down; saved as
// <Q_GL_PICTURES>/<name>.png when a name is given.
TGLPixels ReadPixelsToImage(int x, int y, int nWidth, int nHeight, const char* pszName = nullptr);
// A picture file (a reference picture of a test); empty when it cannot be read.
TGLPixels LoadPixelsFromFile(const char* pszPath);
// A bottom-up 32-bit bitmap's pixels, top-down.
TGLPixels PixelsOfBitmap(const void* pBits, int nWidth, int nHeight);

// Every pixel equal (RGB; alpha ignored unless asked).
::testing::AssertionResult ExpectSamePixels(const TGLPixels& a, const TGLPixels& b, bool bAlpha = false);
// Per channel within nTolerance, except for at most dMaxShare of the pixels.
::testing::AssertionResult ExpectNearPixels(const TGLPixels& a, const TGLPixels& b, int nTolerance, double dMaxShare);
