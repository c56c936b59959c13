// A surface of 1024 rows of 4096 points cut into a series of 1024 profiles: the cut alone, against the
// cut followed by the series preview made on it (summary, envelopes, the picture of every profile) and
// painted once, as the extraction dialog opens it. Run briefly with --benchmark_min_time=0.01 as a
// sanity check.
#include <benchmark/benchmark.h>

#include <memory>

#include "../BenchContext.h"
#include "AppGui.h"
#include "DocumentPalettes.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "SeriesKernels.h"
#include "SeriesPreview.h"
#include "WndDC.h"

namespace {

constexpr int kPoints = 4096;
constexpr int kProfiles = 1024;

struct TPreviewFixture {
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CKXMatrix16> surface;
  CWnd host;
  TPreviewFixture() {
    QEnsureApplication();
    surface = std::make_unique<CKXMatrix16>(kPoints, kProfiles);
    for (int j = 0; j < kProfiles; ++j)
      for (int i = 0; i < kPoints; ++i) surface->At(i, j) = (i * 7 + j * 13) % 4096;
    for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) surface->SetStep(axis, 0.001);
    surface->RecomputeZRange();
    host.CreateEx(0, AfxRegisterWndClass(0), u"host", WS_POPUP | WS_VISIBLE, 0, 0, 900, 300, nullptr, nullptr);
  }
  std::unique_ptr<CKXMatrix16Series> Cut() const {
    return SurfaceToSeries(surface.get(), TRUE, kProfiles, CRealPoint(0.0, 0.0), CRealPoint(1.0, 1.0), TRUE, nullptr, BenchContext());
  }
};

TPreviewFixture& Fixture() {
  static TPreviewFixture f;
  return f;
}

void BM_SurfaceCutAlone(benchmark::State& state) {
  TPreviewFixture& f = Fixture();
  for (auto _ : state) {
    auto series = f.Cut();
    benchmark::DoNotOptimize(series.get());
  }
}
BENCHMARK(BM_SurfaceCutAlone)->Unit(benchmark::kMillisecond);

void BM_SurfaceCutWithSeriesPreview(benchmark::State& state) {
  TPreviewFixture& f = Fixture();
  for (auto _ : state) {
    auto series = f.Cut();
    CSeriesPreview preview(&f.host);
    preview.Create(series.get(), 0, 0, &f.host);
    CClientDC dc(&preview);
    preview.DrawPreview(&dc);
    benchmark::DoNotOptimize(preview.m_pBackground.get());
  }
}
BENCHMARK(BM_SurfaceCutWithSeriesPreview)->Unit(benchmark::kMillisecond);

}  // namespace
