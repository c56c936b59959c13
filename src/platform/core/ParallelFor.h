// One pool of worker threads for the hot loops (transforms, spatial filters, levelling).
//
// Work is cut into items by the caller, never by the thread count, and every item writes only its
// own results: so the results are the same whatever the number of threads. Reductions keep one
// partial result per item and combine them in item order (ParallelForBlocks does the cutting).
#pragma once

#include <algorithm>

namespace qpar {

// Threads that share a loop, the calling thread included. 0 (the default) sizes the pool by the
// machine (its hardware concurrency); a setting may ask for fewer or more (1 runs everything on the
// calling thread).
void SetThreadCount(int nThreads);
int GetThreadCount();

// Runs pfn(pContext, i) for every i in [0, n) on the workers and the calling thread; returns when all
// are done. pfn must not throw. A loop started while the pool is busy (a nested loop, another
// caller) runs on its calling thread.
void ParallelFor(int n, void (*pfn)(void* pContext, int i), void* pContext);

template <class F>
void ParallelFor(int n, F& fn) {
  ParallelFor(n, [](void* p, int i) { (*static_cast<F*>(p))(i); }, &fn);
}

// Number of blocks of nBlock rows that cover nRows.
inline int BlockCount(int nRows, int nBlock) { return nRows <= 0 ? 0 : (nRows + nBlock - 1) / std::max(1, nBlock); }

// fn(nBlockIndex, nFirstRow, nEndRow) for consecutive blocks of nBlock rows (the last may be shorter).
template <class F>
void ParallelForBlocks(int nRows, int nBlock, F&& fn) {
  nBlock = std::max(1, nBlock);
  auto job = [&](int b) { fn(b, b * nBlock, std::min(nRows, (b + 1) * nBlock)); };
  ParallelFor(BlockCount(nRows, nBlock), job);
}

}  // namespace qpar
