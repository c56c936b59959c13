// The same work done by an independent implementation, a reference for the grain measures: the
// 10,000 discs of a 4096 x 4096 mask numbered, then their areas, boundary lengths and equivalent
// radii taken.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

extern "C" {
#include <libprocess/datafield.h>
#include <libprocess/grains.h>
}

namespace {

GwyDataField* Discs(int n, int cells) {
  GwyDataField* f = gwy_data_field_new(n, n, n * 1e-6, n * 1e-6, TRUE);
  double* d = gwy_data_field_get_data(f);
  const double c = static_cast<double>(n) / cells, radius = 0.35 * c;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double dx = std::fmod(i, c) - c / 2, dy = std::fmod(j, c) - c / 2;
      d[j * n + i] = dx * dx + dy * dy < radius * radius ? 1.0 : 0.0;
    }
  gwy_data_field_invalidate(f);
  return f;
}

void BM_PeerGrainValues4096With10000(benchmark::State& state) {
  GwyDataField* mask = Discs(4096, 100);
  std::vector<gint> grains(4096 * 4096);
  int n = 0;
  for (auto _ : state) {
    n = gwy_data_field_number_grains(mask, grains.data());
    for (GwyGrainQuantity q : {GWY_GRAIN_VALUE_PROJECTED_AREA, GWY_GRAIN_VALUE_FLAT_BOUNDARY_LENGTH,
                               GWY_GRAIN_VALUE_EQUIV_DISC_RADIUS}) {
      gdouble* values = gwy_data_field_grains_get_values(mask, nullptr, n, grains.data(), q);
      benchmark::DoNotOptimize(values[n]);
      g_free(values);
    }
  }
  state.counters["grains"] = n;
  g_object_unref(mask);
}
BENCHMARK(BM_PeerGrainValues4096With10000)->Unit(benchmark::kMillisecond);

}  // namespace
