// The relief frames on large surfaces, each beside the kernel that does most of its work: the
// fractal frame's InitReserve (scale choice, box counting, fits, results) against the box counting
// alone; the microrelief frame's (image, selection, areas, results) against the developed area alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "ComplexityReserve.h"
#include "FractalDimension.h"
#include "FractalPlotReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "SmallMeasurements.h"
#include "StandardColors.h"

namespace {

// A sum of cosines whose amplitudes fall with their frequencies: rough at every scale.
CKXMatrix16* Relief(int n) {
  auto* m = new CKXMatrix16(n, n);
  m->SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00B5m", 0.001 * (n - 1), 0.001 * (n - 1), FALSE, 0.001);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double z = 0;
      for (int k = 0; k < 10; ++k) {
        const double f = std::pow(1.7, k) / n;
        z += std::pow(1.7, -0.5 * k) * std::cos(2 * M_PI * f * (i * std::cos(k) + j * std::sin(k)) + k);
      }
      m->At(i, j) = std::lround(1000 * z);
    }
  m->RecomputeZRange();
  return m;
}

template <class TFrame>
void FrameInit(benchmark::State& state, int n) {
  CKXDocument doc;
  CreateDefaultPalettes(doc.m_Palettes);
  doc.m_nPaletteCount = 4;
  doc.AddToBank(nullptr, Relief(n), FALSE);
  for (auto _ : state) {
    TFrame frame;
    frame.m_pDocument = &doc;
    frame.m_nBankPosition = 0;
    frame.SetRect(CRect(0, 0, 500, 400));
    benchmark::DoNotOptimize(frame.InitReserve());
  }
}

void BM_FractalInit1024(benchmark::State& state) { FrameInit<CFractalPlotReserve>(state, 1024); }
void BM_BoxCountingAlone1024(benchmark::State& state) {
  std::unique_ptr<CKXMatrix16> m(Relief(1024));
  for (auto _ : state) {
    std::unique_ptr<CKXComplexMatrix> plot;
    FractalBoxCounting(m.get(), plot, 65);
    benchmark::DoNotOptimize(plot.get());
  }
}
void BM_ComplexityInit4096(benchmark::State& state) { FrameInit<CComplexityReserve>(state, 4096); }
void BM_DevelopedAreaAlone4096(benchmark::State& state) {
  std::unique_ptr<CKXMatrix16> m(Relief(4096));
  CMask selection(4096, 4096);
  selection.Fill(MASK_MEASURED);
  for (auto _ : state) {
    double projected = 0, developed = 0;
    ComputeAreasOfHeights(m.get(), &selection, MASK_NOT_MEASURED, projected, developed);
    benchmark::DoNotOptimize(developed);
  }
}

BENCHMARK(BM_FractalInit1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxCountingAlone1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComplexityInit4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DevelopedAreaAlone4096)->Unit(benchmark::kMillisecond);

}  // namespace
