// The statistical summary of 200 parameters with 7 statistics and the sites of 50 documents (the table
// rebuilt: lists checked, every value looked up and formatted, the cells made), against the same
// look-ups in the document's results alone, cell by cell (the table reads a population's values once a
// row).
#include <benchmark/benchmark.h>

#include <memory>

#include "KXDocument.h"
#include "ResultManager.h"
#include "SpreadSheet.h"
#include "StatParametersConfigDlg.h"
#include "StatisticalSummaryReserve.h"

namespace {

constexpr int kParameters = 200, kSites = 50;
const char16_t* const kLabels[] = {u"Mean", u"Std dev", u"Min", u"Max", u"Lower Quartile", u"Upper Quartile", u"Median"};

CResultHolder* Holder(int nKind, const CString& strLabel, const CString& strIdentifier, double dValue) {
  auto* h = new CResultHolder();
  h->m_nKind = nKind;
  h->m_strLabel = strLabel;
  h->m_strIdentifier = strIdentifier;
  h->m_strUnit = u"µm";
  h->m_dValue = dValue;
  return h;
}

// One population of 50 documents and the "Global stats" block, each with every parameter's site
// values and statistics.
struct Populations {
  CKXDocument doc;
  std::unique_ptr<CStatisticalSummaryReserve> summary;
  Populations() {
    CResultManager& r = *doc.m_pResultManager;
    for (const char16_t* group : {u"Lot", STAT_GLOBAL_GROUP_NAME}) {
      CResultHolder* g = Holder(RESULT_KIND_STAT_GROUP, group, CString(), 0);
      g->m_nGroupUid = 1;
      g->m_nSiteCount = kSites;
      r.GetHolders().AddTail(g);
      for (int p = 0; p < kParameters; ++p) {
        CString name;
        name.Format(u"P%d", p);
        for (int s = 0; s < kSites; ++s) r.GetHolders().AddTail(Holder(RESULT_KIND_SITE_VALUE, name, name, p + 0.01 * s));
        for (const char16_t* label : kLabels) {
          CResultHolder* h = Holder(RESULT_KIND_SUMMARY_STATISTIC, name, name, p);
          h->m_strStatisticName = label;
          r.GetHolders().AddTail(h);
        }
      }
    }
    r.m_nGroupCount = 1;
    r.m_nParameterCount = kParameters;
    r.m_nTotalSiteCount = kSites;
    summary = std::make_unique<CStatisticalSummaryReserve>();
    summary->m_pDocument = &doc;
    summary->SetRect(CRect(0, 0, 800, 600));
    summary->SetDefaults();
    summary->m_ColumnList.RemoveAll();
    for (const char16_t* label : kLabels) summary->m_ColumnList.Add(label);
    for (int s = 0; s < kSites; ++s) summary->m_ColumnList.Add(MakeSiteDefinition(1, s, 1, 1));
  }
};

Populations& Shared() {
  static Populations p;
  return p;
}

void BM_SummaryTable(benchmark::State& state) {
  Populations& p = Shared();
  for (auto _ : state) {
    p.summary->InitReserve();
    benchmark::DoNotOptimize(p.summary->m_pTable->GetCellCount());
  }
}
BENCHMARK(BM_SummaryTable)->Unit(benchmark::kMillisecond);

void BM_SummaryLookupsAlone(benchmark::State& state) {
  Populations& p = Shared();
  const CResultManager& r = *p.doc.m_pResultManager;
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kParameters; ++i) {
      const CString& name = p.summary->m_RowList[i];
      for (const char16_t* label : kLabels) {
        double v = 0;
        CString unit;
        r.GetParameterStatistic(CString(), TRUE, name, label, v, unit);
        sum += v;
      }
      for (int s = 0; s < kSites; ++s) {
        CArray<double, double> values;
        CString unit;
        r.GetParameterSiteValues(u"Lot", FALSE, name, values, unit);
        sum += values[s];
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SummaryLookupsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
