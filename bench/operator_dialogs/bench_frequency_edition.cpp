// The frequency edition dialog's Include on a 1024 x 1024 surface: a polygon and its mirror appended
// to the steps, the mask replayed from the steps, the surface filtered through the mask and the
// residue made; against the back transform alone and the mask replay alone. Run briefly with --benchmark_min_time=0.01 as a
// sanity check.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "ComplexMatrix.h"
#include "FrequenciesEditionOperator.h"
#include "KXMatrix16.h"
#include "LevelOperation.h"
#include "Mask.h"
#include "Snake.h"
#include "Spectrum.h"

namespace {

constexpr int kN = 1024;

struct TFixture {
  CFrequenciesEditionOperator op;
  CLevelOpArray steps;
  std::unique_ptr<CSnake> polygon, mirror;
  TFixture() {
    auto surface = std::make_unique<CKXMatrix16>(kN, kN);
    for (int y = 0; y < kN; ++y)
      for (int x = 0; x < kN; ++x)
        surface->At(x, y) = static_cast<LONG>(std::lround(1000.0 * std::sin(x * 0.2) + 600.0 * std::cos(y * 0.9)));
    for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) surface->SetStep(axis, 0.001);
    surface->RecomputeZRange();
    std::unique_ptr<CKXComplexMatrix> spectrum;
    MatrixToPaddedComplex(-1, -1, surface.get(), spectrum, CProxyBarGraph());
    spectrum->Transform(1);
    op.m_pSpectrum = std::move(spectrum);
    op.m_pResampled = std::move(surface);
    const double c = 0.5 + 0.5 / kN;
    const CRealPoint square[4] = {{0.45, 0.30}, {0.55, 0.30}, {0.55, 0.40}, {0.45, 0.40}};
    polygon = std::make_unique<CSnake>();
    mirror = std::make_unique<CSnake>();
    for (const CRealPoint& p : square) {
      polygon->AddPoint(p);
      mirror->AddPoint(CRealPoint(2 * c - p.x, 2 * c - p.y));
    }
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

// The two steps an Exclude of the polygon writes, and their mask.
std::unique_ptr<CMask> ExcludePolygonAndMirror(TFixture& f) {
  CLevelOpArray steps;
  steps.Add(new CLevelOperation(f.polygon->Clone(), LEVELOP_EXCLUDE));
  steps.Add(new CLevelOperation(f.mirror->Clone(), LEVELOP_EXCLUDE));
  std::unique_ptr<CMask> mask(BuildMaskFromLevelOperations(f.op.m_pResampled.get(), steps, nullptr, nullptr));
  for (INT_PTR i = 0; i < steps.GetSize(); ++i) delete steps[i];
  return mask;
}

void BM_IncludeWithPreviews(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    std::unique_ptr<CMask> mask = ExcludePolygonAndMirror(f);
    CKXMatrix16* filtered = nullptr;
    CKXMatrix16* residue = nullptr;
    f.op.ComputeFilteredResult(mask.get(), &filtered, &residue);
    benchmark::DoNotOptimize(residue);
  }
}
BENCHMARK(BM_IncludeWithPreviews)->Unit(benchmark::kMillisecond);

void BM_BackTransformAlone(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    CKXComplexMatrix spectrum(*f.op.m_pSpectrum);
    spectrum.Transform(0);
    benchmark::DoNotOptimize(spectrum.GetNx());
  }
}
BENCHMARK(BM_BackTransformAlone)->Unit(benchmark::kMillisecond);

// The mask replayed from the two steps, without filtering.
void BM_MaskReplayAlone(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    std::unique_ptr<CMask> mask = ExcludePolygonAndMirror(f);
    benchmark::DoNotOptimize(mask.get());
  }
}
BENCHMARK(BM_MaskReplayAlone)->Unit(benchmark::kMillisecond);

}  // namespace
