// The parameter table on a 4096 x 4096 surface with the default areal list: the frame's whole
// recomputation (values, publication, text) and the list's computation alone; the frame's own share
// is the difference. One sample changes before each run, untimed, as after an edit: no run finds
// the last one's results.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "ComputationSettings.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ParallelFor.h"
#include "ParamList.h"
#include "ParametersReserve.h"
#include "StandardColors.h"

namespace {

constexpr int kN = 4096;

// The text frame's control needs a display: none is asked for.
const bool kOffscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;

CKXMatrix16* Waves() {
  auto* m = new CKXMatrix16(kN, kN);
  m->SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00B5m", (kN - 1) * 0.001, (kN - 1) * 0.001, FALSE, 0.001);
  for (int j = 0; j < kN; ++j)
    for (int i = 0; i < kN; ++i)
      m->At(i, j) = static_cast<LONG>(std::lround(800 * std::sin(i / 37.0) * std::cos(j / 53.0) + (i * 7 + j * 13) % 41));
  m->RecomputeZRange();
  return m;
}

struct TTable {
  CKXDocument doc;
  CKXMatrix16* surface = nullptr;
  std::unique_ptr<CParametersReserve> frame;
  TTable() {
    CreateDefaultPalettes(doc.m_Palettes);
    doc.m_nPaletteCount = 4;
    surface = Waves();
    doc.AddToBank(nullptr, surface, FALSE);
    doc.m_ParamList3D.Set2D(FALSE);
    doc.m_ParamList3D.LoadFromProfile();
    frame = std::make_unique<CParametersReserve>();
    frame->m_pDocument = &doc;
    frame->m_nBankPosition = 0;
    frame->m_nReserveId = 1;
    frame->SetRect(CRect(0, 0, 500, 600));
    frame->m_ParamList.Copy(doc.m_ParamList3D);
  }
};

TTable& Table() {
  static TTable t;
  return t;
}

void BM_TableRecompute(benchmark::State& state) {
  (void)kOffscreen;
  TTable& t = Table();
  for (auto _ : state) {
    state.PauseTiming();
    t.surface->At(0, 0) ^= 1;
    t.surface->RecomputeZRange();
    state.ResumeTiming();
    benchmark::DoNotOptimize(t.frame->InitReserve());
  }
}
BENCHMARK(BM_TableRecompute)->Unit(benchmark::kMillisecond)->Iterations(3);

// The list alone on 1 and 2 threads (0: the hardware's count): the values are the same for every
// count, the second thread must pay.
void BM_ListComputeAlone(benchmark::State& state) {
  TTable& t = Table();
  qpar::SetThreadCount(static_cast<int>(state.range(0)));
  CParamList list;
  list.Copy(t.doc.m_ParamList3D);
  for (auto _ : state) {
    state.PauseTiming();
    t.surface->At(0, 0) ^= 1;
    t.surface->RecomputeZRange();
    state.ResumeTiming();
    list.ResetResults();
    ComputeInStudiableUnits(list, t.surface, nullptr);
    benchmark::DoNotOptimize(list.GetEntry(0)->value);
  }
  qpar::SetThreadCount(0);
}
BENCHMARK(BM_ListComputeAlone)->ArgName("threads")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The areal table's 30 values the peer benchmark computes (the filtered ones at 0.08 mm), alone on
// 1 and 2 threads (0: the hardware's count): values that share no computation run at once. Pin it to
// two cores, with repetitions interleaved.
void BM_IsoTableAlone(benchmark::State& state) {
  TTable& t = Table();
  static const int kIds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 16, 17, 18, 19, 20, 21,
                             22, 23, 24, 25, 26, 27, 28, 36, 37, 38, 39, 40, 41};
  CParamList list;
  list.Set2D(FALSE);
  list.SetSize(static_cast<int>(std::size(kIds)));
  for (int i = 0; i < list.GetCount(); ++i) {
    TParamEntry e = *GetCatalogueRow(FALSE, kIds[i]);
    if (e.filterType != 0) e.cutoff = 0.08;
    list.SetEntry(i, e);
  }
  const CComputationContext context = ComputationContextFromSettings();
  qpar::SetThreadCount(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    t.surface->At(0, 0) ^= 1;
    t.surface->RecomputeZRange();
    state.ResumeTiming();
    list.Compute(t.surface, t.surface, context);
    benchmark::DoNotOptimize(list.GetEntry(0)->value);
  }
  qpar::SetThreadCount(0);
}
BENCHMARK(BM_IsoTableAlone)->ArgName("threads")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
