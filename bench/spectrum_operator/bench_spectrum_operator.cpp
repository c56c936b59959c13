// The spectrum operator on a 4096 x 4096 surface (a re-run: resampling, Hann window, transform,
// amplitude image) beside the forward transform of the same surface alone. The difference is what
// the operator adds around the transform.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "ComplexMatrix.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "SpectrumOperator.h"
#include "Spectrum.h"

namespace {

// The profile of a run of its own (the operator reads its defaults there).
const bool g_registry = [] {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("q-bench-spectrum-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
  return true;
}();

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

struct TSpectrumFixture {
  CKXDocument doc;
  std::unique_ptr<CSpectrumOperator> op;
  CKXMatrix16* surface = nullptr;

  TSpectrumFixture() {
    surface = Texture(4096);
    doc.AddToBank(nullptr, surface, FALSE);
    doc.m_nOpenMode = 1;  // a re-run: the stored settings hold
    op = std::make_unique<CSpectrumOperator>(1u);
    op->BindDocument(&doc);
    op->m_bModeLog = TRUE;
    op->m_nWindowFunctionType = 1;
  }
};

TSpectrumFixture& Fixture() {
  static TSpectrumFixture f;
  return f;
}

void BM_SpectrumOperator(benchmark::State& state) {
  TSpectrumFixture& f = Fixture();
  for (auto _ : state) {
    f.op->InitOperator(FALSE);
    f.op->m_bReuseParameters = TRUE;
    f.op->RunOperator();
    benchmark::DoNotOptimize(f.op->m_lstResults.GetSize());
    DeleteAllObjects(f.op->m_lstResults);
  }
}
BENCHMARK(BM_SpectrumOperator)->Unit(benchmark::kMillisecond);

void BM_ForwardTransformAlone(benchmark::State& state) {
  TSpectrumFixture& f = Fixture();
  for (auto _ : state) {
    std::unique_ptr<CKXComplexMatrix> spectrum;
    MatrixToPaddedComplex(-1, -1, f.surface, spectrum);
    spectrum->Transform(1);
    benchmark::DoNotOptimize(spectrum->GetData());
  }
}
BENCHMARK(BM_ForwardTransformAlone)->Unit(benchmark::kMillisecond);

}  // namespace
