// The peer library's watershed grain marking and raw watershed on the same surface, for speed
// comparison, in the same process as ours (bench_shapes.cpp is linked in). The conversion to the
// peer's field is outside the timed loop.
#include <benchmark/benchmark.h>

#include <libprocess/datafield.h>
#include <libprocess/grains.h>

#include "BenchSurfaces.h"

namespace {

GwyDataField* PeerField() {
  static GwyDataField* field = [] {
    const auto s = MakeBenchSurface();
    GwyDataField* f = gwy_data_field_new(s->m_nx, s->GetNy(), 1.0, 1.0, FALSE);
    gdouble* d = gwy_data_field_get_data(f);
    for (size_t i = 0; i < s->GetSampleCount(); ++i) d[i] = s->GetSamples()[i];
    return f;
  }();
  return field;
}

void BM_PeerWatershedGrains(benchmark::State& state) {
  GwyDataField* field = PeerField();
  GwyDataField* grains = gwy_data_field_new_alike(field, TRUE);
  for (auto _ : state) {
    gwy_data_field_grains_mark_watershed(field, grains, 10, 1, 0.1, 20, 0.1, FALSE, TRUE);
    benchmark::DoNotOptimize(gwy_data_field_get_data(grains));
  }
  g_object_unref(grains);
}
BENCHMARK(BM_PeerWatershedGrains)->Unit(benchmark::kMillisecond);

// The peer's raw watershed: every point poured into the basin of its minimum, no pruning; the
// counterpart of flooding alone.
void BM_PeerWaterpour(benchmark::State& state) {
  GwyDataField* field = PeerField();
  GwyDataField* result = gwy_data_field_new_alike(field, TRUE);
  gint nBasins = 0;
  for (auto _ : state) {
    nBasins = gwy_data_field_waterpour(field, result, nullptr);
    benchmark::DoNotOptimize(gwy_data_field_get_data(result));
  }
  state.counters["motifs"] = nBasins;
  g_object_unref(result);
}
BENCHMARK(BM_PeerWaterpour)->Unit(benchmark::kMillisecond);

}  // namespace
