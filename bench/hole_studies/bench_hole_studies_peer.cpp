// The same work done by an independent implementation, a reference for the plane method of the
// volume of a hole: on a 4096 x 4096 field holding one spherical dimple, a plane fitted on the
// points outside a circle of 1000 corners, then the volume between the field and that plane inside
// the circle.
#include <benchmark/benchmark.h>

#include <cmath>

extern "C" {
#include <libprocess/datafield.h>
#include <libprocess/level.h>
#include <libprocess/stats.h>
}

namespace {

constexpr int kN = 4096;

void BM_PeerHoleVolumeUnderPlane(benchmark::State& state) {
  GwyDataField* f = gwy_data_field_new(kN, kN, kN * 1e-6, kN * 1e-6, TRUE);
  double* d = gwy_data_field_get_data(f);
  const double rho = 3000, h = 600, a2 = h * (2 * rho - h);
  for (int j = 0; j < kN; ++j)
    for (int i = 0; i < kN; ++i) {
      const double r2 = (i - 2048.0) * (i - 2048.0) + (j - 2048.0) * (j - 2048.0);
      d[j * kN + i] = r2 < a2 ? -1e-9 * std::trunc(1000 * (std::sqrt(rho * rho - r2) - (rho - h))) : 0;
    }
  gwy_data_field_invalidate(f);
  // The inside of the contour (the polygon's circle, radius 0.45 of the side) marked 1.
  GwyDataField* inside = gwy_data_field_new_alike(f, TRUE);
  double* m = gwy_data_field_get_data(inside);
  const double R = 0.45 * (kN - 1);
  for (int j = 0; j < kN; ++j)
    for (int i = 0; i < kN; ++i) m[j * kN + i] = (i - 2047.5) * (i - 2047.5) + (j - 2047.5) * (j - 2047.5) < R * R;
  GwyDataField* basis = gwy_data_field_new_alike(f, TRUE);
  double volume = 0;
  for (auto _ : state) {
    gdouble a = 0, bx = 0, by = 0;
    gwy_data_field_area_fit_plane_mask(f, inside, GWY_MASK_EXCLUDE, 0, 0, kN, kN, &a, &bx, &by);
    double* b = gwy_data_field_get_data(basis);
    for (int j = 0; j < kN; ++j)
      for (int i = 0; i < kN; ++i) b[j * kN + i] = a + bx * i + by * j;
    gwy_data_field_invalidate(basis);
    volume = gwy_data_field_area_get_volume(f, basis, inside, 0, 0, kN, kN);
    benchmark::DoNotOptimize(volume);
  }
  state.counters["volume_m3"] = volume;
  g_object_unref(basis);
  g_object_unref(inside);
  g_object_unref(f);
}
BENCHMARK(BM_PeerHoleVolumeUnderPlane)->Unit(benchmark::kMillisecond);

}  // namespace
