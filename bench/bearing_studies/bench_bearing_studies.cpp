// The Sk frame computing its construction on a 4096 x 4096 surface with the Gaussian filter against
// the filter-and-construction kernel alone, and the volume frame's results against the volume
// kernel alone: the frames should cost a small factor over their kernels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../BenchContext.h"
#include "AbbottRkReserve.h"
#include "ArealKernels.h"
#include "BankItem.h"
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

// A waviness with roughness on it, X and Y in mm, Z in µm.
CKXMatrix16* NewRoughSurface() {
  auto* m = new CKXMatrix16(kSide, kSide);
  m->SetMatrixAxesAndLengths(u"mm", u"mm", u"µm", 0.001 * (kSide - 1), 0.001 * (kSide - 1), FALSE, 0.001);
  LONG* z = m->GetSamples();
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i)
      *z++ = static_cast<LONG>(10000 * std::sin(i * 0.01) * std::cos(j * 0.013) + (i * 7919 + j * 104729) % 301);
  m->RecomputeZRange();
  return m;
}

// One document for every benchmark, its settings in a folder of its own; the surface at bank row 0.
CKXDocument& Document() {
  static CKXDocument* doc = [] {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("q-bench-bearing-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    setenv("QUORLANDS_REGISTRY", folder.c_str(), 1);
    SetMessageBoxHook([](const CString&, UINT, UINT) { return static_cast<int>(IDOK); });
    RegisterSurfaceStudyClasses();
    auto* d = new CKXDocument;
    d->AddToBank(nullptr, NewRoughSurface(), FALSE);
    return d;
  }();
  return *doc;
}

const CKXMatrix16* Surface() { return dynamic_cast<const CKXMatrix16*>(Document().m_Bank.GetItemAt(0)->m_pStudiable); }

template <class T>
std::unique_ptr<T> BoundFrame() {
  auto f = std::make_unique<T>();
  f->m_pDocument = &Document();
  f->m_nReserveId = Document().m_nNextReserveId++;
  f->m_nBankPosition = 0;
  f->SetRect(CRect(0, 0, 800, 600));
  return f;
}

void BM_SkInitReserveGaussian(benchmark::State& state) {
  auto frame = BoundFrame<CAbbottRkReserve>();
  frame->m_nFilterType = 2;
  frame->m_FilterSizeValue = kCutoffMm;
  for (auto _ : state) benchmark::DoNotOptimize(frame->InitReserve());
}
BENCHMARK(BM_SkInitReserveGaussian)->Unit(benchmark::kMillisecond);

void BM_RkKernelGaussian(benchmark::State& state) {
  const CKXMatrix16* s = Surface();
  for (auto _ : state) {
    CKXMatrix16 *rough = nullptr, *curve = nullptr, *depth = nullptr;
    double mr1 = 0, mr2 = 0, d1 = 0, d2 = 0, rpk = 0, rvk = 0;
    ComputeRkParametersOfProfile(FALSE, 2, s, nullptr, &rough, &curve, &depth, mr1, mr2, d1, d2, rpk, rvk, kCutoffMm, BenchContext());
    delete rough;
    delete curve;
    delete depth;
    benchmark::DoNotOptimize(mr1);
  }
}
BENCHMARK(BM_RkKernelGaussian)->Unit(benchmark::kMillisecond);

void BM_VolumeComputeResults(benchmark::State& state) {
  auto frame = BoundFrame<CVolumeParametersReserve>();
  frame->InitReserve();
  for (auto _ : state) {
    frame->ComputeResults();
    benchmark::DoNotOptimize(frame->m_dVvv);
  }
}
BENCHMARK(BM_VolumeComputeResults)->Unit(benchmark::kMillisecond);

void BM_VolumeKernel(benchmark::State& state) {
  const CKXMatrix16* s = Surface();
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
