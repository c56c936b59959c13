// Grain statistics (the frame's whole computation: labelling, measures of the shown rows, means and
// deviations) against every measure of every grain alone; the phase displacement of two long
// profiles against their resampling and transforms alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BinaryMatrix.h"
#include "ComplexMatrix.h"
#include "GrainMeasures.h"
#include "GrainStatisticsReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "PhaseDisplacementReserve.h"
#include "ProxyBarGraph.h"
#include "Spectrum.h"
#include "StandardColors.h"

namespace {

// The text frame's control needs a display: none is asked for.
const bool kOffscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;

constexpr int kImage = 4096;

// 20,000 grains: 200 x 100 cells of 20 x 40 pixels, each holding a rectangle of varying size.
std::unique_ptr<CBinaryMatrix> Grains() {
  auto m = std::make_unique<CBinaryMatrix>(kImage, kImage);
  for (int cy = 0; cy < 100; ++cy)
    for (int cx = 0; cx < 200; ++cx) {
      const int w = 4 + (cx * 7 + cy) % 14, h = 4 + (cx + cy * 5) % 34;
      for (int y = cy * 40 + 1; y < cy * 40 + 1 + h; ++y)
        for (int x = cx * 20 + 1; x < cx * 20 + 1 + w; ++x) m->At(x, y) = BINARY_SET;
    }
  m->SetZRange(-1, 0);
  return m;
}

struct TGrainTable {
  CKXDocument doc;
  std::unique_ptr<CGrainStatisticsReserve> frame;
  TGrainTable() {
    CreateDefaultPalettes(doc.m_Palettes);
    doc.m_nPaletteCount = 4;
    doc.AddToBank(nullptr, Grains().release(), FALSE);
    frame = std::make_unique<CGrainStatisticsReserve>();
    frame->m_pDocument = &doc;
    frame->m_nBankPosition = 0;
    frame->m_nReserveId = 1;
    // Every row shown: every measure is computed.
    for (INT_PTR i = 0; i < frame->m_Descriptors.GetSize(); ++i) frame->m_Descriptors[i]->m_bVisible = TRUE;
  }
};

void BM_GrainStatistics(benchmark::State& state) {
  (void)kOffscreen;
  static TGrainTable t;
  for (auto _ : state) {
    t.frame->ComputeStatistics();
    benchmark::DoNotOptimize(t.frame->m_Means.m_dArea);
  }
}
BENCHMARK(BM_GrainStatistics)->Unit(benchmark::kMillisecond);

void BM_AllGrainMeasuresAlone(benchmark::State& state) {
  auto image = Grains();
  for (auto _ : state) {
    image->SetZRange(-1, 0);
    image->Binarize();
    image->LabelRegions();
    std::vector<CGrainMeasures> grains;
    int n = 0;
    ComputeAllGrainMeasures(image.get(), grains, n, nullptr);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_AllGrainMeasuresAlone)->Unit(benchmark::kMillisecond);

constexpr int kPoints = 1000000;

std::unique_ptr<CKXMatrix16> Profile(double shift) {
  auto p = std::make_unique<CKXMatrix16>(kPoints, 1);
  p->SetStep(1, 0.001);
  for (int i = 0; i < kPoints; ++i) p->At(i, 0) = static_cast<LONG>(std::lround(5000 * std::sin((i + shift) / 300.0)));
  p->RecomputeZRange();
  return p;
}

void BM_PhaseDisplacement(benchmark::State& state) {
  auto a = Profile(0), b = Profile(75);
  for (auto _ : state) {
    double angle = 0, distance = 0;
    ComputePhaseDisplacementOf(a.get(), b.get(), angle, distance, CProxyBarGraph(nullptr));
    benchmark::DoNotOptimize(angle);
  }
}
BENCHMARK(BM_PhaseDisplacement)->Unit(benchmark::kMillisecond);

void BM_TwoTransformsAlone(benchmark::State& state) {
  auto a = Profile(0), b = Profile(75);
  for (auto _ : state) {
    for (const CKXMatrix16* p : {a.get(), b.get()}) {
      std::unique_ptr<CKXComplexMatrix> s;
      MatrixToPaddedComplex(1, 1 << 20, p, s, CProxyBarGraph(nullptr), 0);
      s->Transform(1, CProxyBarGraph(nullptr));
      benchmark::DoNotOptimize(s->GetData());
    }
  }
}
BENCHMARK(BM_TwoTransformsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
