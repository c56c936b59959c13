// The levelling operator on a 4096 x 4096 surface with two excluded zones (prepare and run, as a
// re-run does), and the levelling kernel alone on the same surface and mask. The operator's own
// share (zone mask, copy, compaction of the Z range, naming) must stay small beside the kernel's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "ComputationContext.h"
#include "FormFit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "LevellingOperator.h"
#include "Mask.h"
#include "NumbersPrefs.h"
#include "OperatorHost.h"

namespace {

constexpr int kSide = 4096;

// The profile of a run of its own (the operator reads its defaults there).
const bool g_registry = [] {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("q-bench-operators-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
  return true;
}();

// An excluded rectangle, as a free polygon drawn corner by corner.
CLevelOperation* ExcludedZone(double x0, double y0, double x1, double y1) {
  const RECT limits{0, 0, 10000, 10000};
  auto* zone = new CSnake(&limits, 1, 0, 1, 1, CRealPoint(0.0, 0.0));
  for (const CRealPoint& p : {CRealPoint(x0, y0), CRealPoint(x1, y0), CRealPoint(x1, y1), CRealPoint(x0, y1)})
    zone->AddPoints(&p, 1);
  return new CLevelOperation(zone, LEVELOP_EXCLUDE);
}

// A document whose bank holds the tilted surface, and a levelling operator on it with two zones.
struct TFixture {
  CKXDocument doc;
  std::unique_ptr<CLevellingOperator> op;
  std::unique_ptr<CMask> mask;
  CKXMatrix16* surface = nullptr;

  TFixture() {
    auto* m = new CKXMatrix16(kSide, kSide);
    unsigned seed = 12345;
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        seed = seed * 1664525u + 1013904223u;
        m->At(i, j) = static_cast<LONG>(30 * i - 20 * j + static_cast<int>(seed >> 22) - 512);
      }
    m->RecomputeZRange();
    surface = m;
    doc.AddToBank(nullptr, m, FALSE);
    op = std::make_unique<CLevellingOperator>(1u);
    op->BindDocument(&doc);
    op->m_nMethod = LEVELLING_LEAST_SQUARES;
    op->m_aLevelOperations.Add(ExcludedZone(0.1, 0.1, 0.3, 0.4));
    op->m_aLevelOperations.Add(ExcludedZone(0.6, 0.5, 0.9, 0.8));
    op->m_bReuseParameters = TRUE;
    op->InitOperator(FALSE);
    mask = std::make_unique<CMask>(*op->GetPreviewMask());
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_LevellingOperator(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    f.op->InitOperator(FALSE);
    f.op->RunOperator();
    benchmark::DoNotOptimize(f.op->m_lstResults[0]);
    f.op->NameResults();
    DeleteAllObjects(f.op->m_lstResults);
  }
}
BENCHMARK(BM_LevellingOperator)->Unit(benchmark::kMillisecond);

// The preparation alone: the zone mask of the steps, rebuilt on every run.
void BM_LevellingOperatorPrepare(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.op->InitOperator(FALSE));
}
BENCHMARK(BM_LevellingOperatorPrepare)->Unit(benchmark::kMillisecond);

void BM_LevellingKernelAlone(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r(LevelMatrix16(f.surface, f.mask.get(), FALSE, TRUE, FALSE, CurrentComputationContext()));
    benchmark::DoNotOptimize(r.get());
  }
}
BENCHMARK(BM_LevellingKernelAlone)->Unit(benchmark::kMillisecond);

}  // namespace
