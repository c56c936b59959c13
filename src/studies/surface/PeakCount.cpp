#include "PeakCount.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <new>

#include <sys/mman.h>

#include "KXMatrix16.h"
#include "ParallelFor.h"
#include "Utilities.h"

BOOL MakeSliceLevelMap(const CKXMatrix16& surface, int n, CMask& map, const CProxyBarGraph& progress) {
  const int nx = surface.GetNx(), ny = surface.GetNy();
  if (n < 1 || n > PEAK_COUNT_MAX_SLICES || map.GetNx() != nx || map.GetNy() != ny) return FALSE;
  map.Fill(0);
  const LONG zmin = surface.GetZMin(), zmax = surface.GetZMax();
  const double h = (static_cast<double>(zmax) - zmin) / n;
  const CMask* pMask = surface.GetMask();
  CNewProxyBagraphLevel level(progress);
  // Bands of rows for the progress and cancel, their rows shared among the threads.
  constexpr int kBandRows = 128, kBlockRows = 16;
  for (int y0 = 0; y0 < ny; y0 += kBandRows) {
    if (!level.SetProgress(y0, ny)) return FALSE;
    const int y1 = std::min(ny, y0 + kBandRows);
    qpar::ParallelForBlocks(y1 - y0, kBlockRows, [&](int, int r0, int r1) {
      for (int y = y0 + r0; y < y0 + r1; ++y) {
        BYTE* row = &map.Cell(0, y);
        for (int x = 0; x < nx; ++x) {
          if (pMask && pMask->Cell(x, y) == MASK_NOT_MEASURED) {
            row[x] = 0;
            continue;
          }
          const LONG v = surface.At(x, y);
          // A flat surface has slices of no height: all of it stands in the top slice.
          int j = v >= zmax || h <= 0 ? n - 1 : SaturatedLong((v - static_cast<double>(zmin)) / h);
          if (j < 0) j = 0;
          if (j > n - 1) j = n - 1;
          row[x] = static_cast<BYTE>(j);
        }
      }
    });
  }
  return TRUE;
}

namespace {

// Large scratch arrays on huge pages where the kernel grants them: the count reads them at scattered
// places, and with small pages nearly every read also misses the address translation cache.
struct TFree {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
std::unique_ptr<T[], TFree> HugeArray(size_t n) {
  constexpr size_t kHuge = size_t{2} << 20, kLine = 64;
  const size_t need = std::max<size_t>(n * sizeof(T), 1);
  const size_t align = need >= kHuge ? kHuge : kLine;
  const size_t bytes = (need + align - 1) / align * align;
  void* p = std::aligned_alloc(align, bytes);
  if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  if (align == kHuge) madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return std::unique_ptr<T[], TFree>(static_cast<T*>(p));
}

// Roots are linked smaller index under larger, so indexes only grow along a path: halving a path
// and linking can race between threads without ever making a cycle, and a link succeeds only
// while its lower root is still a root.
inline int32_t FindRoot(int32_t* parent, int32_t i) {
  for (;;) {
    std::atomic_ref<int32_t> ai(parent[i]);
    const int32_t up = ai.load(std::memory_order_relaxed);
    if (up == i) return i;
    const int32_t upup = std::atomic_ref<int32_t>(parent[up]).load(std::memory_order_relaxed);
    // i is no root, so only halving writes its parent, and any ancestor is a right value: a plain
    // store does, no locked exchange.
    if (upup != up) ai.store(upup, std::memory_order_relaxed);
    i = upup;
  }
}

// TRUE when a and b were on different islands (now one).
inline bool Unite(int32_t* parent, int32_t a, int32_t b) {
  for (;;) {
    a = FindRoot(parent, a);
    b = FindRoot(parent, b);
    if (a == b) return false;
    if (a > b) std::swap(a, b);
    int32_t expected = a;
    if (std::atomic_ref<int32_t>(parent[a]).compare_exchange_strong(expected, b, std::memory_order_acq_rel))
      return true;
  }
}

}  // namespace

BOOL CountIslandsPerSlice(CMask& map, int n, std::vector<int>& counts, std::vector<LONG>& areas, int& nMaxSlice,
                          const CProxyBarGraph& progress) {
  if (n < 1 || n > PEAK_COUNT_MAX_SLICES) return FALSE;
  const int nx = map.GetNx(), ny = map.GetNy();
  counts.assign(static_cast<size_t>(n), 0);
  areas.assign(static_cast<size_t>(n), 0);
  nMaxSlice = n - 1;
  if (nx < 1 || ny < 1) return TRUE;
  // The points live in a frame one point wider on every side, holding slice + 1 and 0 on the ring:
  // the neighbour tests need no bounds checks and no division back to x, y.
  const size_t w = static_cast<size_t>(nx) + 2, h = static_cast<size_t>(ny) + 2;
  if (w * h > static_cast<size_t>(INT32_MAX)) return FALSE;
  // From the top slice down, each slice's points join the islands already standing: one pass gives
  // every slice's count (the islands of the points at or above it) and area.
  const size_t nLevels = static_cast<size_t>(n) + 1;  // frame values 0..n
  const auto top = static_cast<BYTE>(n - 1);
  auto lv = HugeArray<BYTE>(w * h);
  auto order = HugeArray<int32_t>(static_cast<size_t>(nx) * static_cast<size_t>(ny));
  auto parentStore = HugeArray<int32_t>(w * h);
  int32_t* const parent = parentStore.get();
  BYTE* const L = lv.get();
  std::memset(L, 0, w);
  std::memset(L + (h - 1) * w, 0, w);

  // Row blocks count their points per slice, then place them: the order is the raster order within
  // each slice whatever the threads.
  constexpr int kBlockRows = 32;
  const int nBlocks = qpar::BlockCount(ny, kBlockRows);
  std::vector<size_t> blockCount(static_cast<size_t>(nBlocks) * nLevels, 0);
  qpar::ParallelForBlocks(ny, kBlockRows, [&](int blk, int y0, int y1) {
    size_t* c = &blockCount[static_cast<size_t>(blk) * nLevels];
    for (int y = y0; y < y1; ++y) {
      const BYTE* row = &map.Cell(0, y);
      BYTE* out = L + (static_cast<size_t>(y) + 1) * w;
      out[0] = 0;
      out[w - 1] = 0;
      for (int x = 0; x < nx; ++x) {
        const BYTE b = static_cast<BYTE>(std::min(row[x], top) + 1);
        out[x + 1] = b;
        ++c[b];
      }
    }
  });
  std::vector<size_t> start(nLevels + 1, 0);
  {
    size_t sum = 0;
    for (size_t b = 1; b < nLevels; ++b) {
      start[b] = sum;
      for (int blk = 0; blk < nBlocks; ++blk) {
        size_t& c = blockCount[static_cast<size_t>(blk) * nLevels + b];
        const size_t cb = c;
        c = sum;  // now the block's first place in the slice
        sum += cb;
      }
    }
    start[nLevels] = sum;
  }
  // Each point starts as its own root; only points already standing are ever read.
  qpar::ParallelForBlocks(ny, kBlockRows, [&](int blk, int y0, int y1) {
    size_t* next = &blockCount[static_cast<size_t>(blk) * nLevels];
    for (size_t y = static_cast<size_t>(y0) + 1; y <= static_cast<size_t>(y1); ++y) {
      const BYTE* row = L + y * w;
      for (size_t x = 1; x + 1 < w; ++x) {
        const auto p = static_cast<int32_t>(y * w + x);
        order[next[row[x]]++] = p;
        parent[p] = p;
      }
    }
  });

  const auto W = static_cast<int32_t>(w);
  constexpr size_t kAhead = 16;
  // Points per work item: the items, not the threads, cut a slice, and the count of successful
  // joins of a slice is the same in any order.
  constexpr size_t kItemPoints = 4096;
  constexpr size_t kMaxItems = 256;
  std::vector<size_t> joins(kMaxItems);
  CNewProxyBagraphLevel level(progress);
  int nIslands = 0, nMax = -1;
  LONG nArea = 0;
  for (int j = n - 1; j >= 0; --j) {
    const auto b = static_cast<BYTE>(j + 1);
    const size_t k0 = start[b], k1 = start[static_cast<size_t>(b) + 1];
    const size_t m = k1 - k0;
    const size_t nItems = std::clamp<size_t>(m / kItemPoints, 1, kMaxItems);
    std::fill(joins.begin(), joins.end(), 0);
    auto item = [&](int it) {
      const size_t a0 = k0 + m * static_cast<size_t>(it) / nItems, a1 = k0 + m * (static_cast<size_t>(it) + 1) / nItems;
      size_t nJoins = 0;
      for (size_t k = a0; k < a1; ++k) {
        // The neighbours of a point a few ahead are fetched early: they are scattered over a large
        // array, and waiting on them dominates the count.
        if (k + kAhead < a1) {
          const int32_t a = order[k + kAhead];
          __builtin_prefetch(parent + a - W);
          __builtin_prefetch(parent + a);
          __builtin_prefetch(parent + a + W);
        }
        const int32_t p = order[k];
        // Every edge is joined once: towards the left and upper neighbours of the same slice or
        // above, towards the right and lower ones only above it (the same slice joins from there).
        if (L[p - 1] >= b) nJoins += Unite(parent, p, p - 1);
        if (L[p - W] >= b) nJoins += Unite(parent, p, p - W);
        if (L[p + 1] > b) nJoins += Unite(parent, p, p + 1);
        if (L[p + W] > b) nJoins += Unite(parent, p, p + W);
      }
      joins[static_cast<size_t>(it)] = nJoins;
    };
    qpar::ParallelFor(static_cast<int>(nItems), item);
    size_t nJoined = 0;
    for (size_t it = 0; it < nItems; ++it) nJoined += joins[it];
    nIslands += static_cast<int>(m) - static_cast<int>(nJoined);
    nArea += static_cast<LONG>(m);
    counts[static_cast<size_t>(j)] = nIslands;
    areas[static_cast<size_t>(j)] = nArea;
    if (nIslands > nMax) {
      nMax = nIslands;
      nMaxSlice = j;
    }
    if (!level.SetProgress(n - j, n)) return FALSE;
  }
  return TRUE;
}
