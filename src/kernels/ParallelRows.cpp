#include "ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {
// Below this much work a thread costs more than it saves.
constexpr long long kWorkPerThread = 1LL << 20;
constexpr unsigned kMaxThreads = 8;
}  // namespace

void RunRowsInParallel(int yBegin, int yEnd, long long nWorkPerRow, const std::function<void(int)>& fnRow) {
  if (yEnd <= yBegin) return;
  const long long nWork = static_cast<long long>(yEnd - yBegin) * std::max(1LL, nWorkPerRow);
  unsigned nThreads = std::max(1u, std::min(kMaxThreads, std::thread::hardware_concurrency()));
  nThreads = static_cast<unsigned>(std::min<long long>(nThreads, std::max(1LL, nWork / kWorkPerThread)));
  nThreads = std::min<unsigned>(nThreads, static_cast<unsigned>(yEnd - yBegin));
  if (nThreads <= 1) {
    for (int y = yBegin; y < yEnd; ++y) fnRow(y);
    return;
  }
  std::atomic<bool> bOutOfMemory{false};
  auto work = [&](unsigned t) {
    try {
      for (int y = yBegin + static_cast<int>(t); y < yEnd && !bOutOfMemory; y += static_cast<int>(nThreads)) fnRow(y);
    } catch (const std::bad_alloc&) {
      bOutOfMemory = true;
    }
  };
  std::vector<std::thread> pool;
  try {
    for (unsigned t = 1; t < nThreads; ++t) pool.emplace_back(work, t);
  } catch (const std::system_error&) {
    // Fewer threads than hoped: the missing shares run here.
    for (unsigned t = static_cast<unsigned>(pool.size()) + 1; t < nThreads; ++t) work(t);
  }
  work(0);
  for (std::thread& th : pool) th.join();
  if (bOutOfMemory) throw std::bad_alloc();
}
