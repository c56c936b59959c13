#include "PeakCount.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

int FindRoot(std::vector<int32_t>& parent, int32_t i) {
  while (parent[static_cast<size_t>(i)] != i) {
    const int32_t up = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    parent[static_cast<size_t>(i)] = up;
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
  const size_t total = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  // The points in raster order within each slice, from the top slice down: each slice's points
  // join the islands already standing, so one pass over the surface gives every slice's count (the
  // islands of the points at or above it) and area.
  std::vector<size_t> start(static_cast<size_t>(n) + 1, 0);
  for (int y = 0; y < ny; ++y) {
    const BYTE* row = &map.Cell(0, y);
    for (int x = 0; x < nx; ++x) ++start[std::min<size_t>(row[x], static_cast<size_t>(n - 1)) + 1];
  }
  for (int j = 0; j < n; ++j) start[static_cast<size_t>(j) + 1] += start[static_cast<size_t>(j)];
  std::vector<int32_t> order(total);
  {
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (int y = 0; y < ny; ++y) {
      const BYTE* row = &map.Cell(0, y);
      for (int x = 0; x < nx; ++x)
        order[next[std::min<size_t>(row[x], static_cast<size_t>(n - 1))]++] = static_cast<int32_t>(y * nx + x);
    }
  }
  // -1: not yet standing. Union by rank keeps the trees shallow.
  std::vector<int32_t> parent(total, -1);
  std::vector<BYTE> rank(total, 0);
  CNewProxyBagraphLevel level(progress);
  int nIslands = 0, nMax = -1;
  LONG nArea = 0;
  for (int j = n - 1; j >= 0; --j) {
    for (size_t k = start[static_cast<size_t>(j)]; k < start[static_cast<size_t>(j) + 1]; ++k) {
      const int32_t p = order[k];
      parent[static_cast<size_t>(p)] = p;
      int32_t root = p;
      ++nIslands;
      ++nArea;
      const int x = p % nx, y = p / nx;
      auto join = [&](int32_t q) {
        if (parent[static_cast<size_t>(q)] < 0) return;
        const int32_t other = FindRoot(parent, q);
        if (other == root) return;
        BYTE& ra = rank[static_cast<size_t>(root)];
        BYTE& rb = rank[static_cast<size_t>(other)];
        if (ra < rb) {
          parent[static_cast<size_t>(root)] = other;
          root = other;
        } else {
          parent[static_cast<size_t>(other)] = root;
          if (ra == rb) ++ra;
        }
        --nIslands;
      };
      if (x > 0) join(p - 1);
      if (y > 0) join(p - nx);
      if (x + 1 < nx) join(p + 1);
      if (y + 1 < ny) join(p + nx);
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
