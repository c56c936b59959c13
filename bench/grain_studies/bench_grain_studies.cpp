// Every measure of every grain of a 4096 x 4096 binary image holding 10,000 discs (one in each
// cell of a 100 x 100 grid): the labelling and the measures, as the grain distribution computes
// them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BinaryMatrix.h"
#include "GrainMeasures.h"

namespace {

std::unique_ptr<CBinaryMatrix> Discs(int n, int cells) {
  auto m = std::make_unique<CBinaryMatrix>(n, n);
  const double c = static_cast<double>(n) / cells, radius = 0.35 * c;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double dx = std::fmod(i, c) - c / 2, dy = std::fmod(j, c) - c / 2;
      m->At(i, j) = dx * dx + dy * dy < radius * radius ? BINARY_SET : BINARY_CLEARED;
    }
  for (SHORT axis : {AXIS_X, AXIS_Y}) m->SetStep(axis, 0.001);
  m->RecomputeZRange();
  return m;
}

void BM_AllGrainMeasures4096With10000(benchmark::State& state) {
  std::unique_ptr<CBinaryMatrix> image = Discs(4096, 100);
  std::vector<CGrainMeasures> grains;
  int n = 0;
  for (auto _ : state) {
    image->Binarize();
    ComputeAllGrainMeasures(image.get(), grains, n, nullptr);
    benchmark::DoNotOptimize(grains.data());
  }
  state.counters["grains"] = n;
}
BENCHMARK(BM_AllGrainMeasures4096With10000)->Unit(benchmark::kMillisecond);

}  // namespace
