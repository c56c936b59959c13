// The frequency frames on large studiables: the surface spectrum's InitReserve on 2048 x 2048 points
// (working copy, transform, amplitude image, bitmap and read-outs) and the profile spectrum's on 2^20
// points, each beside the forward transform of the same data alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "ComplexMatrix.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ProfileSpectrumReserve.h"
#include "Spectrum.h"
#include "SpectrumReserve.h"
#include "StandardColors.h"

namespace {

// Times the setup of spectrum frames beside the bare forward transform of the same data, so the
// difference shows what the frame adds. Waves makes the heights for both sides; FrameInit reaches
// them through a document's bank, TransformAlone holds the matrix itself. Profiles take the same
// path with ny equal to 1.
CKXMatrix16* Waves(int nx, int ny) {
  auto* m = new CKXMatrix16(nx, ny);
  // Lengths count intervals, not points: 2048 points give 2.047. A single row would give 0, so its
  // Y length is set to 0.001 instead.
  m->SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00B5m", 0.001 * (nx - 1), 0.001 * (ny > 1 ? ny - 1 : 1), FALSE, 0.001);
  // The cosine makes 37 whole periods along X and 11 along Y, and the remainder term adds a ripple
  // of 0 to 49.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      m->At(i, j) = std::lround(1000 * std::cos(2 * M_PI * (37.0 * i / nx - 11.0 * j / ny)) + (i * 7 + j * 3) % 50);
  m->RecomputeZRange();
  return m;
}

template <class TFrame>
void FrameInit(benchmark::State& state, int nx, int ny) {
  CKXDocument doc;
  CreateDefaultPalettes(doc.m_Palettes);
  doc.m_nPaletteCount = 4;
  doc.AddToBank(nullptr, Waves(nx, ny), FALSE);
  // The frame is constructed and destroyed inside the loop, so both count in the time.
  for (auto _ : state) {
    TFrame frame;
    frame.m_pDocument = &doc;
    frame.m_nBankPosition = 0;
    frame.SetRect(CRect(0, 0, 400, 400));
    benchmark::DoNotOptimize(frame.InitReserve());
  }
}

void TransformAlone(benchmark::State& state, int nx, int ny) {
  std::unique_ptr<CKXMatrix16> m(Waves(nx, ny));
  for (auto _ : state) {
    // A new complex matrix per iteration puts the conversion and padding in the measured time too.
    std::unique_ptr<CKXComplexMatrix> t;
    MatrixToPaddedComplex(-1, -1, m.get(), t);
    benchmark::DoNotOptimize(t->Transform(1));
  }
}

void BM_SurfaceSpectrumInit(benchmark::State& state) { FrameInit<CSpectrumReserve>(state, 2048, 2048); }
void BM_SurfaceTransformAlone(benchmark::State& state) { TransformAlone(state, 2048, 2048); }
void BM_ProfileSpectrumInit(benchmark::State& state) { FrameInit<C2DSpectrumReserve>(state, 1 << 20, 1); }
void BM_ProfileTransformAlone(benchmark::State& state) { TransformAlone(state, 1 << 20, 1); }

BENCHMARK(BM_SurfaceSpectrumInit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfaceTransformAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileSpectrumInit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileTransformAlone)->Unit(benchmark::kMillisecond);

}  // namespace
