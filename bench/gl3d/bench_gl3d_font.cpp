// A 40-character label drawn a thousand times through the bitmap font's atlas, against the same
// textured quads sent from one prepared vertex array. Needs an X display, like the "gl" tests.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "AppGui.h"
#include "DC.h"
#include "GLContext.h"
#include "GLFont.h"
#include "GdiObject.h"

namespace {

// Times a label drawn 1000 times per iteration through the bitmap font, against the same glyph
// quads sent from client arrays. Both benchmarks use the one context, font and atlas that Context
// creates on its first call. The glFinish at the end of each iteration makes the time cover the
// drawing itself and not just the queuing of commands.
constexpr int kLabelSide = 512;
const CString kLabel(u"Sa = 12.5 \u00b5m, Sq = 15.75 \u00b5m, Sz = 100 \u00b5m");  // 40 characters

struct FontBenchContext {
  HDC dc = nullptr;
  HGLRC rc = nullptr;
  CDC fontDC;
  CFont font;
  CGLBitmapFont glFont;
  FontBenchContext() {
    QEnsureApplication();
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = kLabelSide;
    bi.bmiHeader.biHeight = kLabelSide;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    // The order matters: the bitmap is selected before the pixel format is set, and the context is
    // created after that. The chain stops at the first step that fails.
    if (!bitmap || !SelectObject(dc, bitmap) || !SetupPixelFormat(FALSE, dc, TRUE) || !(rc = wglCreateContext(dc)) ||
        !wglMakeCurrent(dc, rc)) {
      std::fprintf(stderr, "no OpenGL context (is DISPLAY set?)\n");
      std::exit(1);
    }
    fontDC.CreateCompatibleDC(nullptr);
    LOGFONT lf{};
    lf.lfHeight = 16;
    // Six characters are the five letters and the terminating zero.
    std::copy_n(u"Arial", 6, lf.lfFaceName);
    font.CreateFontIndirect(&lf);
    fontDC.SelectObject(&font);
    if (!glFont.Create(&fontDC)) {
      std::fprintf(stderr, "the font could not be made\n");
      std::exit(1);
    }
  }
};

FontBenchContext& Context() {
  static FontBenchContext context;
  // Made current on every call, not just the first, since another benchmark's context may have
  // become current in between.
  wglMakeCurrent(context.dc, context.rc);
  return context;
}

const float kWhite[4] = {1, 1, 1, 1};

void BM_LabelThroughAtlas(benchmark::State& state) {
  FontBenchContext& c = Context();
  const double point[3] = {10, 10, 0};
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(c.glFont.DrawText2D(kLabel, point, kWhite, 0, 0));
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LabelThroughAtlas)->Unit(benchmark::kMillisecond);

// The same quads and texture coordinates, prepared once, drawn from client arrays.
void BM_LabelFromVertexArray(benchmark::State& state) {
  FontBenchContext& c = Context();
  std::vector<float> vertices, uvs;
  double pen = 10;
  for (int i = 0; i < kLabel.GetLength(); ++i) {
    const auto& infos = c.glFont.m_Glyphs.at(kLabel[i]);
    float vMin = 0, uMin = 0, vMax = 0, uMax = 0;
    Find(c.glFont.m_Atlas, infos.id, vMin, uMin, vMax, uMax);
    // The corners run lower left, lower right, upper right, upper left, and the texture
    // coordinates follow the same order. A cell 8 wide at pen 10 spans x from 10 to 18.
    const float x0 = float(pen), x1 = x0 + infos.cellWidth, y0 = 10, y1 = 10.f + infos.cellHeight;
    vertices.insert(vertices.end(), {x0, y0, x1, y0, x1, y1, x0, y1});
    uvs.insert(uvs.end(), {uMin, vMin, uMax, vMin, uMax, vMax, uMin, vMax});
    // The pen moves by the text width of the character, which need not equal the width of its
    // cell.
    pen += c.glFont.GetTextWidth(CString(kLabel.GetString() + i, 1));
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kLabelSide, 0, kLabelSide, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  c.glFont.m_Atlas.m_Texture.Bind(0, GL_RGBA8, 0);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // OpenGL keeps just the addresses, so both vectors must stay alive and unresized until the last
  // draw.
  glVertexPointer(2, GL_FLOAT, 0, vertices.data());
  glTexCoordPointer(2, GL_FLOAT, 0, uvs.data());
  // Two floats make a vertex: 40 characters of 4 corners give 320 floats and n = 160.
  const GLsizei n = GLsizei(vertices.size() / 2);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) glDrawArrays(GL_QUADS, 0, n);
    glFinish();
  }
  // The context is shared, so the arrays, texturing and blending enabled here are switched off
  // again for whatever draws next.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LabelFromVertexArray)->Unit(benchmark::kMillisecond);

}  // namespace
