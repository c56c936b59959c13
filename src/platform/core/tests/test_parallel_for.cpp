// The pool after its threads are replaced: a loop returns only once every item has run, once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ParallelFor.h"

TEST(ParallelFor, EveryItemRunsOnceAndBeforeTheLoopReturnsAfterTheThreadsChange) {
  qpar::SetThreadCount(4);
  {
    // A loop before the change, so that the pool's workers have a loop behind them.
    std::atomic<int> n{0};
    auto first = [&](int) { ++n; };
    qpar::ParallelFor(8, first);
    ASSERT_EQ(n.load(), 8);
  }
  for (int round = 0; round < 200; ++round) {
    qpar::SetThreadCount(4);
    std::vector<std::atomic<int>> runs(16);
    std::atomic<bool> bReturned{false};
    std::atomic<int> nLate{0};
    auto job = [&](int i) {
      std::this_thread::sleep_for(std::chrono::microseconds(i % 3 == 0 ? 200 : 10));
      if (bReturned.load()) ++nLate;
      ++runs[static_cast<size_t>(i)];
    };
    qpar::ParallelFor(16, job);
    bReturned = true;
    for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << "round " << round << " item " << i;
    ASSERT_EQ(nLate.load(), 0) << "round " << round;
  }
  qpar::SetThreadCount(0);
}
