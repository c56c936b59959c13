// The robust Gaussian regression filter on a 2048 x 2048 surface (cut-off 0.08 mm on 1 um steps,
// default passes), with cut ends and without (extension by half a cut-off).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "../BenchContext.h"
#include "RobustRegressionFilter.h"
#include "FilterPrefs.h"

namespace {

// Times the robust regression filter on a noisy synthetic waveform, once with cut ends and once
// without. The surface is built before the timed loop from a fixed seed, so both cases filter the
// same heights. The output pointers start empty in each iteration and are released at its end,
// inside the measured time.
std::unique_ptr<CKXMatrix16> MakeSurface(int n) {
  auto p = std::make_unique<CKXMatrix16>(n, n);
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0, 40);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      p->At(x, y) = static_cast<LONG>(1000 * std::sin(x * 0.01) * std::cos(y * 0.013) + noise(rng));
  p->SetStepUnit(AXIS_X, u"\u00B5m");
  p->SetStepUnit(AXIS_Y, u"\u00B5m");
  // Heights were written one by one through At, so the range is computed once they are all in
  // place.
  p->RecomputeZRange();
  return p;
}

void BM_RobustFilterSurface(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const BOOL bCutEnds = state.range(1) != 0;
  auto src = MakeSurface(n);
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r, w;
    const BOOL bOk = RobustRegressionFilterStudiable(src.get(), nullptr, r, TRUE, w, TRUE, bCutEnds, TRUE,
                                                     CProxyBarGraph(nullptr), FALSE, 0.08, 0.08, ReadFilterPrefs(), BenchContext());
    if (!bOk) state.SkipWithError("filter failed");
    benchmark::DoNotOptimize(w.get());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
}

}  // namespace

// Iterations(1) fixes each case at a single pass, so the reported time is one sample and not an
// average.
BENCHMARK(BM_RobustFilterSurface)
    ->ArgNames({"n", "cut_ends"})
    ->Args({2048, 1})
    ->Args({2048, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
