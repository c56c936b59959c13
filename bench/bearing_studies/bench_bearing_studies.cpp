// The Sk frame computing its construction on a 4096 x 4096 surface with the Gaussian filter against
// the filter-and-construction kernel alone, and the volume frame's results against the volume
// kernel alone: the frames should cost a small factor over their kernels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "AbbottRkReserve.h"
#include "ArealKernels.h"
#include "BearingCurve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "RkKernels.h"
#include "SurfaceStudyClasses.h"
#include "VolumeParametersReserve.h"

namespace {

constexpr int kSide = 4096;
constexpr double kCutoffMm = 0.25;

struct Fixture {
  CKXDocument doc;
  CKXMatrix16* surface = nullptr;
  Fixture() {
    const auto settings = std::filesystem::temp_directory_path() / ("q-bench-bearing-" + std::to_string(getpid()));
    std::filesystem::create_directories(settings);
    setenv("QUORLANDS_REGISTRY", settings.c_str(), 1);
    SetMessageBoxHook([](const CString&, UINT, UINT) { return static_cast<int>(IDOK); });
    RegisterSurfaceStudyClasses();
    surface = new CKXMatrix16(kSide, kSide);
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i)
        surface->At(i, j) = static_cast<LONG>(10000 * std::sin(i * 0.01) * std::cos(j * 0.013) + (i * 7919 + j * 104729) % 301);
    surface->SetMatrixAxesAndLengths(u"mm", u"mm", u"µm", 4.095, 4.095, FALSE, 0.001);
    surface->RecomputeZRange();
    doc.AddToBank(nullptr, surface, FALSE);
  }
  template <class T>
  std::unique_ptr<T> Frame() {
    auto f = std::make_unique<T>();
    f->m_pDocument = &doc;
    f->m_nReserveId = doc.m_nNextReserveId++;
    f->m_nBankPosition = 0;
    f->SetRect(CRect(0, 0, 800, 600));
    return f;
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_SkInitReserveGaussian(benchmark::State& state) {
  auto frame = Shared().Frame<CAbbottRkReserve>();
  frame->m_nFilterType = 2;
  frame->m_FilterSizeValue = kCutoffMm;
  for (auto _ : state) benchmark::DoNotOptimize(frame->InitReserve());
}
BENCHMARK(BM_SkInitReserveGaussian)->Unit(benchmark::kMillisecond);

void BM_RkKernelGaussian(benchmark::State& state) {
  const CKXMatrix16* s = Shared().surface;
  for (auto _ : state) {
    CKXMatrix16 *rough = nullptr, *curve = nullptr, *depth = nullptr;
    double mr1 = 0, mr2 = 0, d1 = 0, d2 = 0, rpk = 0, rvk = 0;
    ComputeRkParametersOfProfile(FALSE, 2, s, nullptr, &rough, &curve, &depth, mr1, mr2, d1, d2, rpk, rvk, kCutoffMm);
    delete rough;
    delete curve;
    delete depth;
    benchmark::DoNotOptimize(mr1);
  }
}
BENCHMARK(BM_RkKernelGaussian)->Unit(benchmark::kMillisecond);

void BM_VolumeComputeResults(benchmark::State& state) {
  auto frame = Shared().Frame<CVolumeParametersReserve>();
  frame->InitReserve();
  for (auto _ : state) {
    frame->ComputeResults();
    benchmark::DoNotOptimize(frame->m_dVvv);
  }
}
BENCHMARK(BM_VolumeComputeResults)->Unit(benchmark::kMillisecond);

void BM_VolumeKernel(benchmark::State& state) {
  const CKXMatrix16* s = Shared().surface;
  CKXMatrix16 curve(1001, 1), distribution(1001, 1);
  ComputeAbbottCurve(&distribution, s, &curve);
  for (auto _ : state) {
    double vmp = 0, vmc = 0, vvc = 0, vvv = 0;
    ComputeVolumeParameters(vmp, vmc, vvc, 10, 80, vvv, s, &curve);
    benchmark::DoNotOptimize(vvv);
  }
}
BENCHMARK(BM_VolumeKernel)->Unit(benchmark::kMillisecond);

}  // namespace
