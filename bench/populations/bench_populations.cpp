// Imports a population of P parameters in F documents: the definition file lists the same document F
// times (as a hostile one may, 42 KB of files), or F documents of their own. Each iteration is one
// whole import, values table written; "values" is P x F. The import is linear in files and values:
// 1000 x 1000 takes well under a second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ResultManager.h"
#include "ResultOwner.h"
#include "StatisticsFiles.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder() {
  static const fs::path dir = [] {
    std::string t = (fs::temp_directory_path() / "q_bench_populations.XXXXXX").string();
    return fs::path(::mkdtemp(t.data()));
  }();
  return dir;
}

// The document's results file as a save writes it.
void WriteResults(const fs::path& doc, int nParameters) {
  std::ofstream(doc) << "doc";
  IResultOwner owner;
  CResultManager results(&owner);
  for (int k = 0; k < nParameters; ++k) {
    CString label, id;
    label.Format(u"Parameter %d", k);
    id.Format(u"P%d", k);
    results.AddResult(1, label, u"um", k + 0.25, id);
  }
  results.WriteResultsForStatistics(GetDocumentResultsFileName(CString::FromUtf8(doc.string())));
}

// The definition file of one group: the same document, or distinct ones.
CString MakePopulation(int nParameters, int nDocuments, bool bSameDocument) {
  const fs::path dir = Folder() / (std::to_string(nParameters) + "x" + std::to_string(nDocuments) +
                                   (bSameDocument ? "same" : "distinct"));
  fs::create_directories(dir);
  std::string list;
  for (int f = 0; f < nDocuments; ++f) {
    const fs::path doc = dir / ("d" + std::to_string(bSameDocument ? 0 : f) + ".qrl");
    if (f == 0 || !bSameDocument) WriteResults(doc, nParameters);
    list += doc.string() + "\n";
  }
  const fs::path definition = dir / "pop.sts";
  std::ofstream(definition) << "KX_STATISTICS_FILE\n\nGROUP_NUMBERS 1\nGROUP_NEXT_UID 1\nHEADER_END\n\nGROUP1\n"
                               "GROUP_NAME g\nGROUP_UID 0\nFILE_LIST_BEGIN\n"
                            << list << "FILE_LIST_END\nGROUP_END\n";
  return CString::FromUtf8(definition.string());
}

void BM_ImportPopulation(benchmark::State& state) {
  const int p = static_cast<int>(state.range(0)), f = static_cast<int>(state.range(1));
  const CString definition = MakePopulation(p, f, state.range(2) != 0);
  IResultOwner owner;
  for (auto _ : state) {
    auto results = std::make_unique<CResultManager>(&owner);
    results->ImportResultsForStatFromDocuments(definition);
    if (!results->IsStatisticsLoaded()) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(results->GetHolders().GetCount());
    // closing the population is not part of opening it
    state.PauseTiming();
    results.reset();
    state.ResumeTiming();
  }
  state.counters["values"] = static_cast<double>(p) * f;
}
BENCHMARK(BM_ImportPopulation)
    ->Args({100, 100, 1})
    ->Args({1000, 1000, 1})
    ->Args({1000, 1000, 0})
    ->Args({50, 20000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
