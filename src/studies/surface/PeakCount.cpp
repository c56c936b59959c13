#include "PeakCount.h"

#include <cmath>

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

BOOL CountIslandsPerSlice(CMask& map, int n, std::vector<int>& counts, std::vector<LONG>& areas, int& nMaxSlice,
                          const CProxyBarGraph& progress) {
  if (n < 1 || n > PEAK_COUNT_MAX_SLICES) return FALSE;
  const int nx = map.GetNx(), ny = map.GetNy();
  counts.assign(static_cast<size_t>(n), 0);
  areas.assign(static_cast<size_t>(n), 0);
  nMaxSlice = n - 1;
  int nMax = -1;
  const INT_PTR nRing = 2 * static_cast<INT_PTR>(nx + 2) + 2 * static_cast<INT_PTR>(ny);
  CNewProxyBagraphLevel level(progress);
  for (int j = n - 1; j >= 0; --j) {
    // Each region of level j joins the one below it: the regions of the next slice down are then
    // the islands of everything at or above it.
    const BYTE label = static_cast<BYTE>(j), lower = static_cast<BYTE>(j - 1);
    for (int y = 0; y < ny; ++y) {
      const BYTE* row = &map.Cell(0, y);
      for (int x = 0; x < nx; ++x) {
        if (row[x] != label) continue;
        INT_PTR cells = 0;
        map.FloodRelabel(y, x, lower, cells);
        // At slice 0 the border ring, which holds 0, floods with the rest.
        if (j == 0) cells -= nRing;
        ++counts[static_cast<size_t>(j)];
        areas[static_cast<size_t>(j)] += static_cast<LONG>(cells);
      }
    }
    if (counts[static_cast<size_t>(j)] > nMax) {
      nMax = counts[static_cast<size_t>(j)];
      nMaxSlice = j;
    }
    if (!level.SetProgress(n - j, n)) return FALSE;
  }
  return TRUE;
}
