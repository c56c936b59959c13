// Profile parameter kernels on a 10^6-point profile.
#include <benchmark/benchmark.h>

#include "../BenchContext.h"
#include "AmplitudeKernels.h"
#include "ParamList.h"
#include "BenchProfiles.h"
#include "RkKernels.h"
#include "SpacingKernels.h"

namespace {

// Times groups of profile parameter kernels on one seeded profile of 10^6 points, built on the
// first call and reused by every benchmark after that. Most of the code calls kernels directly and
// receives their values through reference arguments; the last benchmark computes a whole family
// through a parameter list instead. Sums handed to DoNotOptimize mean nothing as numbers: they
// only keep the results in use so that the work is not dropped.
const CKXMatrix16& Profile() {
  static const auto p = MakeBenchProfile();
  return *p;
}

void BM_Amplitude(benchmark::State& state) {
  const CKXMatrix16& p = Profile();
  for (auto _ : state) {
    double Ra, Rt, Rp, Rv, Rz, Rmax, Rq, Rsk, Rku;
    ComputeRaRtRpRvRz(&p, 80000, 0, Ra, Rt, Rp, Rv, Rz, Rmax);
    ComputeRqRskRku(&p, 80000, 0, Rq, Rsk, Rku);
    benchmark::DoNotOptimize(Ra + Rq + Rsk + Rku + Rz);
  }
}
BENCHMARK(BM_Amplitude)->Unit(benchmark::kMillisecond);

void BM_BearingCurveAndRk(benchmark::State& state) {
  const CKXMatrix16& p = Profile();
  for (auto _ : state) {
    // The order is fixed: the first call fills density and curve from the profile, the second
    // inverts curve into depth, and the Rk step reads depth alone. The 1001 points are 1000
    // intervals plus the end point, matching the 1000 given to the inversion. Allocating the three
    // matrices is part of the time.
    CKXMatrix16 density(1001, 1), curve(1001, 1), depth(1001, 1);
    ComputeAbbottCurve(&density, &p, &curve);
    InvertAbbottCurve(&curve, &depth, 1000);
    double v[10];
    ComputeRkFromBearingCurve(&depth, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
    benchmark::DoNotOptimize(v[2]);
  }
}
BENCHMARK(BM_BearingCurveAndRk)->Unit(benchmark::kMillisecond);

void BM_DinFilterRkChain(benchmark::State& state) {
  const CKXMatrix16& p = Profile();
  for (auto _ : state) {
    // The call returns its intermediate matrices through these pointers and the loop frees them,
    // so starting from null keeps the deletes valid even for one left unset.
    CKXMatrix16 *r = nullptr, *a = nullptr, *d = nullptr;
    double Mr1, Mr2, h1, h2, Rpk, Rvk;
    ComputeRkParametersOfProfile(FALSE, 5, &p, nullptr, &r, &a, &d, Mr1, Mr2, h1, h2, Rpk, Rvk, 0.8, BenchContext());
    benchmark::DoNotOptimize(Rpk);
    delete r;
    delete a;
    delete d;
  }
}
BENCHMARK(BM_DinFilterRkChain)->Unit(benchmark::kMillisecond);

void BM_RqFamily(benchmark::State& state) {
  const CKXMatrix16& p = Profile();
  for (auto _ : state) {
    double Rpq, Rvq, Rmq;
    ComputeRpqRvqRmq(&p, Rpq, Rvq, Rmq);
    benchmark::DoNotOptimize(Rmq);
  }
}
BENCHMARK(BM_RqFamily)->Unit(benchmark::kMillisecond);

void BM_Spacing(benchmark::State& state) {
  const CKXMatrix16& p = Profile();
  for (auto _ : state) {
    double RSm, Rc, RzJis, R3z;
    ComputeElementSpacingAndHeight(&p, 80000, 0, RSm, Rc);
    ComputeRzJisR3z(&p, 80000, 0, RzJis, R3z);
    // ComputeSParameter is called inside the sum, so it is timed along with the two calls above.
    benchmark::DoNotOptimize(RSm + Rc + RzJis + ComputeSParameter(&p));
  }
}
BENCHMARK(BM_Spacing)->Unit(benchmark::kMillisecond);

void BM_Slopes(benchmark::State& state) {
  const CKXMatrix16& p = Profile();
  for (auto _ : state) {
    double Dq, Lq, Da, La;
    // Here the two integers come before the profile, whereas the next call takes the profile
    // first.
    ComputeDqAndLambdaq(80000, 0, &p, Dq, Lq);
    ComputeDeltaaAndLambdaa(&p, 80000, 0, Da, La);
    benchmark::DoNotOptimize(Dq + Da + DevelopedLengthRatio(&p) + RmsSlopeDeviation(&p));
  }
}
BENCHMARK(BM_Slopes)->Unit(benchmark::kMillisecond);

void BM_Counts(benchmark::State& state) {
  const CKXMatrix16& p = Profile();
  for (auto _ : state)
    benchmark::DoNotOptimize(CountHighSpots(2, TRUE, 0.001, &p) + CountPeaksPerLength(&p, 0, 0.0005, 0, BenchContext()));
}
BENCHMARK(BM_Counts)->Unit(benchmark::kMillisecond);

// Every roughness entry of the catalogue (group 1) through one list: one filtering, each kernel once.
void BM_RoughnessList(benchmark::State& state) {
  const CKXMatrix16& p = Profile();
  CParamList list;
  list.Set2D(TRUE);
  int n = 0;
  // Adds each comparison as 0 or 1. The filling loop below repeats the same test, so its index
  // ends exactly at n and no slot of the list stays unset.
  for (int id = 0; id < PROFILE_PARAMETER_COUNT; ++id) n += ProfileParameterCatalogue()[id].family == 1;
  list.SetSize(n);
  for (int id = 0, i = 0; id < PROFILE_PARAMETER_COUNT; ++id)
    if (ProfileParameterCatalogue()[id].family == 1) list.SetEntry(i++, ProfileParameterCatalogue()[id]);
  for (auto _ : state) {
    // Compute takes non-const pointers, hence the casts. The same profile serves as both
    // arguments.
    list.Compute(const_cast<CKXMatrix16*>(&p), const_cast<CKXMatrix16*>(&p), BenchContext());
    benchmark::DoNotOptimize(list.GetEntry(0)->value);
  }
  // Reports how many parameters one pass covers, so the time can be read per entry.
  state.counters["entries"] = n;
}
BENCHMARK(BM_RoughnessList)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
