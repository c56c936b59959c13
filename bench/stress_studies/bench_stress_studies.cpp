// The stress maps of a wafer's difference map (360 radial lines of 1000 points) against the fits of the
// same lines alone: the maps should cost a small factor over the fits they stand on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "DiscMatrix.h"
#include "FormFit.h"
#include "ProxyBarGraph.h"
#include "StressMaps.h"

namespace {

std::unique_ptr<CDiscMatrix> Wafer() {
  constexpr int nx = 1000, ny = 360;
  CKXMatrix16 m(nx, ny);
  m.SetMatrixAxesAndLengths(u"mm", u"rad", u"\u00B5m", 100.0, 2 * M_PI / ny * (ny - 1), FALSE, 1e-5);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const double r = 0.1 * i;
      m.At(i, j) = static_cast<LONG>(std::lround((r * r * (1 + 0.1 * std::cos(j * 0.0174)) * 5e-4 + 0.01 * std::sin(i)) / 1e-5));
    }
  m.RecomputeZRange();
  return std::make_unique<CDiscMatrix>(m);
}

void BM_StressMaps(benchmark::State& state) {
  const auto disc = Wafer();
  const CProxyBarGraph progress;
  for (auto _ : state) {
    std::unique_ptr<CDiscMatrix> stress, radius;
    BuildStressMaps(*disc, 5, 9.5e9, u"MPa", stress, radius, &progress);
    benchmark::DoNotOptimize(stress.get());
  }
}
BENCHMARK(BM_StressMaps)->Unit(benchmark::kMillisecond);

void BM_RowFitsAlone(benchmark::State& state) {
  const auto disc = Wafer();
  const CProxyBarGraph progress;
  CKXMatrix16 line(disc->m_nx, 1);
  line.CopyHeader(disc.get(), FALSE);
  for (auto _ : state) {
    for (int r = 0; r < disc->m_ny; ++r) {
      std::copy_n(disc->GetSamples() + static_cast<size_t>(r) * disc->m_nx, disc->m_nx, line.GetSamples());
      line.CompactZRange(CurrentComputationContext());
      CKXMatrix16* form = nullptr;
      tCramer solver;
      FitAndRemoveForm(5, &line, &form, nullptr, &progress, &solver);
      benchmark::DoNotOptimize(form);
      delete form;
    }
  }
}
BENCHMARK(BM_RowFitsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
