#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "../BenchContext.h"
#include "ComputationContext.h"
#include "Correlation.h"
#include "NumbersPrefs.h"
#include "ParallelFor.h"
#include "SurfaceSubtraction.h"

namespace {

constexpr int kSide = 2048;

// A wavy, rough surface on a 1 um grid, shifted by (dx, dy) points.
std::unique_ptr<CKXMatrix16> MakeSurface(int dx, int dy, int nx = kSide, int ny = kSide) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int x = i + dx, y = j + dy;
      unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
      h = h * 1664525u + 1013904223u;
      m->At(i, j) = static_cast<LONG>(5000.0 * std::sin(x * 0.01) * std::cos(y * 0.013) + static_cast<int>(h >> 22) - 512);
    }
  m->SetStepUnit(AXIS_X, u"\u00B5m");
  m->SetStepUnit(AXIS_Y, u"\u00B5m");
  m->RecomputeZRange();
  return m;
}

const CKXMatrix16& First() {
  static std::unique_ptr<CKXMatrix16> s = MakeSurface(0, 0);
  return *s;
}
const CKXMatrix16& Second() {
  static std::unique_ptr<CKXMatrix16> s = MakeSurface(17, -9);
  return *s;
}

void BM_Autocorrelation2048(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r;
    ComputeCorrelation(&First(), r, CProxyBarGraph(nullptr), CurrentComputationContext());
    benchmark::DoNotOptimize(r.get());
  }
}
BENCHMARK(BM_Autocorrelation2048)->Unit(benchmark::kMillisecond);

// Sizes that are no power of two against the power of two next to them: the transforms pad to
// the cheapest lengths of small factors (2049 to 4096 points, its longest lags summed as they stand;
// 3000 to 5120, not 5103), never to 8192.
void BM_AutocorrelationOfSize(benchmark::State& state) {
  const auto s = MakeSurface(0, 0, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // One thread: the time is the work's, wherever the benchmark is pinned.
  qpar::SetThreadCount(1);
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r;
    ComputeCorrelation(s.get(), r, CProxyBarGraph(nullptr), CurrentComputationContext());
    benchmark::DoNotOptimize(r.get());
  }
  qpar::SetThreadCount(0);
}
BENCHMARK(BM_AutocorrelationOfSize)
    ->Args({512, 512})
    ->Args({1000, 1000})
    ->Args({1024, 768})
    ->Args({2048, 2048})
    ->Args({2049, 2049})
    ->Args({3000, 3000})
    ->Unit(benchmark::kMillisecond);

void BM_Intercorrelation2048(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r = ComputeIntercorrelation(&First(), &Second(), CurrentComputationContext(), nullptr);
    benchmark::DoNotOptimize(r.get());
  }
}
BENCHMARK(BM_Intercorrelation2048)->Unit(benchmark::kMillisecond);

void BM_SurfaceShift2048(benchmark::State& state) {
  for (auto _ : state) {
    double dx = 0, dy = 0;
    FindSurfaceShift(&First(), &Second(), dx, dy, nullptr, BenchContext());
    benchmark::DoNotOptimize(dx);
  }
}
BENCHMARK(BM_SurfaceShift2048)->Unit(benchmark::kMillisecond);

}  // namespace
