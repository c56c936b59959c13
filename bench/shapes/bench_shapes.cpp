// Watershed segmentation: flooding alone, and flooding with pruning by height.
#include <benchmark/benchmark.h>

#include "BenchSurfaces.h"
#include "Lpe.h"

namespace {

// Segments one shared surface from scratch in each iteration, so construction, tree building and
// the run are all timed. The two benchmarks differ only in the height criterion, which is set
// after the tree is built and before the run, and their motif counters show what it removes.
const CKXMatrix16& Surface() {
  static const auto s = MakeBenchSurface();
  return *s;
}

void BM_WatershedFlooding(benchmark::State& state) {
  const CKXMatrix16& surface = Surface();  // made outside the timed loop, as the peer's field is
  int nMotifs = 0;
  for (auto _ : state) {
    CLpe lpe(&surface, 0, 16, 1.0);
    lpe.BuildDaleTree(CProxyBarGraph(nullptr), CComputationContext());
    lpe.Run(1, 0, 0, 0, CProxyBarGraph(nullptr));
    lpe.GetMotifCount(nMotifs);
  }
  state.counters["motifs"] = nMotifs;
}
BENCHMARK(BM_WatershedFlooding)->Unit(benchmark::kMillisecond);

void BM_WatershedPruned(benchmark::State& state) {
  const CKXMatrix16& surface = Surface();
  int nMotifs = 0;
  for (auto _ : state) {
    CLpe lpe(&surface, 0, 16, 1.0);
    lpe.BuildDaleTree(CProxyBarGraph(nullptr), CComputationContext());
    // The threshold is 5 % of the height range, turned from sample units into a length by the Z
    // step. Samples stay within +/-23200, so it is at most 2320 steps.
    lpe.EnableCriterion(LPE_CRITERION_HEIGHT, 1, 0.05 * (surface.GetZMax() - surface.GetZMin()) *
                                                     lpe.GetWorkingHeights()->GetStepMm(3));
    lpe.Run(1, 0, 0, 0, CProxyBarGraph(nullptr));
    lpe.GetMotifCount(nMotifs);
  }
  state.counters["motifs"] = nMotifs;
}
BENCHMARK(BM_WatershedPruned)->Unit(benchmark::kMillisecond);

}  // namespace
