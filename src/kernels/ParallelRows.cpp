#include "ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

#include "ParallelFor.h"

namespace {
// Below this much work a thread costs more than it saves.
constexpr long long kWorkPerThread = 1LL << 20;
// Rows go out in blocks of about this much work: enough blocks to balance the threads, few enough
// that handing them out costs nothing.
constexpr long long kWorkPerBlock = 1LL << 18;
}  // namespace

void RunRowsInParallel(int yBegin, int yEnd, long long nWorkPerRow, const std::function<void(int)>& fnRow) {
  if (yEnd <= yBegin) return;
  const int nRows = yEnd - yBegin;
  nWorkPerRow = std::max(1LL, nWorkPerRow);
  if (nRows < 2 || static_cast<long long>(nRows) * nWorkPerRow < 2 * kWorkPerThread) {
    for (int y = yBegin; y < yEnd; ++y) fnRow(y);
    return;
  }
  const int nBlock = static_cast<int>(std::clamp<long long>(kWorkPerBlock / nWorkPerRow, 1, nRows));
  std::atomic<bool> bFailed{false};
  std::exception_ptr error;
  std::mutex errorMutex;
  // The pool's items must not throw: the first exception is kept and the remaining rows skipped.
  qpar::ParallelForBlocks(nRows, nBlock, [&](int, int r0, int r1) {
    try {
      for (int r = r0; r < r1 && !bFailed.load(std::memory_order_relaxed); ++r) fnRow(yBegin + r);
    } catch (...) {
      std::lock_guard<std::mutex> lock(errorMutex);
      if (!error) error = std::current_exception();
      bFailed = true;
    }
  });
  if (error) std::rethrow_exception(error);
}
