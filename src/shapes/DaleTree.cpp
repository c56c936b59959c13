#include "DaleTree.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "resource.h"
#include "Saturated.h"

const int DALE_NEIGHBOUR_DX[8] = {0, -1, 0, 1, -1, -1, 1, 1};
const int DALE_NEIGHBOUR_DY[8] = {-1, 0, 1, 0, -1, 1, -1, 1};

INT_PTR CSaddleList::FindSaddle(int nPit, int nHeight) const {
  INT_PTR lo = 0;
  INT_PTR hi = GetSize() - 1;
  while (lo <= hi) {
    const INT_PTR mid = (lo + hi) / 2;
    const CSaddle& s = m_saddles[static_cast<size_t>(mid)];
    if (s.m_nPit == nPit) return mid;
    if (s.m_nHeight == nHeight) {
      INT_PTR found = -1;
      for (INT_PTR i = lo; i <= hi; ++i)
        if (m_saddles[static_cast<size_t>(i)].m_nPit == nPit) found = i;
      return found;
    }
    if (s.m_nHeight < nHeight)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

INT_PTR CSaddleList::FindFirstTowards(int nPit) const {
  for (size_t i = 0; i < m_saddles.size(); ++i)
    if (m_saddles[i].m_nPit == nPit) return static_cast<INT_PTR>(i);
  return -1;
}

CDaleTree::CDaleTree(const CDaleTree& other, BOOL bLabels)
    : CObject(), m_nMotifCount(other.m_nMotifCount), m_pits(other.m_pits) {
  if (other.m_pLabels && other.m_pBoundary) {
    m_pLabels = bLabels ? std::make_unique<CKXMatrix16>(*other.m_pLabels)
                        : std::make_unique<CKXMatrix16>(other.m_pLabels->GetNx(), other.m_pLabels->GetNy());
    m_pBoundary = std::make_unique<CMask>(*other.m_pBoundary);
    m_nx = other.m_nx;
    m_ny = other.m_ny;
  }
}

namespace {

struct CFloodCancelled {};

// Records the saddle at p between dale E (which took p) and dale O, once per pair of dales.
void RecordSaddle(std::vector<CPit>& pits, int E, int O, int x, int y, int z) {
  CSaddleList& e = pits[static_cast<size_t>(E - 1)].m_saddles;
  CSaddleList& o = pits[static_cast<size_t>(O - 1)].m_saddles;
  if (e.FindFirstTowards(O - 1) >= 0) return;
  const bool bWasEmpty = e.IsEmpty();
  e.Add(CSaddle{x, y, z, O - 1});
  const CSaddle twin{x, y, z, E - 1};
  // The point went to E, but the saddle also closes O: its depth and water reach the saddle too,
  // however long ago O received its last point.
  CPit& pitO = pits[static_cast<size_t>(O - 1)];
  if (o.IsEmpty()) {
    if (z > pitO.m_nLevel) pitO.m_nVolume += static_cast<LONGLONG>(z - pitO.m_nLevel) * pitO.m_nCount;
    pitO.m_nHeight = z - pitO.m_nPitHeight;
  }
  if (bWasEmpty) {
    o.Add(twin);
    return;
  }
  for (INT_PTR i = 1; i < o.GetSize(); ++i) {
    if (o[i].m_nHeight >= z) {
      o.InsertAt(i, twin);
      return;
    }
  }
  o.Add(twin);
}

}  // namespace

int CDaleTree::Build(const CKXMatrix16& heights, const CProxyBarGraph& progress, double dRatio) {
  LONG zmin = 0, zmax = 0;
  heights.GetMinMax(zmin, zmax);
  return Build(heights, progress, dRatio, zmin, zmax);
}

int CDaleTree::Build(const CKXMatrix16& heights, const CProxyBarGraph& progress, double dRatio, LONG zmin,
                     LONG zmax) {
  dRatio = std::clamp(dRatio, 0.0, 1.0);
  const int nx = heights.GetNx();
  const int ny = heights.GetNy();
  m_pits.clear();
  m_nMotifCount = 0;
  // Point indices are kept in 32 bits: larger grids are refused.
  const uint64_t nPoints64 = static_cast<uint64_t>(std::max(nx, 0)) * static_cast<uint64_t>(std::max(ny, 0));
  if (nx < 1 || ny < 1 || nPoints64 > static_cast<uint64_t>(INT_MAX)) return 0;
  const size_t nPoints = static_cast<size_t>(nPoints64);

  const CMask* pMask = heights.GetMask();
  if (pMask && (pMask->GetNx() != nx || pMask->GetNy() != ny)) pMask = nullptr;
  const LONG* z = heights.GetSamples();
  int64_t range = static_cast<int64_t>(zmax) - zmin;
  if (dRatio < 1.0) range = SaturatedLongLong(dRatio * static_cast<double>(range));
  auto measured = [&](int x, int y) { return !pMask || pMask->Cell(x, y) == MASK_MEASURED; };
  auto flooded = [&](size_t p, int x, int y) {
    const int64_t d = static_cast<int64_t>(z[p]) - zmin;  // heights outside the given range are left out
    return d >= 0 && d <= range && measured(x, y);
  };

  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_PROGRESS_SEGMENTING);
  try {
    level.SetStage(10, 100);
    // Points sorted by level (a counting sort, row-major inside each level). The table has a slot per
    // level of the range, or, when the range is wider than the grid has points (one wild sample is
    // enough), a slot per level actually present: the grid, not its heights, bounds the memory.
    std::vector<LONG> present;
    const bool bSparse = range >= static_cast<int64_t>(nPoints);
    if (bSparse) {
      present.reserve(nPoints);
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
          const size_t p = static_cast<size_t>(y) * nx + x;
          if (flooded(p, x, y)) present.push_back(z[p]);
        }
      std::sort(present.begin(), present.end());
      present.erase(std::unique(present.begin(), present.end()), present.end());
    }
    const int64_t nLastSlot = bSparse ? static_cast<int64_t>(present.size()) - 1 : std::max<int64_t>(range, -1);
    auto slot = [&](size_t p) -> size_t {
      if (!bSparse) return static_cast<size_t>(static_cast<int64_t>(z[p]) - zmin);
      return static_cast<size_t>(std::lower_bound(present.begin(), present.end(), z[p]) - present.begin());
    };
    std::vector<uint32_t> offsets(static_cast<size_t>(nLastSlot) + 2, 0);
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const size_t p = static_cast<size_t>(y) * nx + x;
        if (flooded(p, x, y)) ++offsets[slot(p) + 1];
      }
    uint32_t nLargestLevel = 0;
    for (size_t k = 1; k < offsets.size(); ++k) {
      nLargestLevel = std::max(nLargestLevel, offsets[k]);
      offsets[k] += offsets[k - 1];
    }
    std::vector<uint32_t> order(offsets.back());
    std::vector<uint32_t> fill(offsets.begin(), offsets.end() - 1);

    m_nx = nx;
    m_ny = ny;
    m_pLabels.reset();
    m_pBoundary = std::make_unique<CMask>(nx, ny);
    m_pBoundary->Fill(MASK_NOT_MEASURED);
    level.SetStage(20, 100);
    {
      CNewProxyBagraphLevel inner(level);
      inner.SetStage(100, 100);
      for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
          const size_t p = static_cast<size_t>(y) * nx + x;
          if (flooded(p, x, y)) order[fill[slot(p)]++] = static_cast<uint32_t>(p);
        }
        if (!inner.SetProgressThrottled(y, ny, 10)) throw CFloodCancelled();
      }
    }
    level.SetStage(90, 100);

    // The flood reads a point's height and label together, and those of its neighbours: kept side
    // by side, a neighbour costs one cache line instead of two. A saddle point of dale E is labelled
    // -E - 1 while the flood runs (the boundary cell it also sets is never read back then), so that
    // the boundary need not be read at every neighbour. The labels go to the label matrix once the
    // flood is over, when the order and the queue are gone.
    struct TCell {
      LONG z;
      LONG label;
    };
    std::vector<TCell> work(nPoints);
    for (size_t p = 0; p < nPoints; ++p) work[p] = TCell{z[p], 0};
    TCell* cell = work.data();
    CMask& boundary = *m_pBoundary;
    // A level is flooded completely before the next one: the queue never holds more than one level.
    std::vector<uint32_t> ring(static_cast<size_t>(nLargestLevel) + 1);
    size_t head = 0, tail = 0;
    auto push = [&](uint32_t p) {
      ring[tail] = p;
      if (++tail == ring.size()) tail = 0;
    };
    auto pop = [&]() {
      const uint32_t p = ring[head];
      if (++head == ring.size()) head = 0;
      return p;
    };
    // Neighbour walks step by offsets; only points on the edge of the grid check their neighbours.
    std::ptrdiff_t pointStep[8];
    for (int d = 0; d < 8; ++d) pointStep[d] = static_cast<std::ptrdiff_t>(DALE_NEIGHBOUR_DY[d]) * nx + DALE_NEIGHBOUR_DX[d];
    // Row of a point without a division: p / nx as the high half of p * (floor(2^64 / nx) + 1),
    // exact for p and nx below 2^32.
    const uint64_t rowMagic = nx == 1 ? 0 : ~uint64_t(0) / static_cast<uint64_t>(nx) + 1;
    auto rowOf = [rowMagic](uint32_t p) {
      return rowMagic ? static_cast<uint32_t>((static_cast<unsigned __int128>(p) * rowMagic) >> 64) : p;
    };
    auto split = [nx32 = static_cast<uint32_t>(nx), rowOf](uint32_t p, int& x, int& y) {
      const uint32_t py = rowOf(p);
      x = static_cast<int>(p - py * nx32);
      y = static_cast<int>(py);
    };
    auto awayFromEdge = [&](int x, int y) { return x > 0 && y > 0 && x < nx - 1 && y < ny - 1; };
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < nx && y < ny; };
    auto addTo = [&](int E, uint32_t p) {
      int x = 0, y = 0;
      split(p, x, y);
      m_pits[static_cast<size_t>(E - 1)].AddPoint(cell[p].z, E - 1, x, y);
    };

    // The points of a level lie all over the grid: ask for the heights and labels around the points
    // a few ahead, so that their cache misses overlap.
    constexpr std::ptrdiff_t kPrefetchAhead = 8;
    BYTE* cells = boundary.GetCells();
    auto prefetchAround = [&](uint32_t p) {
      const uint32_t py = rowOf(p);
      // Both ends of each row of three cells: they may lie on two lines.
      const TCell* w = cell + p;
      __builtin_prefetch(w - 1, 1);
      __builtin_prefetch(w + 1, 1);
      if (py > 0) {
        __builtin_prefetch(w - nx - 1, 1);
        __builtin_prefetch(w - nx + 1, 1);
      }
      if (py + 1 < static_cast<uint32_t>(ny)) {
        __builtin_prefetch(w + nx - 1, 1);
        __builtin_prefetch(w + nx + 1, 1);
      }
    };
    auto prefetchQueued = [&]() {
      const size_t n = tail >= head ? tail - head : tail + ring.size() - head;
      if (n > static_cast<size_t>(kPrefetchAhead)) {
        size_t i = head + kPrefetchAhead;
        if (i >= ring.size()) i -= ring.size();
        prefetchAround(ring[i]);
      }
    };

    const uint32_t* orderEnd = order.data() + order.size();
    CNewProxyBagraphLevel inner(level);
    inner.SetStage(100, 100);
    const int nLevels = static_cast<int>(std::min<int64_t>(nLastSlot + 1, INT_MAX));
    for (int64_t k = 0; k <= nLastSlot; ++k) {
      const uint32_t* first = order.data() + offsets[static_cast<size_t>(k)];
      const uint32_t* last = order.data() + offsets[static_cast<size_t>(k) + 1];
      if (first != last) {
        // Entry points: level points next to an ordinary point of a dale.
        for (const uint32_t* it = first; it != last; ++it) {
          // The next levels' points too: a level may hold only a few.
          if (orderEnd - it > kPrefetchAhead) prefetchAround(it[kPrefetchAhead]);
          const size_t p = *it;
          if (cell[p].label != 0) continue;  // an unlabelled point is no saddle
          int x = 0, y = 0;
          split(*it, x, y);
          const bool bInner = awayFromEdge(x, y);
          for (int d = 0; d < 8; ++d) {
            if (!bInner && !inside(x + DALE_NEIGHBOUR_DX[d], y + DALE_NEIGHBOUR_DY[d])) continue;
            if (cell[p + pointStep[d]].label >= 1) {  // an ordinary point of a dale
              push(static_cast<uint32_t>(p));
              cell[p].label = -1;
              break;
            }
          }
        }
        // Growth from the entry points.
        while (head != tail) {
          prefetchQueued();
          const uint32_t p32 = pop();
          const size_t p = p32;
          int x = 0, y = 0;
          split(p32, x, y);
          const LONG zp = cell[p].z;
          const bool bInner = awayFromEdge(x, y);
          int E = 0, nFallback = 0;
          size_t s = 0;
          bool bSaddle = false;
          for (int d = 0; d < 8; ++d) {
            const int qx = x + DALE_NEIGHBOUR_DX[d], qy = y + DALE_NEIGHBOUR_DY[d];
            if (!bInner && !inside(qx, qy)) continue;
            const size_t q = p + pointStep[d];
            if (cell[q].z > zp || !measured(qx, qy)) continue;
            const LONG l = cell[q].label;
            if (l == 0) {
              push(static_cast<uint32_t>(q));
              cell[q].label = -1;
            } else if (l >= 1) {  // an ordinary point of a dale
              if (E == 0) {
                E = l;
              } else if (l != E) {
                s = q;
                bSaddle = true;
              }
            } else if (l <= -2 && nFallback == 0) {  // a saddle point
              nFallback = -l - 1;
            }
          }
          if (E == 0) E = nFallback;
          if (E == 0) continue;  // reached by no dale: stays unassigned
          m_pits[static_cast<size_t>(E - 1)].AddPoint(zp, E - 1, x, y);
          cell[p].label = E;
          if (bSaddle) {
            RecordSaddle(m_pits, E, cell[s].label, x, y, zp);
            cells[boundary.CellIndex(x, y)] = MASK_MEASURED;
            cell[p].label = -E - 1;
          }
        }
        // New minima: what no dale reached seeds a dale with its flat plateau.
        for (const uint32_t* it = first; it != last; ++it) {
          const size_t q0 = *it;
          if (cell[q0].label != 0) continue;
          const int N = static_cast<int>(m_pits.size()) + 1;
          CPit pit;
          split(static_cast<uint32_t>(q0), pit.x, pit.y);
          pit.m_nPitHeight = pit.m_nLevel = cell[q0].z;
          m_pits.push_back(std::move(pit));
          push(static_cast<uint32_t>(q0));
          cell[q0].label = N;
          addTo(N, static_cast<uint32_t>(q0));
          while (head != tail) {
            const size_t p = pop();
            int x = 0, y = 0;
            split(static_cast<uint32_t>(p), x, y);
            for (int d = 0; d < 8; ++d) {
              const int qx = x + DALE_NEIGHBOUR_DX[d], qy = y + DALE_NEIGHBOUR_DY[d];
              if (qx < 0 || qy < 0 || qx >= nx || qy >= ny) continue;
              const size_t q = static_cast<size_t>(qy) * nx + qx;
              if (cell[q].z != cell[q0].z || !measured(qx, qy) || cell[q].label != 0) continue;
              push(static_cast<uint32_t>(q));
              cell[q].label = N;
              addTo(N, static_cast<uint32_t>(q));
            }
          }
        }
      }
      if (!inner.SetProgressThrottled(static_cast<int>(std::min<int64_t>(k, INT_MAX)), nLevels, 20))
        throw CFloodCancelled();
    }
    std::vector<uint32_t>().swap(order);
    std::vector<uint32_t>().swap(ring);
    m_pLabels = std::make_unique<CKXMatrix16>(nx, ny);
    LONG* label = m_pLabels->GetSamples();
    for (size_t p = 0; p < nPoints; ++p) {
      const LONG l = work[p].label;
      label[p] = l <= -2 ? -l - 1 : l;
    }
    std::vector<TCell>().swap(work);
    level.SetStage(95, 100);

    if (pMask || dRatio < 1.0) {
      CNewProxyBagraphLevel outline(level);
      outline.SetStage(100, 100);
      for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
          const size_t p = static_cast<size_t>(y) * nx + x;
          if (label[p] >= 1 || boundary.Cell(x, y) == MASK_MEASURED) continue;
          for (int d = 0; d < 8; ++d) {
            const int qx = x + DALE_NEIGHBOUR_DX[d], qy = y + DALE_NEIGHBOUR_DY[d];
            if (qx < 0 || qy < 0 || qx >= nx || qy >= ny) continue;
            if (label[static_cast<size_t>(qy) * nx + qx] >= 1) {
              boundary.Cell(x, y) = MASK_MEASURED;
              break;
            }
          }
        }
        if (!outline.SetProgressThrottled(y, ny, 10)) throw CFloodCancelled();
      }
    }
    for (CPit& pit : m_pits)
      if (pit.m_nXMin < 1 || pit.m_nXMax >= nx - 1 || pit.m_nYMin == 0 || pit.m_nYMax == ny - 1)
        pit.m_bInterior = FALSE;
    level.SetStage(100, 100);
    return 1;
  } catch (const CFloodCancelled&) {
    m_pits.clear();
    return 0;
  }
}

void CDaleTree::DeletePit(int i) {
  CPit& pit = GetPit(i);
  while (!pit.m_saddles.IsEmpty()) {
    const int c = pit.m_saddles[0].m_nPit;
    CPit& other = GetPit(c);
    const INT_PTR j = other.m_saddles.FindFirstTowards(i);
    if (j >= 0) other.m_saddles.RemoveAt(j);
    pit.m_saddles.RemoveAt(0);
    if (!other.m_saddles.IsEmpty()) other.m_nHeight = other.m_saddles[0].m_nHeight - other.m_nPitHeight;
  }
  pit.m_nCount = 0;
}

void CDaleTree::MergePits(int r, int a) {
  CPit& R = GetPit(r);
  CPit& A = GetPit(a);
  R.m_nXMin = std::min(R.m_nXMin, A.m_nXMin);
  R.m_nYMin = std::min(R.m_nYMin, A.m_nYMin);
  R.m_nXMax = std::max(R.m_nXMax, A.m_nXMax);
  R.m_nYMax = std::max(R.m_nYMax, A.m_nYMax);
  R.m_nCount += A.m_nCount;
  R.m_nVolume += A.m_nVolume;
  if (!A.m_bInterior) R.m_bInterior = FALSE;

  for (INT_PTR k = 0; k < A.m_saddles.GetSize(); ++k) {
    const CSaddle s = A.m_saddles[k];
    const int X = s.m_nPit;
    bool bMoved = false, bHadX = false;
    for (INT_PTR j = 0; j < R.m_saddles.GetSize(); ++j) {
      if (!bMoved && R.m_saddles[j].m_nHeight > s.m_nHeight) {
        R.m_saddles.InsertAt(j, s);
        bMoved = true;
        continue;  // the entry that was at j is now at j + 1
      }
      if (R.m_saddles[j].m_nPit == X) {
        bHadX = true;
        if (bMoved) R.m_saddles.RemoveAt(j);
        break;
      }
    }
    CSaddleList& xs = GetPit(X).m_saddles;
    if (!bHadX) {
      if (!bMoved) R.m_saddles.Add(s);
      const INT_PTR j = xs.FindFirstTowards(a);
      if (j >= 0) xs[j].m_nPit = r;
    } else {
      // X keeps the lower of its saddles towards A and R, now leading to R.
      INT_PTR nFirst = -1;
      for (INT_PTR j = 0; j < xs.GetSize(); ++j) {
        if (xs[j].m_nPit != a && xs[j].m_nPit != r) continue;
        if (nFirst < 0) {
          nFirst = j;
          xs[j].m_nPit = r;
        } else {
          xs.RemoveAt(j);
          break;
        }
      }
    }
  }
  if (!R.m_saddles.IsEmpty()) R.m_nHeight = R.m_saddles[0].m_nHeight - R.m_nPitHeight;
  A.m_saddles.RemoveAll();
  A.m_nCount = 0;
}
