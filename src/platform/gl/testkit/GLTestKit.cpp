/*
 * Gives tests an OpenGL context that draws into a 32-bit memory bitmap, and turns the result into
 * pixel images that can be compared. CGLTestSurface makes its context current on construction, so
 * ReadPixelsToImage must run while a surface is alive and current. Pixels read from OpenGL, from
 * bitmap memory or from a picture file all end up as 0xAARRGGBB values with the top row first,
 * which lets the two compare functions match them index by index.
 */
#include "GLTestKit.h"

#include <QDir>
#include <QImage>
#include <cstdlib>
#include <cstring>
#include <string>

// COLORREF keeps red in the low byte, so the channels swap ends: 0xFF112233 gives 0x00332211, and
// alpha is dropped.
COLORREF TGLPixels::Colour(int x, int y) const {
  const DWORD v = At(x, y);
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

CGLTestSurface::CGLTestSurface(int nWidth, int nHeight, int nPixelFormat) : m_nWidth(nWidth), m_nHeight(nHeight) {
  m_hDC = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = nWidth;
  // A positive height makes the bitmap bottom-up: its first row in memory is the lowest one, which
  // PixelsOfBitmap relies on.
  bi.bmiHeader.biHeight = nHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  m_hBitmap = CreateDIBSection(m_hDC, &bi, DIB_RGB_COLORS, &m_pBits, nullptr, 0);
  if (!m_hDC || !m_hBitmap) {
    ADD_FAILURE() << "no memory bitmap for OpenGL";
    return;
  }
  // The bitmap has to be selected before the pixel format and context are set up, because it
  // determines the framebuffer's size.
  m_hOld = SelectObject(m_hDC, m_hBitmap);
  if (!SetPixelFormat(m_hDC, nPixelFormat, nullptr)) {
    ADD_FAILURE() << "no pixel format " << nPixelFormat;
    return;
  }
  m_hRC = wglCreateContext(m_hDC);
  if (!m_hRC || !wglMakeCurrent(m_hDC, m_hRC)) {
    ADD_FAILURE() << "no OpenGL context (DISPLAY=" << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")
                  << ")";
    // Cleared after deletion so that the destructor does not delete the context a second time.
    if (m_hRC) wglDeleteContext(m_hRC);
    m_hRC = nullptr;
    return;
  }
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // Another renderer fails the test, but the surface stays usable.
  if (!renderer || !std::strstr(renderer, "llvmpipe"))
    ADD_FAILURE() << "the renderer is not llvmpipe: " << (renderer ? renderer : "(none)");
}

CGLTestSurface::~CGLTestSurface() {
  if (m_hRC) {
    if (wglGetCurrentContext() == m_hRC) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(m_hRC);
  }
  if (m_hDC) {
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    if (m_hOld) SelectObject(m_hDC, m_hOld);
    DeleteDC(m_hDC);
  }
  if (m_hBitmap) DeleteObject(m_hBitmap);
}

namespace {

// Writes a PNG only when Q_GL_PICTURES names a directory and the caller gave a name; otherwise it
// does nothing.
void Save(const TGLPixels& p, const char* pszName) {
  const char* dir = std::getenv("Q_GL_PICTURES");
  if (!pszName || !dir || !*dir || p.nWidth <= 0 || p.nHeight <= 0) return;
  QImage image(p.nWidth, p.nHeight, QImage::Format_ARGB32);
  for (int y = 0; y < p.nHeight; ++y) std::memcpy(image.scanLine(y), &p.argb[size_t(y) * p.nWidth], size_t(p.nWidth) * 4);
  QDir().mkpath(QString::fromLocal8Bit(dir));
  image.save(QString::fromLocal8Bit(dir) + "/" + QString::fromLocal8Bit(pszName) + ".png");
}

}  // namespace

TGLPixels ReadPixelsToImage(int x, int y, int nWidth, int nHeight, const char* pszName) {
  TGLPixels p;
  if (nWidth <= 0 || nHeight <= 0) return p;
  p.nWidth = nWidth;
  p.nHeight = nHeight;
  std::vector<BYTE> rgba(size_t(nWidth) * nHeight * 4);
  // The caller's pack settings are saved here and restored after the read; the values set in
  // between make the rows tightly packed, as the indexing below expects.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(x, y, nWidth, nHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPopClientAttrib();
  p.argb.resize(size_t(nWidth) * nHeight);
  for (int r = 0; r < nHeight; ++r)
    for (int c = 0; c < nWidth; ++c) {
      const BYTE* s = &rgba[(size_t(r) * nWidth + c) * 4];
      // OpenGL returns the bottom row first, so rows are flipped: with a height of 4, row 0 lands
      // in row 3.
      p.argb[size_t(nHeight - 1 - r) * nWidth + c] = DWORD(s[3]) << 24 | DWORD(s[0]) << 16 | DWORD(s[1]) << 8 | s[2];
    }
  Save(p, pszName);
  return p;
}

// A null path or an unreadable file yields the default image rather than a test failure.
TGLPixels LoadPixelsFromFile(const char* pszPath) {
  TGLPixels p;
  QImage image;
  if (!pszPath || !image.load(QString::fromLocal8Bit(pszPath))) return p;
  image = image.convertToFormat(QImage::Format_ARGB32);
  p.nWidth = image.width();
  p.nHeight = image.height();
  p.argb.resize(size_t(p.nWidth) * p.nHeight);
  for (int y = 0; y < p.nHeight; ++y) std::memcpy(&p.argb[size_t(y) * p.nWidth], image.constScanLine(y), size_t(p.nWidth) * 4);
  return p;
}

TGLPixels PixelsOfBitmap(const void* pBits, int nWidth, int nHeight) {
  TGLPixels p;
  p.nWidth = nWidth;
  p.nHeight = nHeight;
  p.argb.resize(size_t(nWidth) * nHeight);
  const auto* bits = static_cast<const BYTE*>(pBits);
  for (int r = 0; r < nHeight; ++r)
    for (int c = 0; c < nWidth; ++c) {
      const BYTE* s = bits + (size_t(r) * nWidth + c) * 4;
      // Bytes lie in memory as blue, green, red, alpha: 33 22 11 FF becomes 0xFF112233.
      p.argb[size_t(nHeight - 1 - r) * nWidth + c] = DWORD(s[3]) << 24 | DWORD(s[2]) << 16 | DWORD(s[1]) << 8 | s[0];
    }
  return p;
}

::testing::AssertionResult ExpectSamePixels(const TGLPixels& a, const TGLPixels& b, bool bAlpha) {
  if (a.nWidth != b.nWidth || a.nHeight != b.nHeight)
    return ::testing::AssertionFailure() << "sizes " << a.nWidth << "x" << a.nHeight << " and " << b.nWidth << "x"
                                         << b.nHeight;
  // Without bAlpha the top byte is masked out, so only colour has to match.
  const DWORD mask = bAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
  for (int y = 0; y < a.nHeight; ++y)
    for (int x = 0; x < a.nWidth; ++x)
      if ((a.At(x, y) & mask) != (b.At(x, y) & mask))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << std::hex << a.At(x, y)
                                             << " and " << b.At(x, y);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ExpectNearPixels(const TGLPixels& a, const TGLPixels& b, int nTolerance, double dMaxShare) {
  if (a.nWidth != b.nWidth || a.nHeight != b.nHeight)
    return ::testing::AssertionFailure() << "sizes differ";
  size_t beyond = 0;
  for (size_t i = 0; i < a.argb.size(); ++i)
    for (int shift : {0, 8, 16}) {
      // Alpha is not compared here; the difference is taken as int so that it can be negative.
      const int d = int((a.argb[i] >> shift) & 0xFF) - int((b.argb[i] >> shift) & 0xFF);
      if (d > nTolerance || -d > nTolerance) {
        ++beyond;
        // Leaves the channel loop so that a pixel counts once, however many channels differ.
        break;
      }
    }
  const double share = a.argb.empty() ? 0 : double(beyond) / a.argb.size();
  // A share equal to the limit passes: 1 of 100 pixels with dMaxShare 0.01 is accepted, 2 are not.
  if (share > dMaxShare)
    return ::testing::AssertionFailure() << share * 100 << "% of the pixels differ by more than " << nTolerance;
  return ::testing::AssertionSuccess();
}
