// The volume of islands of a 4096 x 4096 surface holding 5,000 islands (a cone in each cell of a
// 100 x 50 grid), the whole computation of the frame; and the slices' computation with its results
// table against the slice statistics kernel alone on a 2048 x 2048 surface.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "GrainsVolumeReserve.h"
#include "BankItem.h"
#include "BinaryMatrix.h"
#include "HoleVolume.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "SliceReserve.h"
#include "StandardColors.h"

namespace {

CKXMatrix16* Cones(int n, int columns, int rows) {
  auto* m = new CKXMatrix16(n, n);
  m->SetMatrixAxesAndLengths(u"µm", u"µm", u"µm", n - 1.0, n - 1.0, FALSE, 0.001);
  const double cw = static_cast<double>(n) / columns, ch = static_cast<double>(n) / rows;
  // The radius is below half the smaller cell side, so neighbouring cones stay apart. For 4096
  // points in 100 x 50 cells, the cells are 40.96 x 81.92 points and the radius is 16.384.
  const double radius = 0.4 * std::min(cw, ch);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // Offsets from the centre of the point's own cell; fmod copes with cell sides that are not
      // whole numbers of points.
      const double dx = std::fmod(i, cw) - cw / 2, dy = std::fmod(j, ch) - ch / 2;
      const double r = std::sqrt(dx * dx + dy * dy);
      // Heights fall linearly from at most 1000 * radius, 16384 for the islands' surface, to the
      // flat zero ground between cones.
      m->At(i, j) = r < radius ? static_cast<LONG>(1000 * (radius - r)) : 0;
    }
  m->RecomputeZRange();
  return m;
}

template <class T>
struct Fixture {
  // Declared before the frame, so it is destroyed after it and the frame's document pointer stays
  // valid throughout the frame's life.
  CKXDocument doc;
  std::unique_ptr<T> frame;
  explicit Fixture(CKXMatrix16* m) {
    CreateDefaultPalettes(doc.m_Palettes);
    doc.m_nPaletteCount = 4;
    doc.AddToBank(nullptr, m, FALSE);
    frame = std::make_unique<T>();
    frame->m_pDocument = &doc;
    frame->m_nBankPosition = 0;
    frame->m_nReserveId = 1;
    frame->SetRect(CRect(0, 0, 500, 420));
    // Comes last, once the frame has its document, bank position and rectangle.
    frame->InitReserve();
  }
};

void BM_IslandsInvalidateResults4096With5000(benchmark::State& state) {
  // Static because the library may call this function several times while settling the iteration
  // count; the surface and frame are then set up once.
  static Fixture<CGrainsVolumeReserve> f(Cones(4096, 100, 50));
  f.frame->m_dLevel = 0.2 * f.frame->ZExtent();
  for (auto _ : state) benchmark::DoNotOptimize(f.frame->InvalidateResults());
  // The highest label serves as the island count, 100 * 50 = 5000 when each cone gets its own
  // consecutive label; without a label image it reports 0.
  state.counters["islands"] = static_cast<double>(f.frame->m_pLabelImage ? f.frame->m_pLabelImage->GetZMax() : 0);
}
BENCHMARK(BM_IslandsInvalidateResults4096With5000)->Unit(benchmark::kMillisecond);

// Shared by both slice benchmarks, so they work on the same surface, built by whichever runs
// first.
Fixture<CSliceReserve>& Slices() {
  static Fixture<CSliceReserve> f(Cones(2048, 40, 40));
  return f;
}

void BM_SlicesComputeResults2048(benchmark::State& state) {
  auto& f = Slices();
  for (auto _ : state) f.frame->ComputeResults();
}
BENCHMARK(BM_SlicesComputeResults2048)->Unit(benchmark::kMillisecond);

void BM_SliceStatisticsAlone2048(benchmark::State& state) {
  auto& f = Slices();
  // Fetched from the bank before the loop, so the lookup and cast stay out of the kernel's time.
  const auto* m = dynamic_cast<const CKXMatrix16*>(f.doc.m_Bank.GetItemAt(0)->m_pStudiable);
  double a[3], b[3], c[3], d[3], e[3];
  for (auto _ : state) benchmark::DoNotOptimize(SliceStatistics(m, 0.25, 0.75, a, b, c, d, e));
}
BENCHMARK(BM_SliceStatisticsAlone2048)->Unit(benchmark::kMillisecond);

}  // namespace
