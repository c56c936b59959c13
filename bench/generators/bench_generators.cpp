/*
 * Times the surface generators as they refill one matrix allocated before the loop, so allocation
 * stays out of the measurement. The formula case runs its own loop on 2048 points a side, while
 * the other cases pass a lambda with their parameters to RunGenerator, which uses 4096. The Z
 * offset is set back to 0 before each pass, so every pass starts from the same offset.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "../BenchContext.h"
#include "SurfaceGenerators.h"

namespace {

// A surface of side x side points over 10 mm x 10 mm with Z steps of 1 nm.
std::unique_ptr<CKXMatrix16> NewSurface(int side) {
  auto m = std::make_unique<CKXMatrix16>(side, side);
  m->SetStepUnit(AXIS_X, u"\u00B5m");
  m->SetStepUnit(AXIS_Y, u"\u00B5m");
  m->SetStepUnit(AXIS_Z, u"nm");
  m->SetLengthUnit(AXIS_X, u"mm");
  m->SetLengthUnit(AXIS_Y, u"mm");
  m->SetLengthUnit(AXIS_Z, u"\u00B5m");
  // Each ratio is the number of step units in a length unit: 1000 µm to the mm in X and Y, 1000 nm
  // to the µm in Z.
  m->m_dXRatio = m->m_dYRatio = m->m_dZRatio = 1000.0;
  // The 10000 µm are divided among side - 1 intervals, so 2048 points lie about 4.885 µm apart;
  // side must be greater than 1.
  m->m_dXStep = m->m_dYStep = 10000.0 / (side - 1);
  m->m_dZStep = 1.0;
  return m;
}

void BM_FormulaSurface2048(benchmark::State& state) {
  auto m = NewSurface(2048);
  for (auto _ : state) {
    m->m_dZOffset = 0;
    benchmark::DoNotOptimize(GenerateSurfaceFromFormula(m.get(), u"0.001*sin(2*pi*x/0.8)*cos(2*pi*y/1.3)+x2/1000-0.0005y", BenchContext(), 1u));
  }
  state.SetItemsProcessed(state.iterations() * 2048LL * 2048LL);
}
BENCHMARK(BM_FormulaSurface2048)->Unit(benchmark::kMillisecond);

// The callable gets a plain pointer to the matrix, which RunGenerator goes on owning and reuses
// for the next iteration.
template <class F>
void RunGenerator(benchmark::State& state, F generate) {
  auto m = NewSurface(4096);
  for (auto _ : state) {
    m->m_dZOffset = 0;
    benchmark::DoNotOptimize(generate(m.get()));
  }
  state.SetItemsProcessed(state.iterations() * 4096LL * 4096LL);
}

void BM_CircularSine4096(benchmark::State& state) {
  RunGenerator(state, [](CKXMatrix16* m) { return GenerateCircularSine(m, 0.5, 2.0, 1.0, BenchContext()); });
}
void BM_SineXPlusSineY4096(benchmark::State& state) {
  RunGenerator(state, [](CKXMatrix16* m) { return GenerateSineXPlusSineY(m, 0.5, 2.0, 0.7, 1.0, BenchContext()); });
}
void BM_BcrTestPattern4096(benchmark::State& state) {
  RunGenerator(state, [](CKXMatrix16* m) { return GenerateBcrTestPattern(m, 1.0, BenchContext()); });
}
void BM_PyramidalVolume4096(benchmark::State& state) {
  RunGenerator(state, [](CKXMatrix16* m) { return GeneratePyramidalVolume(m, 60, 40, 1.0, BenchContext()); });
}
void BM_GaussianRandom4096(benchmark::State& state) {
  RunGenerator(state, [](CKXMatrix16* m) { return GenerateGaussianRandom(m, 1.0, BenchContext(), 1u); });
}
void BM_SineX4096(benchmark::State& state) {
  RunGenerator(state, [](CKXMatrix16* m) { return GenerateSineX(m, 0.5, 2.0, 1.0, BenchContext()); });
}
BENCHMARK(BM_CircularSine4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SineXPlusSineY4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BcrTestPattern4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PyramidalVolume4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianRandom4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SineX4096)->Unit(benchmark::kMillisecond);

}  // namespace
