// The control chart over a series of 100 profiles of 100,000 points computing Ra on every member,
// against CParamList::Compute alone on the same members: what the chart adds to the computation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../BenchContext.h"
#include "GraphicParameterReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "ParamList.h"
#include "ParameterCatalogue.h"

namespace {

// Compares a chart frame's InitReserve with a plain loop of CParamList::Compute over the same
// series. ChartFixture builds the series, puts it in a document's bank and gives the frame the
// one-entry parameter list that the plain loop also uses. One pass of either benchmark covers all
// the members, so the times compare directly.
constexpr int kChartMembers = 100;
constexpr int kChartPoints = 100000;

int ChartNoBox(const CString&, UINT, UINT) { return IDOK; }

struct ChartFixture {
  // Declared before the frame, which keeps a pointer to it: members are destroyed in reverse
  // order, so the document outlives the frame.
  CKXDocument doc;
  CKXMatrix16Series* series = nullptr;
  std::unique_ptr<CGraphicParameterReserve> frame;
  CParamList list;
  ChartFixture() {
    const auto settings = std::filesystem::temp_directory_path() / ("q-bench-chart-" + std::to_string(getpid()));
    std::filesystem::create_directories(settings);
    setenv("QUORLANDS_REGISTRY", settings.c_str(), 1);
    SetMessageBoxHook(&ChartNoBox);
    series = new CKXMatrix16Series;
    for (int k = 0; k < kChartMembers; ++k) {
      auto* p = new CKXMatrix16(kChartPoints, 1);
      p->SetStepUnit(AXIS_X, u"\u00B5m");
      p->SetLengthUnit(AXIS_X, u"mm");
      // The step is in µm and the length in mm, hence 1000; the Z axis has the same ratio between
      // nm and µm.
      p->SetUnitRatio(AXIS_X, 1000.0);
      p->SetStep(AXIS_X, 0.5);
      p->SetStepUnit(AXIS_Z, u"nm");
      p->SetLengthUnit(AXIS_Z, u"\u00B5m");
      p->SetUnitRatio(AXIS_Z, 1000.0);
      p->SetStep(AXIS_Z, 1.0);
      // Sines of 200 points, 100 µm at this step, with a ripple of 0 to 100 added. The amplitude
      // goes from 1000 for k = 0 to 10000 for k = 9 and starts again at k = 10. The largest
      // product, 99999 * 7919, still fits in an int.
      for (int i = 0; i < kChartPoints; ++i)
        p->At(i, 0) = static_cast<LONG>(std::lround((1 + k % 10) * 1000.0 * std::sin(2 * M_PI * i / 200) + (i * 7919 % 101)));
      p->RecomputeZRange();
      series->InsertProfile(k, p);
    }
    doc.AddToBank(nullptr, series, FALSE);
    list.Set2D(TRUE);
    // The list needs its one entry before GetEntry(0) can be overwritten.
    list.SetSize(1);
    *list.GetEntry(0) = ProfileParameterCatalogue()[10];  // Ra
    frame = std::make_unique<CGraphicParameterReserve>();
    frame->m_pDocument = &doc;
    frame->m_nReserveId = 1;
    frame->m_nBankPosition = 0;
    frame->SetRect(CRect(0, 0, 600, 400));
    frame->m_ParamList.Copy(list);
    frame->m_bParamListSet = TRUE;
  }
};

ChartFixture& Series() {
  static ChartFixture f;
  return f;
}

void BM_ControlChartRa(benchmark::State& state) {
  ChartFixture& f = Series();
  for (auto _ : state) {
    f.frame->InitReserve();
    benchmark::DoNotOptimize(f.frame->m_pCurve.get());
  }
}
BENCHMARK(BM_ControlChartRa)->Unit(benchmark::kMillisecond);

void BM_ParamListComputeRaOnTheMembers(benchmark::State& state) {
  ChartFixture& f = Series();
  for (auto _ : state) {
    for (int k = 0; k < kChartMembers; ++k) f.list.Compute(f.series->GetMember(k), f.series->GetMember(k), BenchContext());
    // Read after the inner loop, so one pass stands for the whole series and not for one member.
    benchmark::DoNotOptimize(f.list.GetEntry(0)->value);
  }
}
BENCHMARK(BM_ParamListComputeRaOnTheMembers)->Unit(benchmark::kMillisecond);

}  // namespace
