// The same work done by an independent implementation, a reference for the volume of islands:
// the points above 20 % of the height range marked on a 4096 x 4096 field of 5,000 cones, the
// marked regions numbered, then their volumes, highest points and areas taken.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

extern "C" {
#include <libprocess/datafield.h>
#include <libprocess/grains.h>
}

namespace {

GwyDataField* Cones(int n, int columns, int rows) {
  GwyDataField* f = gwy_data_field_new(n, n, n * 1e-6, n * 1e-6, TRUE);
  double* d = gwy_data_field_get_data(f);
  const double cw = static_cast<double>(n) / columns, ch = static_cast<double>(n) / rows;
  const double radius = 0.4 * std::min(cw, ch);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double dx = std::fmod(i, cw) - cw / 2, dy = std::fmod(j, ch) - ch / 2;
      const double r = std::sqrt(dx * dx + dy * dy);
      d[j * n + i] = r < radius ? 1e-9 * std::trunc(1000 * (radius - r)) : 0;
    }
  gwy_data_field_invalidate(f);
  return f;
}

void BM_PeerIslands4096With5000(benchmark::State& state) {
  GwyDataField* f = Cones(4096, 100, 50);
  GwyDataField* mask = gwy_data_field_new_alike(f, TRUE);
  std::vector<gint> grains(4096 * 4096);
  int n = 0;
  for (auto _ : state) {
    gwy_data_field_grains_mark_height(f, mask, 20.0, FALSE);
    n = gwy_data_field_number_grains(mask, grains.data());
    gdouble* volume = gwy_data_field_grains_get_values(f, nullptr, n, grains.data(), GWY_GRAIN_VALUE_VOLUME_0);
    gdouble* highest = gwy_data_field_grains_get_values(f, nullptr, n, grains.data(), GWY_GRAIN_VALUE_MAXIMUM);
    gdouble* area = gwy_data_field_grains_get_values(f, nullptr, n, grains.data(), GWY_GRAIN_VALUE_PROJECTED_AREA);
    benchmark::DoNotOptimize(volume[n]);
    g_free(volume);
    g_free(highest);
    g_free(area);
  }
  state.counters["islands"] = n;
  g_object_unref(mask);
  g_object_unref(f);
}
BENCHMARK(BM_PeerIslands4096With5000)->Unit(benchmark::kMillisecond);

}  // namespace
