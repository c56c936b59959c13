/*
 * Finds the peaks and valleys of a surface and grows labelled regions from such points.
 * FindLocalExtrema scans the surface and lets Record merge neighbouring extrema into numbered
 * records. GrowRegionsFromExtrema plants the record numbers as seeds in a label map and spreads
 * them while a level sweeps the Z range, asking LabelOf, through the neighbourhood functions,
 * which labels touch a point. The label map is the state that drives the growth: 0 is still free,
 * positive is a region, and the negative boundary label does not spread.
 */
#include "LocalExtrema.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "SharedKernels.h"

namespace {

// Merges a new extremum into the first record nearer than 5 points, which moves to the more
// extreme of the two places but keeps its number. With a record at (10, 10), a peak at (13, 13) is
// 4.24 away and merges, while one at (13, 14) is exactly 5 away and gets its own record. Numbers
// follow the list order from 1, which countOf below uses for its quick lookup.
void Record(std::vector<TExtremumRecord>& list, int x, int y, LONG z, bool bPeak) {
  for (TExtremumRecord& r : list)
    if (std::hypot(static_cast<double>(r.x - x), static_cast<double>(r.y - y)) < 5.0) {
      if (bPeak ? r.nHeight < z : r.nHeight > z) r.x = x, r.y = y, r.nHeight = z;
      return;
    }
  TExtremumRecord r;
  r.nNumber = static_cast<LONG>(list.size()) + 1;
  r.x = x;
  r.y = y;
  r.nHeight = z;
  list.push_back(r);
}

struct TOffset {
  int dx, dy;
};

int LabelOf(const CKXMatrix16& labels, int x, int y, LONG& nLabel, int w, int h,
            std::initializer_list<TOffset> offsets) {
  int nResult = 0;
  for (const TOffset& o : offsets) {
    const int i = x + o.dx, j = y + o.dy;
    if (i < 0 || j < 0 || i >= w || j >= h) continue;
    const LONG v = labels.At(i, j);
    // Free points and boundary points carry no region. Skipping them keeps a boundary from
    // spreading, and a point that touches nothing else stays unlabelled.
    if (v <= 0) continue;
    if (nResult == 0) {
      nLabel = v;
      nResult = 1;
    } else if (v != nLabel) {
      return 2;
    }
  }
  return nResult;
}

}  // namespace

void FindLocalExtrema(const CKXMatrix16* pSurface, std::vector<TExtremumRecord>& peaks,
                      std::vector<TExtremumRecord>& valleys) {
  peaks.clear();
  valleys.clear();
  if (pSurface == nullptr) return;
  // The outermost rows and columns are left out, so a surface narrower than 3 points in either
  // direction yields nothing.
  for (int y = 1; y < pSurface->m_ny - 1; ++y)
    for (int x = 1; x < pSurface->m_nx - 1; ++x) {
      const SHORT c = ClassifyLocalExtremum(pSurface, x, y, 0);
      if (c == 1)
        Record(peaks, x, y, pSurface->At(x, y), true);
      else if (c == -1)
        Record(valleys, x, y, pSurface->At(x, y), false);
    }
}

int RegionLabelOfNeighbours4(const CKXMatrix16& labels, int x, int y, LONG& nLabel, int w, int h) {
  return LabelOf(labels, x, y, nLabel, w, h, {{0, -1}, {-1, 0}, {1, 0}, {0, 1}});
}

int RegionLabelOfNeighbours6(const CKXMatrix16& labels, int x, int y, LONG& nLabel, int w, int h,
                             BOOL bLeftDiagonals) {
  if (bLeftDiagonals) return LabelOf(labels, x, y, nLabel, w, h, {{-1, -1}, {0, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}});
  return LabelOf(labels, x, y, nLabel, w, h, {{0, -1}, {1, -1}, {-1, 0}, {1, 0}, {0, 1}, {1, 1}});
}

int RegionLabelOfNeighbours8(const CKXMatrix16& labels, int x, int y, LONG& nLabel, int w, int h) {
  return LabelOf(labels, x, y, nLabel, w, h,
                 {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}});
}

void GrowRegionsFromExtrema(const CKXMatrix16* pSurface, std::unique_ptr<CKXMatrix16>& pLabels,
                            std::unique_ptr<CKXMatrix16>& pFirst, std::unique_ptr<CKXMatrix16>& pSecond,
                            std::vector<TExtremumRecord>& records, BOOL bAscending, int nNeighbourhood) {
  if (pSurface == nullptr || records.empty()) return;
  const CKXMatrix16& s = *pSurface;
  const int w = s.m_nx, hgt = s.m_ny;
  pLabels = std::make_unique<CKXMatrix16>(w, hgt);
  pLabels->CopyHeader(pSurface, FALSE);
  std::fill_n(pLabels->GetSamples(), pLabels->GetSampleCount(), 0);
  pLabels->SetZRange(REGION_BOUNDARY, static_cast<LONG>(records.size()));
  pFirst.reset(static_cast<CKXMatrix16*>(s.Clone()));
  pSecond.reset(static_cast<CKXMatrix16*>(s.Clone()));
  const LONG zmin = s.GetZMin(), zmax = s.GetZMax();
  // A range of 1000 gives steps of 5; a range of 150 would give 0, and the minimum of 1 keeps the
  // level moving.
  const long long step = std::max<long long>(1, (static_cast<long long>(zmax) - zmin) / 200);
  const LONG e = bAscending ? zmax : zmin;
  size_t nReached = 0;
  for (const TExtremumRecord& r : records) {
    if (r.x < 0 || r.y < 0 || r.x >= w || r.y >= hgt) continue;
    // Two records on one point count once, since nReached must match the number of labelled points
    // for the loop below to end. The later record's label stays.
    if (pLabels->At(r.x, r.y) == 0) ++nReached;
    pLabels->At(r.x, r.y) = r.nNumber;
    pFirst->At(r.x, r.y) = e;
    pSecond->At(r.x, r.y) = e;
  }
  auto countOf = [&](LONG label) -> LONG* {
    // Records numbered 1 to n in order are found by index; the search below serves lists that were
    // filtered or reordered.
    if (label >= 1 && static_cast<size_t>(label) <= records.size() && records[label - 1].nNumber == label)
      return &records[label - 1].nPointCount;
    for (TExtremumRecord& r : records)
      if (r.nNumber == label) return &r.nPointCount;
    return nullptr;
  };
  const size_t nTotal = static_cast<size_t>(w) * hgt;
  long long level = bAscending ? static_cast<long long>(zmin) + step : static_cast<long long>(zmax) - step;
  // The level advances after each pass, changed or not. The comparison with it is strict, so
  // points at the Z maximum join an ascending growth only once the level exceeds that maximum.
  // Points that no label can reach, for instance behind boundaries, would keep the loop running
  // for ever; it therefore stops at a pass without change after the level has left the range.
  while (nReached < nTotal) {
    bool bChanged = false;
    for (int y = 0; y < hgt; ++y)
      for (int x = 0; x < w; ++x) {
        if (pLabels->At(x, y) != 0) continue;
        const long long z = s.At(x, y);
        if (bAscending ? !(z < level) : !(z > level)) continue;
        LONG label = 0;
        int n;
        switch (nNeighbourhood) {
          case 0:
            n = RegionLabelOfNeighbours4(*pLabels, x, y, label, w, hgt);
            break;
          case 1:
          case 2:
            n = RegionLabelOfNeighbours6(*pLabels, x, y, label, w, hgt, nNeighbourhood == 1);
            break;
          default:
            n = RegionLabelOfNeighbours8(*pLabels, x, y, label, w, hgt);
            break;
        }
        if (n == 0) continue;
        if (n == 1) {
          // The label is visible to the points scanned later in the same pass, so a region can run
          // far along the scan direction within one pass.
          pLabels->At(x, y) = label;
        } else {
          pLabels->At(x, y) = REGION_BOUNDARY;
          pSecond->At(x, y) = zmin;
        }
        // A boundary point is counted for the first label found among its neighbours. Seeds are
        // not counted here, as they are labelled before the loop.
        if (LONG* pCount = countOf(label)) ++*pCount;
        ++nReached;
        bChanged = true;
      }
    const bool bPassed = bAscending ? level > zmax : level < zmin;
    if (!bChanged && bPassed) break;
    level += bAscending ? step : -step;
  }
  pLabels->RecomputeZRange();
  pFirst->RecomputeZRange();
}

// The pointer leaves the list before its object is deleted, so the list does not hold a dangling
// pointer meanwhile.
void DeleteOwnedObjects(CObList& list) {
  while (!list.IsEmpty()) delete list.RemoveHead();
  list.RemoveAll();
}
