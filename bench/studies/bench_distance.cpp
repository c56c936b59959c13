// The distance frame measuring five pairs of bars with the circle and line fits on a 1,000,000-point
// profile, against the two fits alone on the same five spans.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "DistanceMeasurementReserve.h"
#include "FormFit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MeasurementViews.h"

namespace distance_bench {

// Times ComputeMeasures of a distance frame beside direct calls of the sphere and line fits. Both
// use the profile and the bar positions of one shared Fixture, so moving a bar changes the work of
// both. The direct version turns each pair of bars into a mask, while the frame's version ends
// with a check against the known radius of the arc.
constexpr int kPoints = 1000000;
constexpr int kPairs = 5;

struct Fixture {
  CKXDocument doc;
  CKXMatrix16* profile = nullptr;
  std::unique_ptr<C2DDistanceMeasurementReserve> frame;
  Fixture() {
    const auto settings = std::filesystem::temp_directory_path() / ("q-bench-distance-" + std::to_string(getpid()));
    std::filesystem::create_directories(settings);
    setenv("QUORLANDS_REGISTRY", settings.c_str(), 1);
    // an arc of 5 mm radius, 5 mm long, in nm
    profile = new CKXMatrix16(kPoints, 1);
    for (int i = 0; i < kPoints; ++i) {
      // x is in mm, from -2.5 at the first point to 0 in the middle, and the height is converted
      // to nm. The middle gives 0; the first point gives sqrt(18.75) - 5 = -0.669873 mm, stored as
      // -669873.
      const double x = (i - kPoints / 2) * 5e-6;
      profile->At(i, 0) = static_cast<LONG>(std::lround((std::sqrt(25.0 - x * x) - 5.0) * 1e6));
    }
    profile->SetStepUnit(AXIS_X, u"\u00B5m");
    profile->SetLengthUnit(AXIS_X, u"mm");
    profile->SetUnitRatio(AXIS_X, 1000.0);
    // 0.005 µm is the 5e-6 mm used for x above. The two must change together, or the profile would
    // no longer have a radius of 5 mm.
    profile->SetStep(AXIS_X, 0.005);
    profile->SetStepUnit(AXIS_Z, u"nm");
    profile->SetLengthUnit(AXIS_Z, u"\u00B5m");
    profile->SetUnitRatio(AXIS_Z, 1000.0);
    profile->SetStep(AXIS_Z, 1.0);
    profile->RecomputeZRange();
    doc.AddToBank(nullptr, profile, FALSE);
    frame = std::make_unique<C2DDistanceMeasurementReserve>();
    frame->m_pDocument = &doc;
    frame->m_nReserveId = 1;
    frame->m_nBankPosition = 0;
    frame->SetRect(CRect(0, 0, 600, 400));
    frame->m_nNbMeasures = kPairs;
    frame->ActivatePairs();
    // Ten bars from 0.05 to 0.86 of the length. The pairs are 0.05 to 0.14, 0.23 to 0.32 and so
    // on: separate spans of 9 %, about 90,000 points each.
    for (int k = 0; k < 2 * kPairs; ++k) frame->m_Bars[k].m_dPosition = 0.05 + 0.09 * k;
    for (int v = 0; v < DISTANCE_VALUE_COUNT; ++v) frame->m_Descriptors[v]->m_bVisible = TRUE;
    frame->InitReserve();
  }
};

Fixture& Arc() {
  static Fixture f;
  return f;
}

void BM_DistanceComputeMeasuresFivePairs(benchmark::State& state) {
  Fixture& f = Arc();
  for (auto _ : state) {
    f.frame->ComputeMeasures();
    benchmark::DoNotOptimize(f.frame->m_Values[DISTANCE_RADIUS][kPairs - 1]);
  }
  // Checked once, outside the timing, on the first pair. The tolerance is 0.005 mm, so 5.004
  // passes and 5.006 does not.
  if (std::fabs(f.frame->m_Values[DISTANCE_RADIUS][0] - 5.0) > 0.005) state.SkipWithError("the arc's radius was not found");
}
BENCHMARK(BM_DistanceComputeMeasuresFivePairs)->Unit(benchmark::kMillisecond);

void BM_CircleAndLineFitsOnFiveSpans(benchmark::State& state) {
  Fixture& f = Arc();
  CMask mask(kPoints, 1);
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      const int k1 = FractionToSampleIndex(f.frame->m_Bars[2 * i].m_dPosition, kPoints);
      const int k2 = FractionToSampleIndex(f.frame->m_Bars[2 * i + 1].m_dPosition, kPoints);
      // Clears the previous pair's span, which would otherwise take part in this fit. This filling
      // is part of the measured time.
      mask.Fill(MASK_NOT_MEASURED);
      for (int k = k1; k <= k2; ++k) mask.Cell(k, 0) = MASK_MEASURED;
      CKXMatrix16* form = nullptr;
      double radius = 0;
      benchmark::DoNotOptimize(FitAndRemoveSphere(f.profile, &form, radius, &mask));
      delete form;
      // Reset so that the second fit starts from null like the first, and the next delete cannot
      // meet the pointer already freed.
      form = nullptr;
      CPolynome line;
      benchmark::DoNotOptimize(FitAndRemoveForm(1, f.profile, &form, &mask, nullptr, nullptr, &line));
      delete form;
    }
  }
}
BENCHMARK(BM_CircleAndLineFitsOnFiveSpans)->Unit(benchmark::kMillisecond);

}  // namespace distance_bench
