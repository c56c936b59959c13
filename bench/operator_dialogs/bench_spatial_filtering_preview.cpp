// The spatial filtering dialog's preview on a 2048 x 2048 surface: the operator's filtered surface and
// residue, then both preview images rendered; against the operator's computation alone. Run briefly
// with --benchmark_min_time=0.01 as a sanity check.
#include <benchmark/benchmark.h>

#include <memory>

#include "DIB.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "SpatialFilteringOperator.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"

namespace {

constexpr int kN = 2048;

struct TFixture {
  CKXDocument doc;
  std::unique_ptr<CSpatialFilteringOperator> op;
  TFixture() {
    auto* surface = new CKXMatrix16(kN, kN);
    for (int y = 0; y < kN; ++y)
      for (int x = 0; x < kN; ++x) surface->At(x, y) = 3 * x + 2 * y + ((x * 7 + y * 13) % 31) * 40;
    surface->RecomputeZRange();
    doc.AddToBank(nullptr, surface, FALSE);
    op = std::make_unique<CSpatialFilteringOperator>(doc.m_Bank.GetIdOfStudiable(surface));
    op->m_pDocument = &doc;
    op->m_pBank = &doc.m_Bank;
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void Render(const CKXMatrix16* m) {
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(m, prefs);
  double zoom[4] = {0, 1, 0, 1};
  std::unique_ptr<CDIB> image(MakeSurfaceImage(&prefs, 1, 1, zoom, 0.0, 0.0, m));
  benchmark::DoNotOptimize(image.get());
}

// A 5 x 5 median, as the dialog computes it after a size is chosen: both results, both images.
void BM_SpatialFilteringPreview(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    f.op->ComputeSpatialFilter(SPATIAL_MEDIAN, 5, 5, TRUE, TRUE);
    std::unique_ptr<CKXMatrix16> filtered = std::move(f.op->m_pFiltered), residue = std::move(f.op->m_pResidue);
    Render(filtered.get());
    Render(residue.get());
  }
}
BENCHMARK(BM_SpatialFilteringPreview)->Unit(benchmark::kMillisecond);

void BM_ComputeSpatialFilterAlone(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    f.op->ComputeSpatialFilter(SPATIAL_MEDIAN, 5, 5, TRUE, TRUE);
    benchmark::DoNotOptimize(f.op->m_pFiltered.get());
  }
}
BENCHMARK(BM_ComputeSpatialFilterAlone)->Unit(benchmark::kMillisecond);

}  // namespace
