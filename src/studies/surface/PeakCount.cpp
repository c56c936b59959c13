#include "PeakCount.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <new>

#include <sys/mman.h>

#include "KXMatrix16.h"

BOOL MakeSliceLevelMap(const CKXMatrix16& surface, int n, CMask& map, const CProxyBarGraph& progress) {
  const int nx = surface.GetNx(), ny = surface.GetNy();
  if (n < 1 || n > PEAK_COUNT_MAX_SLICES || map.GetNx() != nx || map.GetNy() != ny) return FALSE;
  map.Fill(0);
  const LONG zmin = surface.GetZMin(), zmax = surface.GetZMax();
  const double h = (static_cast<double>(zmax) - zmin) / n;
  const CMask* pMask = surface.GetMask();
  CNewProxyBagraphLevel level(progress);
  for (int y = 0; y < ny; ++y) {
    if (y % 10 == 0 && !level.SetProgress(y, ny)) return FALSE;
    BYTE* row = &map.Cell(0, y);
    for (int x = 0; x < nx; ++x) {
      if (pMask && pMask->Cell(x, y) == MASK_NOT_MEASURED) {
        row[x] = 0;
        continue;
      }
      const LONG v = surface.At(x, y);
      // A flat surface has slices of no height: all of it stands in the top slice.
      int j = v >= zmax || h <= 0 ? n - 1 : static_cast<int>((v - static_cast<double>(zmin)) / h);
      if (j < 0) j = 0;
      if (j > n - 1) j = n - 1;
      row[x] = static_cast<BYTE>(j);
    }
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
  constexpr size_t kHuge = size_t{2} << 20;
  const size_t bytes = (n * sizeof(T) + kHuge - 1) / kHuge * kHuge;
  void* p = std::aligned_alloc(kHuge, bytes);
  if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return std::unique_ptr<T[], TFree>(static_cast<T*>(p));
}

// Path halving keeps the trees shallow without a rank array (one array, fewer cache misses).
inline int32_t FindRoot(int32_t* parent, int32_t i) {
  while (parent[i] != i) {
    const int32_t up = parent[parent[i]];
    parent[i] = up;
    i = up;
  }
  return i;
}

}  // namespace

BOOL CountIslandsPerSlice(CMask& map, int n, std::vector<int>& counts, std::vector<LONG>& areas, int& nMaxSlice,
                          const CProxyBarGraph& progress) {
  if (n < 1 || n > PEAK_COUNT_MAX_SLICES) return FALSE;
  const int nx = map.GetNx(), ny = map.GetNy();
  counts.assign(static_cast<size_t>(n), 0);
  areas.assign(static_cast<size_t>(n), 0);
  nMaxSlice = n - 1;
  // The points live in a frame one point wider on every side, holding slice + 1 and 0 on the ring:
  // the neighbour tests need no bounds checks and no division back to x, y.
  const size_t w = static_cast<size_t>(nx) + 2, h = static_cast<size_t>(ny) + 2;
  if (nx < 1 || ny < 1 || w * h > static_cast<size_t>(INT32_MAX)) return nx < 1 || ny < 1 ? TRUE : FALSE;
  const auto top = static_cast<BYTE>(n);
  auto lv = HugeArray<BYTE>(w * h);
  std::vector<size_t> start(static_cast<size_t>(n) + 2, 0);
  std::memset(lv.get(), 0, w);
  std::memset(lv.get() + (h - 1) * w, 0, w);
  for (int y = 0; y < ny; ++y) {
    const BYTE* row = &map.Cell(0, y);
    BYTE* out = lv.get() + (static_cast<size_t>(y) + 1) * w;
    out[0] = 0;
    out[w - 1] = 0;
    for (int x = 0; x < nx; ++x) {
      const BYTE b = static_cast<BYTE>(std::min<BYTE>(row[x], static_cast<BYTE>(top - 1)) + 1);
      out[x + 1] = b;
      ++start[b + 1];
    }
  }
  for (size_t b = 1; b <= static_cast<size_t>(n); ++b) start[b + 1] += start[b];
  // The points of each slice in raster order, one counting-sort pass: each slice's points join the
  // islands already standing, so one pass over the surface gives every slice's count and area.
  const size_t total = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  auto order = HugeArray<int32_t>(total);
  {
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t y = 1; y + 1 < h; ++y) {
      const BYTE* row = lv.get() + y * w;
      for (size_t x = 1; x + 1 < w; ++x) order[next[row[x]]++] = static_cast<int32_t>(y * w + x);
    }
  }
  // Only standing points are ever read, so the array needs no filling.
  auto parentStore = HugeArray<int32_t>(w * h);
  int32_t* const parent = parentStore.get();
  const BYTE* const L = lv.get();
  const auto W = static_cast<int32_t>(w);
  constexpr size_t kAhead = 16;
  CNewProxyBagraphLevel level(progress);
  int nIslands = 0, nMax = -1;
  LONG nArea = 0;
  for (int j = n - 1; j >= 0; --j) {
    const auto b = static_cast<BYTE>(j + 1);
    const size_t k0 = start[b], k1 = start[static_cast<size_t>(b) + 1];
    nIslands += static_cast<int>(k1 - k0);
    nArea += static_cast<LONG>(k1 - k0);
    for (size_t k = k0; k < k1; ++k) {
      // The neighbours of a point a few ahead are fetched early: they are scattered over a large
      // array, and waiting on them dominates the count.
      if (k + kAhead < k1) {
        const int32_t a = order[k + kAhead];
        __builtin_prefetch(parent + a - W);
        __builtin_prefetch(parent + a);
        __builtin_prefetch(parent + a + W);
      }
      const int32_t p = order[k];
      int32_t root = -1;
      // Raster order within the slice: the left and upper neighbours of the same slice already
      // stand, the right and lower ones not yet.
      auto join = [&](int32_t q) {
        const int32_t r = FindRoot(parent, q);
        if (root < 0) {
          root = r;
          parent[p] = r;
          --nIslands;
        } else if (r != root) {
          // Union by index: the larger index stays the root.
          if (r < root) {
            parent[r] = root;
          } else {
            parent[root] = r;
            root = r;
          }
          --nIslands;
        }
      };
      if (L[p - 1] >= b) join(p - 1);
      if (L[p - W] >= b) join(p - W);
      if (L[p + 1] > b) join(p + 1);
      if (L[p + W] > b) join(p + W);
      if (root < 0) parent[p] = p;
    }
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
