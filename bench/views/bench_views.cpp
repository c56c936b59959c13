// Repainting a surface view of 2048 x 2048 points: the first paint renders the cached image; at rest,
// zoomed or panned the cached image is only stretched again. Run briefly with
// --benchmark_min_time=0.01 as a sanity check.
#include <benchmark/benchmark.h>

#include <memory>

#include "AppGui.h"
#include "DocumentPalettes.h"
#include "ImagingHost.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "StandardColors.h"
#include "SurfaceView.h"
#include "WndDC.h"

namespace {

struct TFixture {
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CKXMatrix16> surface;
  CWnd host;
  CSurfaceView view;
  TFixture() {
    QEnsureApplication();
    surface = std::make_unique<CKXMatrix16>(2048, 2048);
    for (int j = 0; j < 2048; ++j)
      for (int i = 0; i < 2048; ++i) surface->At(i, j) = (i * 7 + j * 13) % 4096;
    surface->RecomputeZRange();
    host.CreateEx(0, AfxRegisterWndClass(0), u"host", WS_POPUP, 0, 0, 640, 640, nullptr, nullptr);
    view.Create(surface.get(), 0, 0, 600, 600, 1, 1, 0.0, 0.0, &host, 1000);
  }
  void Paint() {
    CClientDC dc(&view);
    view.Draw(&dc);
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

// 0 first paint (rendering), 1 at rest, 2 zoomed in, 3 zoomed and panned.
void BM_SurfaceViewRepaint2048(benchmark::State& state) {
  TFixture& f = Fixture();
  f.view.m_rcImage = f.view.m_rcView = f.view.m_rcReference;
  f.Paint();  // the cached image exists before the repaints are timed
  if (state.range(0) >= 2) f.view.ZoomAt(300, 300, 0.5);
  if (state.range(0) == 3) f.view.Pan(-120, 80);
  for (auto _ : state) {
    if (state.range(0) == 0) f.view.DiscardImage();
    f.Paint();
  }
  static const char* const kLabels[] = {"first paint", "at rest", "zoomed", "zoomed and panned"};
  state.SetLabel(kLabels[state.range(0)]);
}
BENCHMARK(BM_SurfaceViewRepaint2048)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
