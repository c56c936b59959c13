// The spatial filtering operator's 5 x 5 median of a 1024 x 1024 surface, prepared and run as a
// re-run does, beside the median kernel alone on the same surface. The operator's own share (the
// progress level, the result list) must stay small beside the kernel's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "ComputationSettings.h"
#include "FilterPrefs.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "SpatialFilter.h"
#include "SpatialFilteringOperator.h"

namespace {

constexpr int kSide = 1024;

// The profile of a run of its own (the operator reads its defaults there).
const bool g_registry = [] {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("q-bench-window-filters-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
  return true;
}();

// A document whose bank holds a noisy tilted surface, and the operator on it.
struct TFixture {
  CKXDocument doc;
  std::unique_ptr<CSpatialFilteringOperator> op;
  CKXMatrix16* surface = nullptr;

  TFixture() {
    auto* m = new CKXMatrix16(kSide, kSide);
    unsigned seed = 2024;
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        seed = seed * 1664525u + 1013904223u;
        m->At(i, j) = static_cast<LONG>(7 * i - 3 * j + static_cast<int>(seed >> 20) - 2048);
      }
    m->RecomputeZRange();
    surface = m;
    doc.AddToBank(nullptr, m, FALSE);
    op = std::make_unique<CSpatialFilteringOperator>(1u);
    op->BindDocument(&doc);
    op->m_nFilterType = SPATIAL_MEDIAN;
    op->m_FilterXSize = op->m_FilterYSize = 5;
    op->m_bWantFiltered = TRUE;
    op->m_bWantOpposite = FALSE;
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_MedianThroughTheOperator(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    f.op->m_bReuseParameters = TRUE;
    if (!f.op->RunOperator()) state.SkipWithError("the run failed");
    DeleteAllObjects(f.op->m_lstResults);
  }
}
BENCHMARK(BM_MedianThroughTheOperator)->Unit(benchmark::kMillisecond);

void BM_MedianKernelAlone(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> filtered(SpatialMedianFilter(f.surface, 5, 5, FALSE,
                                                              FilteringContext(nullptr)));
    benchmark::DoNotOptimize(filtered.get());
  }
}
BENCHMARK(BM_MedianKernelAlone)->Unit(benchmark::kMillisecond);

}  // namespace
