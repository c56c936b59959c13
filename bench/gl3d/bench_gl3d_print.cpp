// Printing a 3-D frame at printer resolution: a 2048 x 2048 surface over an A4 frame at 600 dpi
// (4960 x 7016 pixels) drawn tile by tile (tiles of 1024 x 768 copied to the page) against the same
// scene rendered once into one framebuffer of the whole size. Target: within 1.5 times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "AppGui.h"
#include "DC.h"
#include "GLContext.h"
#include "GLRenderContext.h"
#include "GLReserve.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "ZAxisDisplayPrefs.h"

namespace {

constexpr int kPageW = 4960, kPageH = 7016, kTileW = 1024, kTileH = 768;

// A memory DC with a 32-bit section and, when asked, an OpenGL context on it.
struct PrintBitmapDC {
  CDC dc;
  HGLRC rc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  PrintBitmapDC(int w, int h, bool withGL) {
    QEnsureApplication();
    dc.CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap = CreateDIBSection(dc.GetSafeHdc(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) old = ::SelectObject(dc.GetSafeHdc(), bitmap);
    if (!bitmap || (withGL && (!SetupPixelFormat(FALSE, dc.GetSafeHdc(), TRUE) || !(rc = wglCreateContext(dc.GetSafeHdc()))))) {
      std::fprintf(stderr, "no OpenGL context (is DISPLAY set?)\n");
      std::exit(1);
    }
  }
  ~PrintBitmapDC() {
    if (rc) {
      wglMakeCurrent(nullptr, nullptr);
      wglDeleteContext(rc);
    }
    ::SelectObject(dc.GetSafeHdc(), old);
    ::DeleteObject(bitmap);
  }
  void MakeCurrent(int w, int h) {
    wglMakeCurrent(dc.GetSafeHdc(), rc);
    glViewport(0, 0, w, h);
  }
};

std::unique_ptr<CKXMatrix16> PrintedHills(int n) {
  auto m = std::make_unique<CKXMatrix16>(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m->At(j, i) = LONG(1000 * std::sin(i * 6.0 / n) * std::cos(j * 8.0 / n)) + j / 4;
  m->m_dXStep = m->m_dYStep = m->m_dZStep = 1;
  m->m_dXRatio = m->m_dYRatio = m->m_dZRatio = 1;
  m->m_strXLengthUnit = m->m_strYLengthUnit = u"µm";
  m->m_strZLengthUnit = u"nm";
  m->RecomputeZRange();
  return m;
}

struct PrintedScene {
  std::unique_ptr<CKXMatrix16> surface = PrintedHills(2048);
  CZAxisDisplayPrefs prefs;
  CKXPalette palette;
  CGLRenderContext rc;
  PrintedScene() {
    InitZAxisDisplayPrefs(surface.get(), prefs);
    palette.AddControlPoint(0, 0, 0, 255);
    palette.AddControlPoint(255, 255, 80, 0);
    rc.m_pZAxisPrefs = &prefs;
    rc.m_dComplexity = 0.1;  // what a 2048 x 2048 surface gets in a new frame
    rc.m_nRenderingMode = 10;
    rc.m_bLighting = TRUE;
    rc.m_bShowRulers = TRUE;
    rc.SetStudiable(surface.get(), &palette, nullptr, 0);
  }
};

void BM_PrintTileByTile(benchmark::State& state) {
  PrintBitmapDC page(kPageW, kPageH, false);
  PrintBitmapDC tile(kTileW, kTileH, true);
  PrintedScene scene;
  tile.MakeCurrent(kTileW, kTileH);
  for (auto _ : state) {
    if (!DrawSceneInTiles(scene.rc, &page.dc, &tile.dc, kTileW, kTileH, 0, 0, kPageW, kPageH)) {
      state.SkipWithError("a tile was not drawn");
      return;
    }
  }
}
BENCHMARK(BM_PrintTileByTile)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PrintOneFramebuffer(benchmark::State& state) {
  PrintBitmapDC page(kPageW, kPageH, true);
  PrintedScene scene;
  page.MakeCurrent(kPageW, kPageH);
  for (auto _ : state) {
    if (!scene.rc.DrawScene(kPageW, kPageH, FALSE, 0, FALSE, FALSE, 0)) {
      state.SkipWithError("the scene was not drawn");
      return;
    }
    glFinish();
  }
}
BENCHMARK(BM_PrintOneFramebuffer)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
