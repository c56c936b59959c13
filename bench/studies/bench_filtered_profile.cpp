// The roughness and waviness study filtering a profile of 1,000,000 points with the Gaussian filter at
// 0.8 mm (both curves, ends cut), against the filter engine alone on the same profile with the same
// arguments: what the study adds (the bank item's display studiable, the Z display) should be little.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../BenchContext.h"
#include "FilterEngine.h"
#include "FilteredProfileReserve.h"
#include "FilterPrefs.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"

namespace {

constexpr int kFilteredPoints = 1000000;

int NoFilteredBox(const CString&, UINT, UINT) { return IDOK; }

struct FilteredFixture {
  CKXDocument doc;
  CKXMatrix16* profile = nullptr;
  std::unique_ptr<CFilteredProfileReserve> frame;
  FilteredFixture() {
    const auto settings = std::filesystem::temp_directory_path() / ("q-bench-filtered-" + std::to_string(getpid()));
    std::filesystem::create_directories(settings);
    setenv("QUORLANDS_REGISTRY", settings.c_str(), 1);
    SetMessageBoxHook(&NoFilteredBox);
    // 1 µm per point, Z in nm: sines of 0.08 mm (1 µm) and 2.5 mm (5 µm)
    profile = new CKXMatrix16(kFilteredPoints, 1);
    profile->SetStepUnit(AXIS_X, u"\u00B5m");
    profile->SetLengthUnit(AXIS_X, u"mm");
    profile->SetUnitRatio(AXIS_X, 1000.0);
    profile->SetStep(AXIS_X, 1.0);
    profile->SetStepUnit(AXIS_Z, u"nm");
    profile->SetLengthUnit(AXIS_Z, u"\u00B5m");
    profile->SetUnitRatio(AXIS_Z, 1000.0);
    profile->SetStep(AXIS_Z, 1.0);
    for (int i = 0; i < kFilteredPoints; ++i)
      profile->At(i, 0) = static_cast<LONG>(std::lround(1000.0 * std::sin(2 * M_PI * i / 80) + 5000.0 * std::sin(2 * M_PI * i / 2500)));
    profile->RecomputeZRange();
    doc.AddToBank(nullptr, profile, FALSE);
    frame = std::make_unique<CFilteredProfileReserve>();
    frame->m_pDocument = &doc;
    frame->m_nReserveId = 1;
    frame->m_nBankPosition = 0;
    frame->SetRect(CRect(0, 0, 600, 400));
    frame->InitReserve();
    frame->m_FilterType = 1;
    frame->m_FilterSizeValue = 0.8;
    frame->m_bManageEndEffects = FALSE;
  }
};

FilteredFixture& TwoSines() {
  static FilteredFixture f;
  return f;
}

void BM_FilteredProfileStudy(benchmark::State& state) {
  FilteredFixture& f = TwoSines();
  for (auto _ : state) {
    f.frame->ComputeFilteredProfiles();
    benchmark::DoNotOptimize(f.frame->m_pWaviness.get());
  }
  if (!f.frame->m_pRoughness || !f.frame->m_pWaviness) state.SkipWithError("the study did not filter");
}
BENCHMARK(BM_FilteredProfileStudy)->Unit(benchmark::kMillisecond);

void BM_FilterEngineAlone(benchmark::State& state) {
  FilteredFixture& f = TwoSines();
  const CProxyBarGraph silent(nullptr);
  for (auto _ : state) {
    CKXMatrix16 *rough = nullptr, *wave = nullptr;
    const BOOL ok = ApplyStudiableFilter(f.profile, nullptr, &rough, TRUE, &wave, TRUE, FILTER_CODE_GAUSSIAN, TRUE,
                                         FALSE, silent, 0.8, 0.8, ReadFilterPrefs(), BenchContext());
    benchmark::DoNotOptimize(ok);
    delete rough;
    delete wave;
  }
}
BENCHMARK(BM_FilterEngineAlone)->Unit(benchmark::kMillisecond);

}  // namespace
