// Two profiles of 10^6 points: the subtraction at its best-fit displacement and the join with a
// detected overlap, each run through its operator as a re-run does, beside its kernels alone (the
// subtraction of two equal parts, the join at the known overlap). The gap is the search.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "../BenchContext.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "OperatorHost.h"
#include "ProfileJoin.h"
#include "ProfilePairOperators.h"
#include "Zoom.h"

namespace {

constexpr int kPoints = 1000000;
constexpr int kShift = 1234;     // B[i] = A[i + kShift] for the subtraction
constexpr int kOverlap = 200000;  // B starts where A's last kOverlap points start, for the join

const bool g_pairsRegistry = [] {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("q-bench-pairs-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
  return true;
}();

LONG Height(long long i) {
  unsigned h = static_cast<unsigned>(i) * 2654435761u;
  return static_cast<LONG>(4000.0 * std::sin(i * 0.0007) + (h >> 24));
}

CKXMatrix16* Profile(long long nFirst) {
  auto* p = new CKXMatrix16(kPoints, 1);
  for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) {
    p->SetStepUnit(axis, u"mm");
    p->SetLengthUnit(axis, u"mm");
  }
  p->SetStep(AXIS_X, 0.0001);
  p->SetStep(AXIS_Z, 1e-6);
  for (int i = 0; i < kPoints; ++i) p->At(i, 0) = Height(nFirst + i);
  p->RecomputeZRange();
  return p;
}

// A document with A, B (shifted) and C (overlapping A's end); the two operators on them.
struct TPairs {
  CKXDocument doc;
  CKXMatrix16 *a, *b, *c;
  std::unique_ptr<CProfileSubstractionOperator> subtraction;
  std::unique_ptr<CJoinProfilesOperator> join;

  TPairs() : a(Profile(0)), b(Profile(kShift)), c(Profile(kPoints - kOverlap)) {
    doc.AddToBank(nullptr, a, FALSE);
    doc.AddToBank(nullptr, b, FALSE);
    doc.AddToBank(nullptr, c, FALSE);
    subtraction = std::make_unique<CProfileSubstractionOperator>(1u);
    subtraction->BindDocument(&doc);
    subtraction->m_aInputIds.Add(2);
    subtraction->m_nDisplacementType = DISPLACEMENT_BEST_FIT;
    join = std::make_unique<CJoinProfilesOperator>(1u);
    join->BindDocument(&doc);
    join->m_aInputIds.Add(3);
    join->m_nOverlapMode = OVERLAP_DETECTED;
  }
};

TPairs& Pairs() {
  static TPairs f;
  return f;
}

void BM_SubtractionBestFitOperator(benchmark::State& state) {
  TPairs& f = Pairs();
  for (auto _ : state) {
    f.subtraction->RunOperator();
    benchmark::DoNotOptimize(f.subtraction->m_lstResults.GetSize());
    DeleteAllObjects(f.subtraction->m_lstResults);
  }
}
BENCHMARK(BM_SubtractionBestFitOperator)->Unit(benchmark::kMillisecond);

void BM_SubtractionKernelsAlone(benchmark::State& state) {
  TPairs& f = Pairs();
  const double f0 = static_cast<double>(kShift) / (kPoints - 1);
  const double wa[4] = {f0, 0.0, 1.0, 0.0};
  const double wb[4] = {0.0, 0.0, 1.0 - f0, 0.0};
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> pa = ZoomMatrix16(wa, f.a, TRUE, BenchContext()), pb = ZoomMatrix16(wb, f.b, TRUE, BenchContext());
    std::unique_ptr<CKXMatrix16> d = SubtractProfiles(pa.get(), pb.get());
    benchmark::DoNotOptimize(d.get());
  }
}
BENCHMARK(BM_SubtractionKernelsAlone)->Unit(benchmark::kMillisecond);

void BM_JoinDetectedOperator(benchmark::State& state) {
  TPairs& f = Pairs();
  for (auto _ : state) {
    f.join->RunOperator();
    benchmark::DoNotOptimize(f.join->m_lstResults.GetSize());
    DeleteAllObjects(f.join->m_lstResults);
  }
}
BENCHMARK(BM_JoinDetectedOperator)->Unit(benchmark::kMillisecond);

void BM_JoinKernelAlone(benchmark::State& state) {
  TPairs& f = Pairs();
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> j = JoinTwoProfiles(f.a, f.c, FALSE, FALSE, kOverlap * 0.0001, BenchContext());
    benchmark::DoNotOptimize(j.get());
  }
}
BENCHMARK(BM_JoinKernelAlone)->Unit(benchmark::kMillisecond);

}  // namespace
