// The frequency edition operator on a 4096 x 4096 surface with one excluded zone (prepare and run,
// as a re-run does) beside a forward and an inverse transform of the same size alone, and the motif
// segmentation operator on a 2048 x 2048 surface beside the watershed alone on the same smoothed
// surface (dale tree, pruning by height). The difference is what the operators add.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "BinaryMatrix.h"
#include "ComputationSettings.h"
#include "ComplexMatrix.h"
#include "FilterPrefs.h"
#include "FrequenciesEditionOperator.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Lpe.h"
#include "MotifOperators.h"
#include "OperatorHost.h"
#include "SpatialFilter.h"
#include "SpectrumOperator.h"
#include "Spectrum.h"

namespace {

// The profile of a run of its own (the operators read their defaults there).
const bool g_registry = [] {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("q-bench-cleaning-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
  return true;
}();

// A textured surface: two crossed waves, a tilt and a little noise.
CKXMatrix16* Texture(int n) {
  auto* m = new CKXMatrix16(n, n);
  unsigned seed = 12345;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      m->At(i, j) = static_cast<LONG>(2000 * std::sin(i * 0.05) * std::cos(j * 0.07) + 3 * i - 2 * j +
                                      static_cast<int>(seed >> 24));
    }
  m->RecomputeZRange();
  return m;
}

// A document whose bank holds a textured surface of n x n points, and an operator on it.
template <class TOperator>
struct TFixture {
  CKXDocument doc;
  std::unique_ptr<TOperator> op;
  CKXMatrix16* surface = nullptr;

  explicit TFixture(int n) {
    surface = Texture(n);
    doc.AddToBank(nullptr, surface, FALSE);
    doc.m_nOpenMode = 1;  // a re-run: the stored settings hold
    op = std::make_unique<TOperator>(1u);
    op->BindDocument(&doc);
  }
};

// Prepares and runs the operator as a re-run does, then lets its results go.
void RunAsReRun(COperator& op) {
  op.InitOperator(FALSE);
  op.m_bReuseParameters = TRUE;
  op.RunOperator();
  benchmark::DoNotOptimize(op.m_lstResults.GetSize());
  DeleteAllObjects(op.m_lstResults);
}

struct TFrequencyFixture : TFixture<CFrequenciesEditionOperator> {
  TFrequencyFixture() : TFixture(4096) {
    op->m_bWantFiltered = op->m_bWantOpposite = TRUE;
    op->m_Zones.Add(new CLevelOperation(nullptr, LEVELOP_INVERT));
  }
};

TFrequencyFixture& FrequencyFixture() {
  static TFrequencyFixture f;
  return f;
}

void BM_FrequencyEditionOperator(benchmark::State& state) {
  TFrequencyFixture& f = FrequencyFixture();
  for (auto _ : state) RunAsReRun(*f.op);
}
BENCHMARK(BM_FrequencyEditionOperator)->Unit(benchmark::kMillisecond);

void BM_ForwardAndInverseTransformAlone(benchmark::State& state) {
  TFrequencyFixture& f = FrequencyFixture();
  for (auto _ : state) {
    std::unique_ptr<CKXComplexMatrix> spectrum;
    MatrixToPaddedComplex(-1, -1, f.surface, spectrum);
    spectrum->Transform(1);
    spectrum->Transform(0);
    benchmark::DoNotOptimize(spectrum->GetData());
  }
}
BENCHMARK(BM_ForwardAndInverseTransformAlone)->Unit(benchmark::kMillisecond);

// The spectrum operator on a 4096 x 4096 surface (resampling, Hann window, transform, amplitude
// image in decibels) beside the forward transform of the same surface alone.
struct TSpectrumFixture : TFixture<CSpectrumOperator> {
  TSpectrumFixture() : TFixture(4096) {
    op->m_bModeLog = TRUE;
    op->m_nWindowFunctionType = 1;
  }
};

TSpectrumFixture& SpectrumFixture() {
  static TSpectrumFixture f;
  return f;
}

void BM_SpectrumOperator(benchmark::State& state) {
  TSpectrumFixture& f = SpectrumFixture();
  for (auto _ : state) RunAsReRun(*f.op);
}
BENCHMARK(BM_SpectrumOperator)->Unit(benchmark::kMillisecond);

void BM_ForwardTransformAlone(benchmark::State& state) {
  TSpectrumFixture& f = SpectrumFixture();
  for (auto _ : state) {
    std::unique_ptr<CKXComplexMatrix> spectrum;
    MatrixToPaddedComplex(-1, -1, f.surface, spectrum);
    spectrum->Transform(1);
    benchmark::DoNotOptimize(spectrum->GetData());
  }
}
BENCHMARK(BM_ForwardTransformAlone)->Unit(benchmark::kMillisecond);

struct TMotifFixture : TFixture<CBinaryPatternOperator> {
  std::unique_ptr<CKXMatrix16> smoothed;  // what the operator's watershed runs on

  TMotifFixture() : TFixture(2048) {
    smoothed.reset(SpatialMeanFilter(surface, 3, 3, FilteringContext(nullptr)));
    op->m_nGrainType = MOTIF_HILLS;
    op->m_nFilterSize = 3;
    op->m_bUseHeightAsThreshold = TRUE;
    op->m_dThresholdHeight = 0.05;
  }
};

TMotifFixture& MotifFixture() {
  static TMotifFixture f;
  return f;
}

void BM_MotifSegmentationOperator(benchmark::State& state) {
  TMotifFixture& f = MotifFixture();
  for (auto _ : state) RunAsReRun(*f.op);
}
BENCHMARK(BM_MotifSegmentationOperator)->Unit(benchmark::kMillisecond);

void BM_WatershedAlone(benchmark::State& state) {
  TMotifFixture& f = MotifFixture();
  for (auto _ : state) {
    const CKXMatrix16& s = *f.smoothed;
    CLpe lpe(&s, 1, 16, 1.0);
    lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext());
    lpe.EnableCriterion(LPE_CRITERION_HEIGHT, 1, 0.05 * s.ZStepsToMm(s.GetZMax() - s.GetZMin()));
    lpe.Run(TRUE, FALSE, FALSE, FALSE);
    int n = 0;
    lpe.GetMotifCount(n);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_WatershedAlone)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// The preparation alone: resampling, windowing and both forward transforms.
void BM_FrequencyEditionPrepare(benchmark::State& state) {
  TFrequencyFixture& f = FrequencyFixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.op->InitOperator(FALSE));
}
BENCHMARK(BM_FrequencyEditionPrepare)->Unit(benchmark::kMillisecond);
}  // namespace
