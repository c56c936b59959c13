// The same work done by an independent implementation: a ball-shaped tip dilated then eroded over
// the surface (grey closing), a flat disc closing, and a bilinear turn by 30 degrees.
#include <benchmark/benchmark.h>

#include <cmath>

extern "C" {
#include <libprocess/datafield.h>
#include <libprocess/elliptic.h>
#include <libprocess/filters.h>
#include <libprocess/tip.h>
}

namespace {

GwyDataField* MakeField(int n) {
  GwyDataField* f = gwy_data_field_new(n, n, n * 1e-6, n * 1e-6, FALSE);
  double* d = gwy_data_field_get_data(f);
  // This seed and the row-by-row order of the draws must match MakeSurface in the other geometry
  // benchmark, or the two would work on different roughness.
  unsigned seed = 12345;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      d[j * n + i] = 1e-9 * (5000.0 * std::sin(i * 0.01) * std::cos(j * 0.013) + static_cast<int>(seed >> 22) - 512);
    }
  return f;
}

// The lower half of a ball of radius r points (an upward tip for dilation).
GwyDataField* BallTip(int r) {
  // The odd side puts the apex on a point, (r, r): radius 10 gives a 21 x 21 tip.
  const int n = 2 * r + 1;
  GwyDataField* t = gwy_data_field_new(n, n, n * 1e-6, n * 1e-6, TRUE);
  double* d = gwy_data_field_get_data(t);
  const double R = r * 1e-6;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double u = (i - r) * 1e-6, v = (j - r) * 1e-6, q = R * R - u * u - v * v;
      // Heights are measured down from the apex, which is 0. With r = 10, six points from the
      // centre gives sqrt(100 - 36) - 10 = -2 um. Points outside the ball get -R, the height of
      // its rim, so the square's corners add no step.
      d[j * n + i] = q >= 0 ? std::sqrt(q) - R : -R;
    }
  return t;
}

void BM_PeerBallClosing2048Radius10(benchmark::State& state) {
  GwyDataField* f = MakeField(2048);
  GwyDataField* tip = BallTip(10);
  for (auto _ : state) {
    // Dilation followed by erosion with the same tip makes the closing. Both calls return the
    // target field passed to them, so releasing dil and clo frees the two fields allocated here.
    GwyDataField* dil = gwy_tip_dilation(tip, f, gwy_data_field_new_alike(f, FALSE), nullptr, nullptr);
    GwyDataField* clo = gwy_tip_erosion(tip, dil, gwy_data_field_new_alike(f, FALSE), nullptr, nullptr);
    benchmark::DoNotOptimize(clo);
    g_object_unref(dil);
    g_object_unref(clo);
  }
  g_object_unref(tip);
  g_object_unref(f);
}
// Iterations(1) fixes a single timed pass instead of letting the library choose the count.
BENCHMARK(BM_PeerBallClosing2048Radius10)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PeerFlatDiscClosing2048Radius10(benchmark::State& state) {
  GwyDataField* f = MakeField(2048);
  // The kernel starts at zero and the ellipse fill sets the inscribed disc to 1, which leaves the
  // corners of the 21 x 21 square out of the neighbourhood.
  GwyDataField* kernel = gwy_data_field_new(21, 21, 21, 21, TRUE);
  gwy_data_field_elliptic_area_fill(kernel, 0, 0, 21, 21, 1.0);
  for (auto _ : state) {
    // The filter works in place, so it gets a fresh copy each pass; otherwise later passes would
    // close an already closed surface. The copy is included in the time.
    GwyDataField* g = gwy_data_field_duplicate(f);
    gwy_data_field_area_filter_min_max(g, kernel, GWY_MIN_MAX_FILTER_CLOSING, 0, 0, 2048, 2048);
    benchmark::DoNotOptimize(g);
    g_object_unref(g);
  }
  g_object_unref(kernel);
  g_object_unref(f);
}
BENCHMARK(BM_PeerFlatDiscClosing2048Radius10)->Unit(benchmark::kMillisecond);

void BM_PeerRotate4096By30(benchmark::State& state) {
  GwyDataField* f = MakeField(4096);
  for (auto _ : state) {
    // The angle is in radians. EXPAND enlarges the result to hold the whole turned field, about
    // 4096 * (cos 30 + sin 30) = 5595 points a side, while CUT keeps interior data only.
    GwyDataField* r = gwy_data_field_new_rotated(f, nullptr, 30.0 * M_PI / 180.0, GWY_INTERPOLATION_LINEAR,
                                                 state.range(0) ? GWY_ROTATE_RESIZE_EXPAND : GWY_ROTATE_RESIZE_CUT);
    benchmark::DoNotOptimize(r);
    g_object_unref(r);
  }
  g_object_unref(f);
}
BENCHMARK(BM_PeerRotate4096By30)->Arg(0)->Arg(1)->ArgNames({"outer"})->Unit(benchmark::kMillisecond);

void BM_PeerRotate2048By30Inner(benchmark::State& state) {
  GwyDataField* f = MakeField(2048);
  for (auto _ : state) {
    GwyDataField* r = gwy_data_field_new_rotated(f, nullptr, 30.0 * M_PI / 180.0, GWY_INTERPOLATION_LINEAR,
                                                 GWY_ROTATE_RESIZE_CUT);
    benchmark::DoNotOptimize(r);
    g_object_unref(r);
  }
  g_object_unref(f);
}
BENCHMARK(BM_PeerRotate2048By30Inner)->Unit(benchmark::kMillisecond);

}  // namespace
