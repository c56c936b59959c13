// The control chart computing its values profile and statistics over a population of 10,000
// documents against the result manager's lookup of the values alone: the frame's share is small.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "KXDocument.h"
#include "MessageBoxes.h"
#include "ResultManager.h"
#include "StatisticsFiles.h"
#include "TrendPlotReserve.h"

namespace {

// Times a control chart's InitReserve beside a bare GetParameterSiteValues call on the same result
// manager. Both benchmarks share one Fixture, built on first use, which writes a result file per
// document, imports them through a definition file and binds the chart to the filled document.
// Each pass counts as kDocuments items, so the two item rates compare directly.
constexpr int kDocuments = 10000;

struct Fixture {
  CKXDocument doc;
  std::unique_ptr<CTrendPlotReserve> chart;
  Fixture() {
    const auto dir = std::filesystem::temp_directory_path() / ("q-bench-statistics-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("QUORLANDS_REGISTRY", (dir / "registry").c_str(), 1);
    SetMessageBoxHook([](const CString&, UINT, UINT) { return static_cast<int>(IDOK); });
    TStatFileGroupList groups;
    for (int g = 0; g < 4; ++g) {
      auto group = std::make_unique<TStatFileGroup>();
      group->m_strName.Format(u"Lot %d", g + 1);
      group->m_nUid = g + 1;
      // Four groups of 10000 / 4 = 2500 documents. Keep kDocuments a multiple of four, or the
      // files would number fewer than the items reported by the benchmarks.
      for (int k = 0; k < kDocuments / 4; ++k) {
        const std::string doc = (dir / ("d" + std::to_string(g) + "_" + std::to_string(k) + ".qrl")).string();
        std::ofstream(doc) << "doc";
        CResultManager r(nullptr);
        // Scatters the values between 1.0 and 1.999 without a random source: k = 1 gives 919, so
        // 1.919, and k = 2 gives 838, so 1.838.
        r.AddResult(1, u"Sa", u"µm", 1.0 + 0.001 * ((k * 7919) % 1000), u"");
        r.WriteResultsForStatistics(GetDocumentResultsFileName(CString::FromUtf8(doc)));
        group->m_Files.AddTail(CString::FromUtf8(doc));
      }
      groups.push_back(std::move(group));
    }
    const CString source = CString::FromUtf8((dir / "pop.sts").string());
    WriteStatisticsDefinitionFile(source, groups, *doc.m_pResultManager);
    doc.m_pResultManager->ImportResultsForStatFromDocuments(source);
    chart = std::make_unique<CTrendPlotReserve>();
    chart->m_pDocument = &doc;
    chart->m_sParamName = u"Sa";
    chart->SetRect(CRect(0, 0, 800, 500));
    // Has to come after the import, which is given the definition file inside this folder.
    std::filesystem::remove_all(dir);
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_ControlChartCompute(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(f.chart->InitReserve());
  state.SetItemsProcessed(state.iterations() * kDocuments);
}
BENCHMARK(BM_ControlChartCompute)->Unit(benchmark::kMillisecond);

void BM_SiteValuesLookupAlone(benchmark::State& state) {
  Fixture& f = Shared();
  CArray<double, double> values;
  CString unit;
  for (auto _ : state) {
    f.doc.m_pResultManager->GetParameterSiteValues(CString(), TRUE, u"Sa", values, unit);
    benchmark::DoNotOptimize(values.GetData());
  }
  state.SetItemsProcessed(state.iterations() * kDocuments);
}
BENCHMARK(BM_SiteValuesLookupAlone)->Unit(benchmark::kMillisecond);

}  // namespace
