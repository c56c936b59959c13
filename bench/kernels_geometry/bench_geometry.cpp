/*
 * Times closings and rotations of square synthetic surfaces with Google Benchmark. The surface of
 * a given size is built on the first request, kept in a function-local static and then shared,
 * read-only, by the benchmarks of that size. They fetch it before their timed loop, so its
 * construction is not measured. Output pointers are declared inside the loop, so the release of
 * the previous result is part of the measured time.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "../BenchContext.h"
#include "Morphology.h"
#include "Rotation.h"

namespace {

// A wavy, rough surface of n x n points, 1 um apart, Z step 1 nm; built once per size.
std::unique_ptr<CKXMatrix16> MakeSurface(int n) {
  auto m = std::make_unique<CKXMatrix16>(n, n);
  m->SetStepUnit(AXIS_X, u"\u00B5m");
  m->SetStepUnit(AXIS_Y, u"\u00B5m");
  m->SetStepUnit(AXIS_Z, u"nm");
  // The fixed seed gives the same surface in every run, which keeps timings comparable.
  unsigned seed = 12345;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // The ten top bits of the seed give a roughness of -512 to 511, so heights stay within about
      // -5512 to 5511 before the cast drops the fraction.
      m->At(i, j) = static_cast<LONG>(5000.0 * std::sin(i * 0.01) * std::cos(j * 0.013) + static_cast<int>(seed >> 22) - 512);
    }
  // The points were written one by one through At, so the height range is brought up to date once,
  // after the last of them.
  m->RecomputeZRange();
  return m;
}

const CKXMatrix16& Surface2048() {
  static std::unique_ptr<CKXMatrix16> s = MakeSurface(2048);
  return *s;
}

const CKXMatrix16& Surface4096() {
  static std::unique_ptr<CKXMatrix16> s = MakeSurface(4096);
  return *s;
}

void BM_BallClosing2048Radius10(benchmark::State& state) {
  const CKXMatrix16& s = Surface2048();
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> f, r;
    int nX = 0, nY = 0;
    MorphologicalFilterStudiable(&s, nullptr, f, TRUE, r, FALSE, MORPHO_CLOSING, 1, nX, nY, 0.021);
    benchmark::DoNotOptimize(f.get());
  }
}
BENCHMARK(BM_BallClosing2048Radius10)->Unit(benchmark::kMillisecond);

void BM_FlatClosing2048Size21(benchmark::State& state) {
  const CKXMatrix16& s = Surface2048();
  for (auto _ : state) {
    auto f = FlatClosing(&s, 21, 21, FALSE);
    benchmark::DoNotOptimize(f.get());
  }
}
BENCHMARK(BM_FlatClosing2048Size21)->Unit(benchmark::kMillisecond);

void BM_Rotate4096By30(benchmark::State& state) {
  const CKXMatrix16& s = Surface4096();
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r;
    RotateMatrix16(&s, r, state.range(0) != 0, 30.0, nullptr, BenchContext());
    benchmark::DoNotOptimize(r.get());
  }
}
// Registers two runs, reported as outer:0 and outer:1; the argument becomes the flag passed to
// RotateMatrix16.
BENCHMARK(BM_Rotate4096By30)->Arg(0)->Arg(1)->ArgNames({"outer"})->Unit(benchmark::kMillisecond);

void BM_Rotate2048By30Inner(benchmark::State& state) {
  const CKXMatrix16& s = Surface2048();
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r;
    RotateMatrix16(&s, r, FALSE, 30.0, nullptr, BenchContext());
    benchmark::DoNotOptimize(r.get());
  }
}
BENCHMARK(BM_Rotate2048By30Inner)->Unit(benchmark::kMillisecond);

void BM_QuarterTurn4096(benchmark::State& state) {
  const CKXMatrix16& s = Surface4096();
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r;
    RotateMatrix16Quarter(&s, r, ROTATE_QUARTER_90, nullptr);
    benchmark::DoNotOptimize(r.get());
  }
}
BENCHMARK(BM_QuarterTurn4096)->Unit(benchmark::kMillisecond);

}  // namespace
