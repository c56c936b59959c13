// The pseudo-3-D drawings of a 1024 x 1024 surface into 800 x 600, at steps 1 and 4, against the
// reference of filling the same bitmap row by row. Run briefly with --benchmark_min_time=0.01 as a
// sanity check.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "ContinuousAxonometric.h"
#include "DIB.h"
#include "KXMatrix16.h"
#include "WiredAxonometric.h"

namespace {

const CKXMatrix16& Surface() {
  static const std::unique_ptr<CKXMatrix16> s = [] {
    auto m = std::make_unique<CKXMatrix16>(1024, 1024);
    // Waves of up to 2000 either way plus a fine pattern of 0 to 49. At i = 10, j = 0 this is
    // 259.3 + 70 % 50 = 279.3, stored as 279.
    for (int j = 0; j < 1024; ++j)
      for (int i = 0; i < 1024; ++i)
        m->At(i, j) = static_cast<LONG>(2000 * std::sin(i * 0.013) * std::cos(j * 0.021) + (i * 7 + j * 3) % 50);
    m->RecomputeZRange();
    m->m_dZStep = 1;
    m->m_dZRatio = 1;
    return m;
  }();
  return *s;
}

void BM_FillByRows(benchmark::State& state) {
  // Allocated once outside the loop, so the reference times the filling alone, whereas the
  // drawings below get a new bitmap from each Render().
  std::unique_ptr<CDIB> d(NewDIB(800, 600, 8));
  for (auto _ : state) {
    // The value wraps every 256 rows: row 300 is filled with 44.
    for (int y = 0; y < 600; ++y) std::memset(d->GetPixelAddress(0, y), y & 0xFF, 800);
    benchmark::DoNotOptimize(d->Bits());
  }
  state.SetLabel("reference");
}
BENCHMARK(BM_FillByRows)->Unit(benchmark::kMillisecond);

void BM_Continuous(benchmark::State& state) {
  const CKXMatrix16& m = Surface();
  for (auto _ : state) {
    CContinuousAxonometric a;
    // The step comes first and the width last here, while InitWired() below takes width, height
    // and then step.
    a.InitContinuous(static_cast<int>(state.range(0)), 600, &m, 30, 35, 800);
    a.m_nRenderingMode = 0;
    std::unique_ptr<CDIB> d(a.Render(nullptr, nullptr, 6, 8, 1, 4));
    benchmark::DoNotOptimize(d.get());
  }
  state.SetLabel(state.range(0) == 1 ? "step 1" : "step 4");
}
// Each Arg is one run, read back through state.range(0). The label calls any step but 1 "step 4",
// so another Arg needs a label of its own.
BENCHMARK(BM_Continuous)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_Wired(benchmark::State& state) {
  const CKXMatrix16& m = Surface();
  for (auto _ : state) {
    CWiredAxonometric a;
    a.InitWired(&m, 30, 35, 800, 600, static_cast<int>(state.range(0)));
    std::unique_ptr<CDIB> d(a.Render(nullptr, nullptr, 6, 6, 6));
    benchmark::DoNotOptimize(d.get());
  }
  state.SetLabel(state.range(0) == 1 ? "step 1" : "step 4");
}
BENCHMARK(BM_Wired)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
