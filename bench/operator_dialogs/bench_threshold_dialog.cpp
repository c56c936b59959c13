// One thumb move of the thresholding dialog on a 4096 x 4096 surface (the couplings, the colour bands
// written into the cached image's table, the view and the scale repainted) against one full render of
// the surface's image. The move must not render the image again: "renders" counts the images made
// during the moves. Run briefly with --benchmark_min_time=0.01 as a sanity check.
#include <benchmark/benchmark.h>

#include <memory>

#include "AppGui.h"
#include "DIB.h"
#include "DocumentPalettes.h"
#include "KXMatrix16.h"
#include "ThresholdDlg.h"
#include "resource.h"

namespace {

constexpr int kSide = 4096;

struct TThresholdFixture {
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CKXMatrix16> surface;
  CThresholdDlg dlg{0, nullptr, nullptr};
  TThresholdFixture() {
    QEnsureApplication();
    surface = std::make_unique<CKXMatrix16>(kSide, kSide);
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) surface->At(i, j) = (i * 7 + j * 13) % 4096;
    surface->RecomputeZRange();
    dlg.m_pSource = surface.get();
    dlg.m_dRatio[0] = 5.0, dlg.m_dRatio[1] = 995.0;
    dlg.Create(IDD_THRESHOLD, nullptr);
    dlg.ShowWindow(SW_SHOW);
    dlg.PaintThresholdColours();
  }
};

TThresholdFixture& ThresholdFixture() {
  static TThresholdFixture f;
  return f;
}

void BM_ThumbMove(benchmark::State& state) {
  TThresholdFixture& f = ThresholdFixture();
  const CDIB* before = f.dlg.m_SurfaceView.GetImage();
  int k = 0, renders = 0;
  for (auto _ : state) {
    f.dlg.m_DepthSlider.m_nCurrentThumb = 1;
    f.dlg.m_DepthSlider.SetThumbYFraction(0.1 + 0.001 * (k++ % 300));
    f.dlg.OnVerticalSliderMoved();
    if (f.dlg.m_SurfaceView.GetImage() != before) {
      ++renders;
      before = f.dlg.m_SurfaceView.GetImage();
    }
  }
  state.counters["renders"] = renders;
}
BENCHMARK(BM_ThumbMove)->Unit(benchmark::kMillisecond);

void BM_FullRender(benchmark::State& state) {
  TThresholdFixture& f = ThresholdFixture();
  for (auto _ : state) {
    std::unique_ptr<CDIB> image(f.dlg.m_SurfaceView.RenderImage());
    benchmark::DoNotOptimize(image.get());
  }
}
BENCHMARK(BM_FullRender)->Unit(benchmark::kMillisecond);

}  // namespace

