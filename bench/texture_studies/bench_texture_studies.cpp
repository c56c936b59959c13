// The texture frames on large surfaces, each beside the kernel that does most of its work: the
// isotropy frame's InitReserve (form removal, autocorrelation, clamping, lobe, results) against the
// autocorrelation alone; the density frame's against the averaged density alone; the direction
// frame's against the angular spectrum alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "../BenchContext.h"
#include "ComputationContext.h"
#include "AngularSpectrum.h"
#include "AveragedPsd.h"
#include "Correlation.h"
#include "DSPReserve.h"
#include "IsotropyReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "NumbersPrefs.h"
#include "RosaceReserve.h"
#include "StandardColors.h"

namespace {

// Synthetic square textures feed both halves of each pair, so a frame and its kernel see identical
// samples for the same size. Texture returns a matrix that its caller must own: FrameInit hands it
// to a document's bank, while the kernel benchmarks keep it in a unique_ptr. The wave runs through
// 37 periods across and 11 down, whole numbers that let it join up at the edges, and a small
// repeating pattern adds 0 to 49 to it.
CKXMatrix16* Texture(int n) {
  auto* m = new CKXMatrix16(n, n);
  m->SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00B5m", 0.001 * (n - 1), 0.001 * (n - 1), FALSE, 0.001);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      m->At(i, j) = std::lround(1000 * std::cos(2 * M_PI * (37.0 * i - 11.0 * j) / n) + (i * 7 + j * 3) % 50);
  m->RecomputeZRange();
  return m;
}

// The document and surface are built once, but each iteration makes a new frame, so its
// construction and destruction are timed together with InitReserve. The document and bank position
// must be set before InitReserve, which works from them.
template <class TFrame>
void FrameInit(benchmark::State& state, int n) {
  CKXDocument doc;
  CreateDefaultPalettes(doc.m_Palettes);
  // The palettes call receives only the array, so the count is set separately.
  doc.m_nPaletteCount = 4;
  doc.AddToBank(nullptr, Texture(n), FALSE);
  for (auto _ : state) {
    TFrame frame;
    frame.m_pDocument = &doc;
    frame.m_nBankPosition = 0;
    frame.SetRect(CRect(0, 0, 500, 400));
    benchmark::DoNotOptimize(frame.InitReserve());
  }
}

void BM_IsotropyInit2048(benchmark::State& state) { FrameInit<CIsotropyReserve>(state, 2048); }
void BM_AutocorrelationAlone2048(benchmark::State& state) {
  std::unique_ptr<CKXMatrix16> m(Texture(2048));
  for (auto _ : state) {
    // Declared inside the loop, so each iteration starts with an empty result and frees it at the
    // end.
    std::unique_ptr<CKXMatrix16> c;
    benchmark::DoNotOptimize(ComputeCorrelation(m.get(), c, CProxyBarGraph(), CurrentComputationContext()));
  }
}
void BM_DensityInit4096(benchmark::State& state) { FrameInit<CDSPReserve>(state, 4096); }
void BM_DensityAlone4096(benchmark::State& state) {
  std::unique_ptr<CKXMatrix16> m(Texture(4096));
  for (auto _ : state) benchmark::DoNotOptimize(ComputeAveragedPsd(m.get(), 32, 5, FALSE));
}
void BM_DirectionInit4096(benchmark::State& state) { FrameInit<CRosaceReserve>(state, 4096); }
void BM_AngularSpectrumAlone4096(benchmark::State& state) {
  std::unique_ptr<CKXMatrix16> m(Texture(4096));
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> image, profile;
    benchmark::DoNotOptimize(ComputeAngularSpectrum(m.get(), image, profile, FALSE, 0.05, 0.5, nullptr, BenchContext()));
  }
}

// Each frame is registered just before its kernel, so the two times appear next to each other in
// the report.
BENCHMARK(BM_IsotropyInit2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutocorrelationAlone2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DensityInit4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DensityAlone4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectionInit4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AngularSpectrumAlone4096)->Unit(benchmark::kMillisecond);

}  // namespace
