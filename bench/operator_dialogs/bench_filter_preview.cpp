// The filtering dialog's preview of a 2048 x 2048 surface: the Gaussian waviness and roughness at the
// cut-off, then the images of both previews; against the filter engine alone as the operator runs it.
// Run briefly with --benchmark_min_time=0.01 as a sanity check.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "../BenchContext.h"
#include "DIB.h"
#include "FilterDialogParts.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "KXMatrix16.h"
#include "ProxyBarGraph.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"

namespace {

constexpr int kN = 2048;
constexpr double kCutoffMm = 0.25;  // 250 points of 1 µm

const CKXMatrix16& Surface() {
  static std::unique_ptr<CKXMatrix16> s = [] {
    auto m = std::make_unique<CKXMatrix16>(kN, kN);
    for (int y = 0; y < kN; ++y)
      for (int x = 0; x < kN; ++x)
        m->At(x, y) = static_cast<LONG>(3000.0 * std::sin(x / 300.0) + 500.0 * std::sin(y / 7.0) + ((x + y) % 13) * 20);
    m->RecomputeZRange();
    return m;
  }();
  return *s;
}

std::unique_ptr<CDIB> Image(const CKXMatrix16* m) {
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(m, prefs);
  double zoom[4] = {0, 1, 0, 1};
  return std::unique_ptr<CDIB>(MakeSurfaceImage(&prefs, 1, 1, zoom, 0.0, 0.0, m));
}

void BM_FilterPreview(benchmark::State& state) {
  const CKXMatrix16& s = Surface();
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> waviness, roughness;
    FilterForPreview(s, nullptr, FILTER_CODE_GAUSSIAN, TRUE, kCutoffMm, waviness, roughness);
    std::unique_ptr<CDIB> a = Image(waviness.get()), b = Image(roughness.get());
    benchmark::DoNotOptimize(a.get());
    benchmark::DoNotOptimize(b.get());
  }
}
BENCHMARK(BM_FilterPreview)->Unit(benchmark::kMillisecond);

void BM_FilteringAlone(benchmark::State& state) {
  const CKXMatrix16& s = Surface();
  for (auto _ : state) {
    CKXMatrix16 *pRoughness = nullptr, *pWaviness = nullptr;
    ApplyStudiableFilter(&s, nullptr, &pRoughness, TRUE, &pWaviness, TRUE, FILTER_CODE_GAUSSIAN, TRUE, TRUE,
                         CProxyBarGraph(), kCutoffMm, kCutoffMm, ReadFilterPrefs(), BenchContext());
    std::unique_ptr<CKXMatrix16> r(pRoughness), w(pWaviness);
    benchmark::DoNotOptimize(r.get());
  }
}
BENCHMARK(BM_FilteringAlone)->Unit(benchmark::kMillisecond);

}  // namespace
