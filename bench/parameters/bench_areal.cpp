// The areal parameter list on a large surface: the whole catalogue (54 entries, one run) and its ISO
// subset; the side of the surface is the argument.
#include <benchmark/benchmark.h>

#include <map>

#include "../BenchContext.h"
#include "BenchSurfaces.h"
#include "ParamList.h"

namespace {

const CKXMatrix16& Surface(int n) {
  static std::map<int, std::unique_ptr<CKXMatrix16>> cache;
  auto& p = cache[n];
  if (!p) p = MakeBenchSurface(n);
  return *p;
}

void FillList(CParamList& list, std::initializer_list<int> ids) {
  list.Set2D(FALSE);
  list.SetSize(static_cast<int>(ids.size()));
  int i = 0;
  for (int id : ids) list.SetEntry(i++, *GetCatalogueRow(FALSE, id));
}

void BM_ArealWholeCatalogue(benchmark::State& state) {
  const CKXMatrix16& s = Surface(static_cast<int>(state.range(0)));
  CParamList list;
  list.Set2D(FALSE);
  list.SetSize(AREAL_PARAMETER_COUNT);
  for (int id = 0; id < AREAL_PARAMETER_COUNT; ++id) list.SetEntry(id, *GetCatalogueRow(FALSE, id));
  for (auto _ : state) {
    list.Compute(const_cast<CKXMatrix16*>(&s), const_cast<CKXMatrix16*>(&s), BenchContext());
    benchmark::DoNotOptimize(list.GetEntry(0)->value);
  }
}
BENCHMARK(BM_ArealWholeCatalogue)->Arg(1024)->Arg(4096)->Unit(benchmark::kSecond)->Iterations(1);

// Sa, Sq, Ssk, Sku, Sp, Sv, St, Sdq, Sdr, Str, Sal, Smr, Sdc, Vmp, Vmc, Vvc, Vvv: what the peer's
// statistics, surface slope and area, cumulative height distribution and autocorrelation give.
void BM_ArealIsoSubset(benchmark::State& state) {
  const CKXMatrix16& s = Surface(static_cast<int>(state.range(0)));
  CParamList list;
  FillList(list, {0, 1, 5, 6, 2, 3, 4, 14, 16, 25, 26, 8, 9, 38, 39, 40, 41});
  for (auto _ : state) {
    list.Compute(const_cast<CKXMatrix16*>(&s), const_cast<CKXMatrix16*>(&s), BenchContext());
    benchmark::DoNotOptimize(list.GetEntry(0)->value);
  }
  for (int i = 0; i < list.GetCount(); ++i) {
    WCHAR name[10] = {};
    for (int k = 0; k < 9 && list.GetEntry(i)->name[k]; ++k) name[k] = list.GetEntry(i)->name[k];
    std::string key;
    for (int k = 0; name[k]; ++k) key += static_cast<char>(name[k]);
    state.counters[key] = list.GetEntry(i)->value;
  }
}
BENCHMARK(BM_ArealIsoSubset)->Arg(512)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
