// The motifs analysis frame initialising on a 4096 x 4096 surface (smoothing, watershed, criteria,
// outlines, results) against the watershed alone (dale tree and run) on its working matrix; the peak
// count frame initialising on it; the island count of 127 altitude slices on such a surface against 127 plain copies of its level map
// (the count should stay within five times the copies).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ComputationSettings.h"
#include "../shapes/BenchSurfaces.h"
#include "FilterPrefs.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Lpe.h"
#include "LpeReserve.h"
#include "MessageBoxes.h"
#include "PcdReserve.h"
#include "PeakCount.h"
#include "SpatialFilter.h"
#include "SurfaceStudyClasses.h"

namespace {

constexpr int kSide = 4096;

struct Fixture {
  CKXDocument doc;
  CKXMatrix16* surface = nullptr;
  Fixture() {
    const auto settings = std::filesystem::temp_directory_path() / ("q-bench-watershed-" + std::to_string(getpid()));
    std::filesystem::create_directories(settings);
    setenv("QUORLANDS_REGISTRY", settings.c_str(), 1);
    SetMessageBoxHook([](const CString&, UINT, UINT) { return static_cast<int>(IDOK); });
    RegisterSurfaceStudyClasses();
    // The watershed benchmarks' surface, at twice their side.
    surface = MakeBenchSurface(kSide).release();
    surface->SetMatrixAxesAndLengths(u"mm", u"mm", u"µm", 4.095, 4.095, FALSE, 0.001);
    surface->RecomputeZRange();
    doc.AddToBank(nullptr, surface, FALSE);
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_LpeFrameInitReserve(benchmark::State& state) {
  CLpeReserve frame;
  frame.m_pDocument = &Shared().doc;
  frame.m_nReserveId = Shared().doc.m_nNextReserveId++;
  frame.m_nBankPosition = 0;
  frame.SetRect(CRect(0, 0, 800, 600));
  for (auto _ : state) benchmark::DoNotOptimize(frame.InitReserve());
}
BENCHMARK(BM_LpeFrameInitReserve)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the frame asks of the watershed with its default settings: the dale tree, then one run
// under the height criterion.
void BM_LpeAlone(benchmark::State& state) {
  std::unique_ptr<CKXMatrix16> work(SpatialMeanFilter(Shared().surface, 3, 3,
                                                      FilteringContext(nullptr)));
  const double range = (static_cast<double>(work->GetZMax()) - work->GetZMin()) * work->GetStepMm(3);
  for (auto _ : state) {
    CLpe lpe(work.get(), 1, 16, 1.0);
    lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext());
    lpe.EnableCriterion(LPE_CRITERION_HEIGHT, 1, 0.05 * range);
    benchmark::DoNotOptimize(lpe.Run(1, 0, 0, 0));
  }
}
BENCHMARK(BM_LpeAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peak count frame on the same surface, counting islands with its default 25 slices.
void BM_PcdFrameInitReserve(benchmark::State& state) {
  CPcdReserve frame;
  frame.m_pDocument = &Shared().doc;
  frame.m_nReserveId = Shared().doc.m_nNextReserveId++;
  frame.m_nBankPosition = 0;
  frame.SetRect(CRect(0, 0, 800, 600));
  for (auto _ : state) benchmark::DoNotOptimize(frame.InitReserve());
}
BENCHMARK(BM_PcdFrameInitReserve)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kSlices = 127;

void BM_IslandsPerSlice(benchmark::State& state) {
  CMask map(kSide, kSide);
  std::vector<int> counts;
  std::vector<LONG> areas;
  int jmax = 0;
  for (auto _ : state) {
    MakeSliceLevelMap(*Shared().surface, kSlices, map);
    benchmark::DoNotOptimize(CountIslandsPerSlice(map, kSlices, counts, areas, jmax));
  }
}
BENCHMARK(BM_IslandsPerSlice)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LevelMapCopies(benchmark::State& state) {
  CMask map(kSide, kSide);
  MakeSliceLevelMap(*Shared().surface, kSlices, map);
  CMask copy(map);
  for (auto _ : state)
    for (int k = 0; k < kSlices; ++k) {
      std::memcpy(copy.GetCells(), map.GetCells(), map.GetCellCount());
      benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LevelMapCopies)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
