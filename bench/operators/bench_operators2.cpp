// Resampling, line correction, thresholding, zoom, filtering and form removal on a 4096 x 4096
// surface, each through its operator (prepare and run, as a re-run does) beside its kernel alone
// with the same parameters: the difference is what the operator adds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "../BenchContext.h"
#include "FilterEngine.h"
#include "FilteringOperator.h"
#include "FilterPrefs.h"
#include "FormFit.h"
#include "FormRemovalOperator.h"
#include "HeightTransforms.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "LineCorrection.h"
#include "LineCorrectionOperator.h"
#include "Resample.h"
#include "ResamplingOperator.h"
#include "ThresholdingOperator.h"
#include "Zoom.h"
#include "ZoomOperator.h"

namespace {

// Times operators and bare kernels in pairs on one seeded surface, built on first use and shared
// by both halves of a pair. The operator half takes its input from the document the operator is
// bound to and sends each pass through RunOnce, so preparing, naming and deleting the results are
// timed with the run. The kernel half passes the same matrix directly and frees its result inside
// the loop. Operators are built and given their parameters once, before timing starts.
constexpr int kSide = 4096;

// Runs during static initialisation, so the variable is set before a benchmark body starts. The
// process id in the directory name keeps simultaneous runs apart, and the final 1 replaces a value
// inherited from the environment.
const bool g_registry = [] {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("q-bench-operators2-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
  return true;
}();

// A document whose bank holds a tilted, rough surface at 1 µm steps.
struct TSurface {
  CKXDocument doc;
  CKXMatrix16* surface = nullptr;
  TSurface() {
    auto* m = new CKXMatrix16(kSide, kSide);
    for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStepUnit(axis, u"mm"), m->SetLengthUnit(axis, u"mm");
    m->SetUnitRatio(AXIS_Z, 1.0);
    // A Z count is 1e-6 mm, so the tilt of 30 counts per column climbs 30 * 4095 = 122850 counts,
    // about 0.123 mm, across the surface.
    m->SetStep(AXIS_X, 0.001), m->SetStep(AXIS_Y, 0.001), m->SetStep(AXIS_Z, 1e-6);
    unsigned seed = 12345;
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        // The unsigned product wraps by definition, which keeps the sequence repeatable. The top
        // ten bits give 0 to 1023, so the noise added below runs from -512 to 511 counts.
        seed = seed * 1664525u + 1013904223u;
        m->At(i, j) = static_cast<LONG>(30 * i - 20 * j + static_cast<int>(seed >> 22) - 512 + 200 * (j % 7));
      }
    // The samples were written one by one through At, so the range is refreshed once they are all
    // in place. The resampling and thresholding kernels take their arguments from it.
    m->RecomputeZRange();
    surface = m;
    doc.AddToBank(nullptr, m, FALSE);
    // As a re-run: the operators keep their parameters instead of reading stored defaults.
    doc.m_nOpenMode = OPEN_RECALL;
  }
};

TSurface& Surface() {
  static TSurface s;
  return s;
}

// Prepares and runs the operator, names and drops its results.
void RunOnce(COperator& op) {
  // The flag must be set before InitOperator, the step that prepares the parameters, so that the
  // values assigned by the benchmark are the ones that run.
  op.m_bReuseParameters = TRUE;
  op.InitOperator(FALSE);
  op.RunOperator();
  // The size test keeps an empty result list from being indexed.
  benchmark::DoNotOptimize(op.m_lstResults.GetSize() ? op.m_lstResults[0] : nullptr);
  op.NameResults();
  // Without this, each pass would add its results to those of the passes before it, and memory
  // would grow with the iteration count.
  DeleteAllObjects(op.m_lstResults);
}

template <class TOperator>
std::unique_ptr<TOperator> Bound() {
  auto op = std::make_unique<TOperator>(1u);
  op->BindDocument(&Surface().doc);
  return op;
}

void BM_ResamplingOperator(benchmark::State& state) {
  auto op = Bound<CResamplingOperator>();
  // With both flags off, the explicit 2048 x 2048 is the size asked for, the same as in the kernel
  // benchmark: half the source on each side.
  op->m_bKeepOriginalSize = FALSE, op->m_bMaintainRatio = FALSE, op->m_nXSize = op->m_nYSize = 2048;
  for (auto _ : state) RunOnce(*op);
}
BENCHMARK(BM_ResamplingOperator)->Unit(benchmark::kMillisecond);

void BM_ResamplingKernelAlone(benchmark::State& state) {
  const CKXMatrix16* s = Surface().surface;
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r;
    // The fifth argument is the source's own height range in Z counts, a little over 206000 for
    // this surface.
    ResampleMatrix16(s, r, 2048, 2048, static_cast<int>(s->GetZMax() - s->GetZMin()), TRUE, TRUE, TRUE, nullptr, BenchContext());
    benchmark::DoNotOptimize(r.get());
  }
}
BENCHMARK(BM_ResamplingKernelAlone)->Unit(benchmark::kMillisecond);

void BM_LineCorrectionOperator(benchmark::State& state) {
  // No parameter is assigned, so the run uses what the operator holds after construction and
  // preparation.
  auto op = Bound<CLineCorrectionOperator>();
  for (auto _ : state) RunOnce(*op);
}
BENCHMARK(BM_LineCorrectionOperator)->Unit(benchmark::kMillisecond);

void BM_LineCorrectionKernelAlone(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r;
    CorrectLineDefects(Surface().surface, r, LINE_CORRECTION_LS_LINE, LINE_CORRECTION_ROWS, nullptr, FALSE, nullptr, BenchContext());
    benchmark::DoNotOptimize(r.get());
  }
}
BENCHMARK(BM_LineCorrectionKernelAlone)->Unit(benchmark::kMillisecond);

void BM_ThresholdingOperator(benchmark::State& state) {
  auto op = Bound<CThresholdingOperator>();
  op->m_bTpThresholdSelected = FALSE;
  // Both thresholds are depths in mm below the highest point, which is why the high one is the
  // smaller number. The kernel benchmark turns the same depths into fractions of the range.
  op->m_dHighThreshold = 0.01, op->m_dLowThreshold = 0.1;
  for (auto _ : state) RunOnce(*op);
}
BENCHMARK(BM_ThresholdingOperator)->Unit(benchmark::kMillisecond);

void BM_ThresholdingKernelAlone(benchmark::State& state) {
  const CKXMatrix16* s = Surface().surface;
  // Read once, outside the loop, so the kernel's time leaves it out. The tilt guarantees a range
  // above zero for the divisions below.
  const double R = MatrixGetZRangeMm(*s);
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r;
    // With R near 0.207 mm, a depth of 0.01 becomes 1 - 0.048 = 0.952 and a depth of 0.1 becomes 1
    // - 0.48 = 0.52.
    ThresholdHeights(s, r, FALSE, TRUE, 1.0 - 0.01 / R, 1.0 - 0.1 / R, nullptr, BenchContext());
    benchmark::DoNotOptimize(r.get());
  }
}
BENCHMARK(BM_ThresholdingKernelAlone)->Unit(benchmark::kMillisecond);

void BM_ZoomOperator(benchmark::State& state) {
  auto op = Bound<CZoomOperator>();
  // The corners are fractions of the surface, so the window covers the middle half of each side, a
  // quarter of the area.
  op->m_RealPoint[0] = CRealPoint(0.25, 0.25), op->m_RealPoint[1] = CRealPoint(0.75, 0.75);
  for (auto _ : state) RunOnce(*op);
}
BENCHMARK(BM_ZoomOperator)->Unit(benchmark::kMillisecond);

void BM_ZoomKernelAlone(benchmark::State& state) {
  // The order is x then y of the first corner, then x and y of the opposite one, matching the
  // operator's two points.
  const double window[4] = {0.25, 0.25, 0.75, 0.75};
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r = ZoomMatrix16(window, Surface().surface, TRUE, BenchContext());
    benchmark::DoNotOptimize(r.get());
  }
}
BENCHMARK(BM_ZoomKernelAlone)->Unit(benchmark::kMillisecond);

void BM_FilteringOperator(benchmark::State& state) {
  auto op = Bound<CFilteringOperator>();
  op->m_bWantWaviness = op->m_bWantRoughness = TRUE;
  // At 1 µm steps a cutoff of 0.08 mm spans 80 samples.
  op->m_nFilterType = FILTER_CODE_GAUSSIAN, op->m_dCutoff = 0.08;
  for (auto _ : state) RunOnce(*op);
}
BENCHMARK(BM_FilteringOperator)->Unit(benchmark::kMillisecond);

void BM_FilteringKernelAlone(benchmark::State& state) {
  for (auto _ : state) {
    // The kernel hands back two matrices through these pointers and the loop owns them. Both are
    // deleted in each pass, and a pointer left null would be harmless to delete.
    CKXMatrix16 *w = nullptr, *r = nullptr;
    ApplyStudiableFilter(Surface().surface, nullptr, &r, TRUE, &w, TRUE, FILTER_CODE_GAUSSIAN, TRUE, TRUE,
                         CProxyBarGraph(), 0.08, 0.08, ReadFilterPrefs(), BenchContext());
    delete w, delete r;
  }
}
BENCHMARK(BM_FilteringKernelAlone)->Unit(benchmark::kMillisecond);

void BM_FormRemovalOperator(benchmark::State& state) {
  auto op = Bound<CFormRemovalOperator>();
  op->m_bWantFormRemoved = op->m_bWantFormAlone = TRUE;
  // Degree 2 is also the first argument of the kernel call in the next benchmark.
  op->m_nFormToRemove = FORM_POLYNOMIAL, op->m_nPolynomDegree = 2;
  for (auto _ : state) RunOnce(*op);
}
BENCHMARK(BM_FormRemovalOperator)->Unit(benchmark::kMillisecond);

void BM_FormRemovalKernelAlone(benchmark::State& state) {
  for (auto _ : state) {
    CKXMatrix16* form = nullptr;
    FitAndRemoveForm(2, Surface().surface, &form, nullptr, nullptr, nullptr);
    delete form;
  }
}
BENCHMARK(BM_FormRemovalKernelAlone)->Unit(benchmark::kMillisecond);

}  // namespace
