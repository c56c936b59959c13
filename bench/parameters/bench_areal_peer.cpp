// The areal ISO subset by the peer library on the same surface: statistics (kurtosis there is the
// excess one), extremes, surface slope (Sdq) and area (Sdr), the cumulative height distribution
// (material ratio; the volumes integrated from it) and the 2-D autocorrelation (Str, Sal). The
// conversion to the peer's field is outside the timed loop.
#include <benchmark/benchmark.h>

#include <libprocess/datafield.h>
#include <libprocess/dataline.h>
#include <libprocess/stats.h>

#include <cmath>
#include <map>

#include "BenchSurfaces.h"

namespace {

GwyDataField* PeerField(int n) {
  static std::map<int, GwyDataField*> cache;
  GwyDataField*& f = cache[n];
  if (f) return f;
  const auto p = MakeBenchSurface(n);
  const double dx = p->GetStepMm(1), dz = p->GetStepMm(3);
  f = gwy_data_field_new(n, n, n * dx, n * dx, FALSE);
  gdouble* d = gwy_data_field_get_data(f);
  for (size_t i = 0; i < p->GetSampleCount(); ++i) d[i] = p->GetSamples()[i] * dz;
  return f;
}

// Material above (void below) the level of ratio p, per unit area, from the cumulative distribution.
void VolumesFromCdh(GwyDataLine* cdh, double zMin, double zMax, double& vmp, double& vmc, double& vvc, double& vvv) {
  const int n = gwy_data_line_get_res(cdh);
  const gdouble* c = gwy_data_line_get_data(cdh);  // fraction of points at or below each level
  const double dz = (zMax - zMin) / n;
  auto level = [&](double ratio) {  // height where the material ratio (fraction above) is ratio
    for (int i = 0; i < n; ++i)
      if (1 - c[i] <= ratio) return zMin + (i + 0.5) * dz;
    return zMax;
  };
  auto above = [&](double h) {
    double v = 0;
    for (int i = 0; i < n; ++i) {
      const double z = zMin + (i + 0.5) * dz;
      if (z > h) v += (z - h) * (c[i] - (i ? c[i - 1] : 0));
    }
    return v;
  };
  auto below = [&](double h) {
    double v = 0;
    for (int i = 0; i < n; ++i) {
      const double z = zMin + (i + 0.5) * dz;
      if (z < h) v += (h - z) * (c[i] - (i ? c[i - 1] : 0));
    }
    return v;
  };
  const double c1 = level(0.1), c2 = level(0.8);
  vmp = above(c1);
  vmc = above(c2) - vmp;
  vvc = below(c1) - below(c2);
  vvv = below(c2);
}

void BM_PeerIsoSubset(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  GwyDataField* f = PeerField(n);
  double avg = 0, ra = 0, rms = 0, skew = 0, kurt = 0, mn = 0, mx = 0, slope = 0, area = 0;
  double vmp = 0, vmc = 0, vvc = 0, vvv = 0;
  for (auto _ : state) {
    gwy_data_field_get_stats(f, &avg, &ra, &rms, &skew, &kurt);
    gwy_data_field_get_min_max(f, &mn, &mx);
    slope = gwy_data_field_get_surface_slope(f);
    area = gwy_data_field_get_surface_area(f);
    GwyDataLine* cdh = gwy_data_line_new(1000, 1.0, FALSE);
    gwy_data_field_cdh(f, cdh, 1000);
    VolumesFromCdh(cdh, mn, mx, vmp, vmc, vvc, vvv);
    g_object_unref(cdh);
    GwyDataField* acf = gwy_data_field_new(1, 1, 1, 1, FALSE);
    gwy_data_field_2dacf(f, acf);
    benchmark::DoNotOptimize(gwy_data_field_get_max(acf));
    g_object_unref(acf);
  }
  const double um = 1000.0;  // mm to um
  state.counters["Sa"] = ra * um;
  state.counters["Sq"] = rms * um;
  state.counters["Ssk"] = skew;
  state.counters["Sku"] = kurt + 3;
  state.counters["Sp"] = (mx - avg) * um;
  state.counters["Sv"] = (avg - mn) * um;
  state.counters["Sdq"] = slope;
  const double projected = gwy_data_field_get_xreal(f) * gwy_data_field_get_yreal(f);
  state.counters["Sdr"] = (area / projected - 1) * 100;
  state.counters["Vmp"] = vmp * um;
  state.counters["Vmc"] = vmc * um;
  state.counters["Vvc"] = vvc * um;
  state.counters["Vvv"] = vvv * um;
}
BENCHMARK(BM_PeerIsoSubset)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
