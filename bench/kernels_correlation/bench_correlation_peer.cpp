// The same work done by an independent implementation: the two-dimensional autocorrelation and an
// FFT cross-correlation of two 2048 x 2048 fields.
#include <benchmark/benchmark.h>

#include <cmath>

extern "C" {
#include <libprocess/correlation.h>
#include <libprocess/datafield.h>
#include <libprocess/stats.h>
}

namespace {

constexpr int kSide = 2048;

// Point (i, j) of a field shifted by (dx, dy) equals point (i + dx, j + dy) of the unshifted one
// wherever both exist, so MakeField(17, -9) gives a known displacement.
GwyDataField* MakeField(int dx, int dy) {
  GwyDataField* f = gwy_data_field_new(kSide, kSide, kSide * 1e-6, kSide * 1e-6, FALSE);
  double* d = gwy_data_field_get_data(f);
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      const int x = i + dx, y = j + dy;
      // The casts come before the products so that negative coordinates, such as y = -9 in the
      // first row, wrap modulo 2^32 instead of overflowing a signed int.
      unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
      h = h * 1664525u + 1013904223u;
      // The shift keeps the top ten bits, 0 to 1023, so the roughness runs from -512 to 511 around
      // a wave of amplitude 5000.
      d[j * kSide + i] = 1e-9 * (5000.0 * std::sin(x * 0.01) * std::cos(y * 0.013) + static_cast<int>(h >> 22) - 512);
    }
  return f;
}

void BM_PeerAutocorrelation2048(benchmark::State& state) {
  GwyDataField* f = MakeField(0, 0);
  for (auto _ : state) {
    // The 1 x 1 size is only a placeholder: the autocorrelation resizes its target.
    GwyDataField* acf = gwy_data_field_new(1, 1, 1, 1, FALSE);
    gwy_data_field_2dacf(f, acf);
    benchmark::DoNotOptimize(acf);
    g_object_unref(acf);
  }
  g_object_unref(f);
}
BENCHMARK(BM_PeerAutocorrelation2048)->Unit(benchmark::kMillisecond);

void BM_PeerCrossCorrelationFFT2048(benchmark::State& state) {
  GwyDataField* a = MakeField(0, 0);
  GwyDataField* b = MakeField(17, -9);
  for (auto _ : state) {
    GwyDataField* score = gwy_data_field_new_alike(a, FALSE);
    gwy_data_field_correlate(a, b, score, GWY_CORRELATION_FFT);
    benchmark::DoNotOptimize(score);
    g_object_unref(score);
  }
  g_object_unref(a);
  g_object_unref(b);
}
BENCHMARK(BM_PeerCrossCorrelationFFT2048)->Unit(benchmark::kMillisecond);

}  // namespace
