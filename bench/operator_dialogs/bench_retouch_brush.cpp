// A brush click of the surface retouch dialog on a 4096 x 4096 surface: the step made (the brush
// ellipse cloned), the backup copy of the working surface and the rebuild of the points under the
// brush; against the rebuild alone. Run briefly with --benchmark_min_time=0.01 as a sanity check.
#include <benchmark/benchmark.h>

#include <memory>

#include "../BenchContext.h"
#include "DefectErasing.h"
#include "EllipticSnake.h"
#include "KXMatrix16.h"
#include "RetouchOperators.h"

namespace {

constexpr int kN = 4096;

struct TFixture {
  std::unique_ptr<CKXMatrix16> surface;
  std::unique_ptr<CEllipticSnake> brush;
  TFixture() {
    surface = std::make_unique<CKXMatrix16>(kN, kN);
    for (int y = 0; y < kN; ++y)
      for (int x = 0; x < kN; ++x) surface->At(x, y) = 3 * x + 2 * y + ((x / 64 + y / 64) % 2) * 500;
    surface->RecomputeZRange();
    // The dialog's default brush, 40 x 40 points, in the middle of the preview.
    const RECT limits{0, 0, 400, 400};
    brush = std::make_unique<CEllipticSnake>(&limits, 1, 1, 1, 1, CRealPoint(0, 0));
    brush->SetDefaultPoints();
    brush->SetRadii(20.0 / kN, 20.0 / kN);
  }
  std::unique_ptr<CArchivedDefectsNMPOperation> Step() const {
    auto op = std::make_unique<CArchivedDefectsNMPOperation>();
    op->m_nKind = RETOUCH_STEP_REGION;
    op->m_pSnake.reset(brush->Clone());
    op->m_nMethod = DEFECTS_SMOOTH;
    op->PrepareForKernel();
    return op;
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_BrushClick(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    auto op = f.Step();
    std::unique_ptr<CKXMatrix16> backup(static_cast<CKXMatrix16*>(f.surface->Clone()));
    benchmark::DoNotOptimize(EraseDefects(f.surface.get(), op.get(), BenchContext()));
    benchmark::DoNotOptimize(backup.get());
  }
}
BENCHMARK(BM_BrushClick)->Unit(benchmark::kMillisecond);

void BM_EraseDefectsAlone(benchmark::State& state) {
  TFixture& f = Fixture();
  const auto op = f.Step();
  for (auto _ : state) benchmark::DoNotOptimize(EraseDefects(f.surface.get(), op.get(), BenchContext()));
}
BENCHMARK(BM_EraseDefectsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
