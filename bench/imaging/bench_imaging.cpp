/*
 * Times the steps from heights to pixels: a surface turned into a coloured bitmap, beside a plain
 * loop doing a similar mapping, a bitmap stretched into a rectangle, and a long profile drawn as a
 * curve. Inputs are arithmetic patterns made before the timed loops, so runs repeat on the same
 * data. The two drawing benchmarks work on a bitmap selected into a memory context, and select the
 * former bitmap back before theirs is destroyed.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "CurveDraw.h"
#include "DIB.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"

namespace {

std::unique_ptr<CKXMatrix16> Surface(int n) {
  auto m = std::make_unique<CKXMatrix16>(n, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) m->At(i, j) = (i * 7 + j * 13) % 10000;
  // The range is given rather than searched for; the modulo above keeps each height within 0 to
  // 9999.
  m->SetZRange(0, 9999);
  m->m_dZStep = m->m_dZRatio = 1;
  m->m_strZLengthUnit = u"µm";
  return m;
}

// 4096 x 4096 heights to colour indices and the palette applied
void BM_MakeSurfaceImage(benchmark::State& state) {
  auto m = Surface(4096);
  CZAxisDisplayPrefs p;
  InitZAxisDisplayPrefs(m.get(), p);
  CKXPaletteArray palettes;
  CreateDefaultPalettes(palettes);
  for (auto _ : state) {
    std::unique_ptr<CDIB> d(MakeSurfaceImage(&p, 1, 1, nullptr, 0, 0, m.get()));
    ApplyPaletteToDIB(250, palettes[0], d.get());
    benchmark::DoNotOptimize(d->Bits());
  }
  // The array holds plain pointers, so the palettes are deleted here, after the last iteration
  // that reads them.
  for (INT_PTR k = 0; k < palettes.GetSize(); ++k) delete palettes[k];
}
BENCHMARK(BM_MakeSurfaceImage)->Unit(benchmark::kMillisecond);

// the reference: the same mapping as a plain loop over the samples
void BM_PlainMappingLoop(benchmark::State& state) {
  auto m = Surface(4096);
  std::vector<unsigned char> out(static_cast<size_t>(4096) * 4096);
  // Maps heights 0 to 9999 onto indices 0 to 249; height 5000 gives 124.5, cut to 124.
  const double scale = 249.0 / 9999, offset = 0;
  for (auto _ : state) {
    const LONG* s = m->GetSamples();
    for (size_t k = 0; k < out.size(); ++k) {
      double v = offset + scale * s[k];
      out[k] = static_cast<unsigned char>(v < 0 ? 0 : v > 249 ? 249 : static_cast<int>(v));
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainMappingLoop)->Unit(benchmark::kMillisecond);

// a 2048 x 2048 8-bit bitmap into 1024 x 768
void BM_DrawInRect(benchmark::State& state) {
  CDIB d;
  d.Create(2048, 2048, 8);
  for (int k = 0; k < d.Stride() * 2048; ++k) d.Bits()[k] = static_cast<BYTE>(k % 250);
  CDC screen;
  screen.CreateDC(u"DISPLAY", nullptr, nullptr, nullptr);
  CDC dc;
  dc.CreateCompatibleDC(&screen);
  CBitmap bm;
  bm.CreateCompatibleBitmap(&screen, 1024, 768);
  CBitmap* old = dc.SelectObject(&bm);
  // The stretch mode comes from the Arg values of the registration, one run for each.
  int mode = static_cast<int>(state.range(0));
  for (auto _ : state) d.DrawInRect(&dc, 0, 0, 1024, 768, 1, nullptr, FALSE, 253, SRCCOPY, mode);
  dc.SelectObject(old);
}
BENCHMARK(BM_DrawInRect)->Arg(COLORONCOLOR)->Arg(HALFTONE)->Unit(benchmark::kMillisecond);

// a profile of a million points into a 1024 x 768 plot
void BM_DrawCurve(benchmark::State& state) {
  const int n = 1000000;
  CKXMatrix16 m(n, 1);
  // Widened before multiplying: 999,999 x 7919 is about 7.9 billion, beyond 32 bits.
  for (int i = 0; i < n; ++i) m.At(i, 0) = static_cast<LONG>((static_cast<long long>(i) * 7919) % 5000);
  m.SetZRange(0, 4999);
  m.m_dZStep = m.m_dZRatio = 1;
  m.m_nWindowFirstColumn = 0;
  // The last column is inclusive, so the window covers the whole profile.
  m.m_nWindowLastColumn = n - 1;
  CZAxisDisplayPrefs p;
  InitZAxisDisplayPrefs(&m, p);
  CDC screen;
  screen.CreateDC(u"DISPLAY", nullptr, nullptr, nullptr);
  CDC dc;
  dc.CreateCompatibleDC(&screen);
  CBitmap bm;
  bm.CreateCompatibleBitmap(&screen, 1024, 768);
  CBitmap* old = dc.SelectObject(&bm);
  // The plot is 944 pixels wide, so about 1059 points fall on each pixel column.
  CRect r(50, 35, 994, 738);
  for (auto _ : state) DrawCurveWithDefaultStyle(&m, 0, &dc, &p, 0, &r, 1.0, 0.0);
  dc.SelectObject(old);
}
BENCHMARK(BM_DrawCurve)->Unit(benchmark::kMillisecond);

}  // namespace
