/*
 * Times four computations on one synthetic 4096 x 4096 surface: plane levelling, Gaussian
 * separation into roughness and waviness, a 5 x 5 median filter and a fractal dimension by box
 * counting. The surface is made once, from a fixed seed, and shared as const, so each computation
 * reads the same heights. Result surfaces are freed inside the iteration, which puts their release
 * in the measured time.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "../BenchContext.h"
#include "ComputationContext.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "FormFit.h"
#include "FractalDimension.h"
#include "NumbersPrefs.h"
#include "SpatialFilter.h"

namespace {

constexpr int kSide = 4096;

// A tilted, wavy, rough surface; built once.
const CKXMatrix16& Surface() {
  static std::unique_ptr<CKXMatrix16> s = [] {
    auto m = std::make_unique<CKXMatrix16>(kSide, kSide);
    unsigned seed = 12345;
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        // Unsigned arithmetic wraps modulo 2 to the 32, which this generator relies on. The shift
        // below keeps the top 10 bits, 0 to 1023, and less 512 the noise runs from -512 to 511.
        seed = seed * 1664525u + 1013904223u;
        m->At(i, j) = static_cast<LONG>(30 * i - 20 * j + 5000.0 * std::sin(i * 0.01) * std::cos(j * 0.013) +
                                        static_cast<int>(seed >> 22) - 512);
      }
    m->RecomputeZRange();
    return m;
  }();
  return *s;
}

void BM_PlaneLevelling(benchmark::State& state) {
  const CKXMatrix16& s = Surface();
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r(LevelMatrix16(&s, nullptr, FALSE, FALSE, FALSE, CurrentComputationContext()));
    benchmark::DoNotOptimize(r.get());
  }
}
BENCHMARK(BM_PlaneLevelling)->Unit(benchmark::kMillisecond);

void BM_GaussianSeparation(benchmark::State& state) {
  const CKXMatrix16& s = Surface();
  for (auto _ : state) {
    // Both results come back through these pointers and belong to this loop. They start null, so
    // deleting one that was not made does nothing.
    CKXMatrix16* pR = nullptr;
    CKXMatrix16* pW = nullptr;
    ApplyStudiableFilter(&s, nullptr, &pR, TRUE, &pW, TRUE, FILTER_CODE_GAUSSIAN, FALSE, TRUE, CProxyBarGraph(nullptr),
                         0.08, 0.08, ReadFilterPrefs(), BenchContext());
    benchmark::DoNotOptimize(pR);
    delete pR;
    delete pW;
  }
}
BENCHMARK(BM_GaussianSeparation)->Unit(benchmark::kMillisecond);

void BM_Median5x5(benchmark::State& state) {
  const CKXMatrix16& s = Surface();
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r(SpatialMedianFilter(&s, 5, 5, FALSE,
                                                       FilteringContext(nullptr)));
    benchmark::DoNotOptimize(r.get());
  }
}
BENCHMARK(BM_Median5x5)->Unit(benchmark::kMillisecond);

// Sfd's box counting on the 4096 x 4096 surface, every scale down from a quarter of the side.
void BM_FractalBoxCounting(benchmark::State& state) {
  // The value is handed to DoNotOptimize because nothing else uses it, and the compiler could
  // otherwise drop work whose result is unused.
  for (auto _ : state) benchmark::DoNotOptimize(FractalDimensionValue(FRACTAL_BOX_COUNTING, &Surface(), 95));
}
BENCHMARK(BM_FractalBoxCounting)->Unit(benchmark::kMillisecond);

}  // namespace
