// The step-height frame measuring a grating of 200 steps over 1,000,000 points automatically (two
// detections, two levellings, the per-step values and the mean table), against one bearing-ratio
// curve of the same profile, which each detection computes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "AmplitudeKernels.h"
#include "BearingCurve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "StepHeightMeasurementReserve.h"

namespace {

constexpr int kPoints = 1000000;
constexpr int kSteps = 200;

int NoBox(const CString&, UINT, UINT) { return IDOK; }

struct Fixture {
  CKXDocument doc;
  CKXMatrix16* profile = nullptr;
  std::unique_ptr<CStepHeightMeasurementReserve> frame;
  Fixture() {
    const auto settings = std::filesystem::temp_directory_path() / ("q-bench-studies-" + std::to_string(getpid()));
    std::filesystem::create_directories(settings);
    setenv("QUORLANDS_REGISTRY", settings.c_str(), 1);
    SetMessageBoxHook(&NoBox);
    // more steps than the automatic methods take by default
    ShellWriteProfileInt(u"Settings\\Step height", u"MaxNbStepsForAutomaticMethod2", 1000);
    profile = new CKXMatrix16(kPoints, 1);
    const int period = kPoints / kSteps;
    for (int i = 0; i < kPoints; ++i) profile->At(i, 0) = (i % period) < period / 2 ? 0 : -1000 + (i % 7);
    profile->SetStep(AXIS_X, 1.0);
    profile->SetStep(AXIS_Z, 1.0);
    profile->RecomputeZRange();
    doc.AddToBank(nullptr, profile, FALSE);
    frame = std::make_unique<CStepHeightMeasurementReserve>();
    frame->m_pDocument = &doc;
    frame->m_nReserveId = 1;
    frame->m_nBankPosition = 0;
    frame->m_dHorizontalDiscrimination = 0.1;  // zones of 2,500 points are 0.25 % of the profile
    frame->SetRect(CRect(0, 0, 600, 400));
    frame->InitReserve();
  }
};

Fixture& Grating() {
  static Fixture f;
  return f;
}

void BM_StepHeightComputeMeasure(benchmark::State& state) {
  Fixture& f = Grating();
  for (auto _ : state) {
    f.frame->m_nStepMethod = STEP_METHOD_AUTOMATIC;
    f.frame->ComputeMeasure();
    benchmark::DoNotOptimize(f.frame->m_nbSteps);
  }
  if (f.frame->m_nbSteps != kSteps) state.SkipWithError("the grating's steps were not all found");
}
BENCHMARK(BM_StepHeightComputeMeasure)->Unit(benchmark::kMillisecond);

void BM_AbbottCurveOfTheGrating(benchmark::State& state) {
  Fixture& f = Grating();
  for (auto _ : state) {
    CKXMatrix16 density(BEARING_CURVE_POINTS, 1), curve(BEARING_CURVE_POINTS, 1);
    benchmark::DoNotOptimize(ComputeAbbottCurve(&density, f.profile, &curve));
  }
}
BENCHMARK(BM_AbbottCurveOfTheGrating)->Unit(benchmark::kMillisecond);

}  // namespace
