// A 2048 x 2048 surface cut into diameters every degree (180 rows) through the operator, beside the
// kernels alone (each diameter extracted and resampled to the surface's width).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "../BenchContext.h"
#include "DiscOperators.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "OperatorHost.h"
#include "PolylineProfiles.h"
#include "Resample.h"

namespace {

// Times the cutting of a square surface into 180 diameters, once through an operator bound to a
// document and once by calling extraction and resampling directly. Both read one fixture, built on
// first use, which also holds the operator, so neither construction falls inside a timed loop. The
// operator's results are deleted in every pass to keep the list from growing.
constexpr int kDiscSide = 2048;

struct TDiscFixture {
  CKXDocument doc;
  CKXMatrix16* surface = nullptr;
  std::unique_ptr<CSurfaceToDiscOperator> op;

  TDiscFixture() {
    auto* m = new CKXMatrix16(kDiscSide, kDiscSide);
    for (int j = 0; j < kDiscSide; ++j)
      for (int i = 0; i < kDiscSide; ++i)
        m->At(i, j) = static_cast<LONG>(1000.0 * std::sin(i * 0.01) * std::cos(j * 0.013) + ((i * 31 + j * 17) & 63));
    m->RecomputeZRange();
    surface = m;
    doc.AddToBank(nullptr, m, FALSE);
    op = std::make_unique<CSurfaceToDiscOperator>(1u);
    op->BindDocument(&doc);
    op->m_dRotationAngle = 1.0;
  }
};

TDiscFixture& DiscFixture() {
  static TDiscFixture f;
  return f;
}

void BM_SurfaceToDiscOperator(benchmark::State& state) {
  TDiscFixture& f = DiscFixture();
  for (auto _ : state) {
    f.op->RunOperator();
    benchmark::DoNotOptimize(f.op->m_lstResults.GetSize());
    DeleteAllObjects(f.op->m_lstResults);
  }
}
BENCHMARK(BM_SurfaceToDiscOperator)->Unit(benchmark::kMillisecond);

void BM_SurfaceToDiscKernelsAlone(benchmark::State& state) {
  TDiscFixture& f = DiscFixture();
  constexpr double kPi = 3.14159265358979323846;
  for (auto _ : state) {
    // Half a turn is enough, since a diameter at theta + 180 degrees is the same line with its
    // ends exchanged.
    for (int k = 0; k < 180; ++k) {
      const double theta = k * kPi / 180.0;
      // The ends lie on the circle inscribed in the unit square of relative coordinates. For k = 0
      // they are (1, 0.5) and (0, 0.5); for k = 90 they are (0.5, 0) and (0.5, 1).
      const CRealPoint ends[2] = {{0.5 + 0.5 * std::cos(theta), 0.5 - 0.5 * std::sin(theta)},
                                  {0.5 - 0.5 * std::cos(theta), 0.5 + 0.5 * std::sin(theta)}};
      std::unique_ptr<CKXMatrix16> diameter = ExtractProfileAlongPolyline(f.surface, 2, ends, TRUE, nullptr, BenchContext()), resampled;
      // Brings every diameter to 2048 points in one row, whatever count the extraction gave at
      // that angle.
      ResampleMatrix16(diameter.get(), resampled, kDiscSide, 1, 0, FALSE, FALSE, FALSE, nullptr, BenchContext());
      benchmark::DoNotOptimize(resampled.get());
    }
  }
}
BENCHMARK(BM_SurfaceToDiscKernelsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
