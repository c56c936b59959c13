// The amplitude subset against the peer library's line statistics on the same profile (one length).
// The conversion to the peer's line is outside the timed loop; the counters show both results.
#include <benchmark/benchmark.h>

#include <libprocess/dataline.h>
#include <libprocess/linestats.h>

#include "AmplitudeKernels.h"
#include "BenchProfiles.h"

namespace {

const CKXMatrix16& Profile() {
  static const auto p = MakeBenchProfile();
  return *p;
}

GwyDataLine* PeerLine() {
  static GwyDataLine* line = [] {
    const CKXMatrix16& p = Profile();
    GwyDataLine* l = gwy_data_line_new(p.m_nx, p.GetXExtent(), FALSE);
    gdouble* d = gwy_data_line_get_data(l);
    const double dz = ZStepOf(&p);
    for (int i = 0; i < p.m_nx; ++i) d[i] = p.GetSamples()[i] * dz;
    return l;
  }();
  return line;
}

void BM_OwnAmplitude(benchmark::State& state) {
  const CKXMatrix16& p = Profile();
  double Ra = 0, Rt, Rp, Rv, Rz, Rmax, Rq = 0, Rsk = 0, Rku = 0;
  for (auto _ : state) {
    ComputeRaRtRpRvRz(&p, 0, 0, Ra, Rt, Rp, Rv, Rz, Rmax);
    ComputeRqRskRku(&p, 0, 0, Rq, Rsk, Rku);
    benchmark::DoNotOptimize(Ra + Rq + Rsk + Rku);
  }
  state.counters["Ra"] = Ra;
  state.counters["Rq"] = Rq;
  state.counters["Rsk"] = Rsk;
  state.counters["Rku"] = Rku;
}
BENCHMARK(BM_OwnAmplitude)->Unit(benchmark::kMillisecond);

void BM_PeerAmplitude(benchmark::State& state) {
  GwyDataLine* l = PeerLine();
  double Ra = 0, Rq = 0, Rsk = 0, Rku = 0;
  for (auto _ : state) {
    Ra = gwy_data_line_get_ra(l);
    Rq = gwy_data_line_get_rms(l);
    Rsk = gwy_data_line_get_skew(l);
    Rku = gwy_data_line_get_kurtosis(l) + 3;  // the peer gives the excess kurtosis
    benchmark::DoNotOptimize(Ra + Rq + Rsk + Rku);
  }
  state.counters["Ra"] = Ra;
  state.counters["Rq"] = Rq;
  state.counters["Rsk"] = Rsk;
  state.counters["Rku"] = Rku;
}
BENCHMARK(BM_PeerAmplitude)->Unit(benchmark::kMillisecond);

}  // namespace
