// The kernels whose rows go out through RunRowsInParallel: the same results whatever the number of
// threads, and the rows shared as the thread-count setting asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "Morphology.h"
#include "ParallelFor.h"
#include "ParallelRows.h"
#include "SurfaceFixtures.h"
#include "SurfaceGenerators.h"
#include "ComputationContext.h"

namespace {

struct ThreadCountGuard {
  ~ThreadCountGuard() { qpar::SetThreadCount(0); }
};

std::vector<LONG> AllSamples(const CKXMatrix16& m) {
  return std::vector<LONG>(m.GetSamples(), m.GetSamples() + m.GetSampleCount());
}

// A blank 1200 x 900 surface with steps of 2 and 3 um, filled by a generator; null when it fails.
std::unique_ptr<CKXMatrix16> Generated(const std::function<int(CKXMatrix16*)>& generate) {
  auto m = std::make_unique<CKXMatrix16>(1200, 900);
  std::fill(m->GetSamples(), m->GetSamples() + m->GetSampleCount(), 0);
  m->RecomputeZRange();
  fixtures::SetMetricUnits(*m, 2.0, 3.0, 1.0);
  if (generate(m.get()) != 1) return nullptr;
  return m;
}

}  // namespace

// Surfaces large enough for the rows to go out to the threads.
TEST(ParallelRows, MorphologyAndGeneratorsDoNotDependOnTheThreadCount) {
  ThreadCountGuard guard;
  auto s = fixtures::RandomSurface(1000, 800, 11, 5000);
  std::unique_ptr<LONG[]> e;
  int nX = 0, nY = 0;
  ASSERT_EQ(BuildBallElement(s.get(), e, 0.007, &nX, &nY), 1);
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<CKXMatrix16>()>>> kernels = {
      {"flat dilation", [&] { return FlatDilation(s.get(), 9, 7, FALSE); }},
      {"flat opening", [&] { return FlatOpening(s.get(), 5, 11, FALSE); }},
      {"ball erosion", [&] { return BallErosion(s.get(), e.get(), nX, nY, FALSE); }},
      {"ball closing", [&] { return BallClosing(s.get(), e.get(), nX, nY, FALSE); }},
      {"circular sine", [] { return Generated([](CKXMatrix16* m) { return GenerateCircularSine(m, 0.3, 2.0, 1.0, CurrentComputationContext()); }); }},
      {"sphere", [] { return Generated([](CKXMatrix16* m) { return GenerateSphere(m, 5.0, CurrentComputationContext()); }); }},
      {"formula",
       [] { return Generated([](CKXMatrix16* m) { return GenerateSurfaceFromFormula(m, u"sin(7*x)*cos(3*y)+x*y/5", CurrentComputationContext()); }); }},
  };
  for (const auto& [name, run] : kernels) {
    std::vector<LONG> results[2];
    for (int pass = 0; pass < 2; ++pass) {
      qpar::SetThreadCount(pass == 0 ? 1 : 5);
      const std::unique_ptr<CKXMatrix16> r = run();
      ASSERT_NE(r, nullptr) << name;
      results[pass] = AllSamples(*r);
    }
    EXPECT_EQ(results[0], results[1]) << name;
  }
}

// One thread: every row on the caller. More: no more threads than asked. Each row runs once, and
// an exception from a row comes out of the call.
TEST(ParallelRows, HonourTheThreadCountAndPassExceptionsOn) {
  ThreadCountGuard guard;
  for (int nThreads : {1, 3}) {
    qpar::SetThreadCount(nThreads);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<int> runs(3000, 0);
    RunRowsInParallel(0, 3000, 1 << 12, [&](int y) {
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
      ++runs[y];
    });
    EXPECT_EQ(runs, std::vector<int>(3000, 1)) << nThreads;
    EXPECT_LE(static_cast<int>(threads.size()), nThreads);
    if (nThreads == 1) {
      EXPECT_EQ(*threads.begin(), std::this_thread::get_id());
    }
    EXPECT_THROW(RunRowsInParallel(0, 3000, 1 << 12,
                                   [](int y) {
                                     if (y == 2500) throw std::bad_alloc();
                                   }),
                 std::bad_alloc);
    EXPECT_THROW(RunRowsInParallel(0, 3000, 1 << 12,
                                   [](int y) {
                                     if (y == 7) throw std::runtime_error("row");
                                   }),
                 std::runtime_error);
  }
}
