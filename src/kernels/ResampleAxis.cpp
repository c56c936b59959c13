/*
 * Resamples one axis of a matrix at a time while respecting its mask, and holds helpers that scale
 * samples and cut out part of a mask. For an axis, PlanAxis works out once which old indices feed
 * each new one, and ResamplePoint applies that plan to a line read through a small accessor. The
 * row and column kernels differ in that accessor and in their loops. Shrinking averages the
 * measured points of a band; growing interpolates between two neighbours. Results carry a mask of
 * their own even if the source has none.
 */
#include "ResampleAxis.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "MaskShapes.h"
#include "Utilities.h"
#include "WinTypes.h"
#include "resource.h"

namespace {

// How new index m of an axis is made from the old ones.
struct Tap {
  int lo = 0, hi = 0;  // shrinking: the band [lo, hi)
  int nearest = 0;     // growing: the nearest old index, the lower neighbour b and its weight
  int b = 0;
  double f = 0.0;
};

// For equal sizes the taps stay at their defaults, and the callers must set lo to the index to
// copy.
std::vector<Tap> PlanAxis(int nOld, int nNew) {
  std::vector<Tap> taps(static_cast<std::size_t>(nNew));
  if (nNew < nOld) {
    // From 10 to 3 points q is 3, so the first bands are [0, 3) and [3, 6): each begins where the
    // one before ends, and no old point is averaged twice. As q is at least 1, a band holds at
    // least one index.
    const double q = static_cast<double>(nOld - 1) / nNew;
    for (int m = 0; m < nNew; ++m) {
      taps[m].lo = std::clamp<int>(RoundToLong(m * q), 0, nOld);
      taps[m].hi = std::clamp<int>(RoundToLong((m + 1) * q), taps[m].lo, nOld);
    }
  } else if (nNew > nOld) {
    for (int m = 0; m < nNew; ++m) {
      // From 3 to 6 points, m = 4 gives u = 4 * 2 / 6 = 1.33, so nearest and b are both 1 and f is
      // 0.33.
      const double u = static_cast<double>(m) * (nOld - 1) / nNew;
      taps[m].nearest = std::clamp<int>(RoundToLong(u), 0, nOld - 1);
      taps[m].b = std::clamp(SaturatedLong(u), 0, nOld - 1);
      taps[m].f = u - taps[m].b;
    }
  }
  return taps;
}

// The value and cell of new point m of a line of old points, read through get(k) -> (sample, cell).
template <class Get>
void ResamplePoint(int nOld, int nNew, const Tap& t, Get get, LONG& value, BYTE& cell) {
  if (nNew == nOld) {
    get(t.lo, value, cell);
    return;
  }
  if (nNew < nOld) {
    // A 64-bit sum, since a few large LONG samples would already overflow 32 bits.
    std::int64_t sum = 0;
    int n = 0;
    for (int k = t.lo; k < t.hi; ++k) {
      LONG v;
      BYTE c;
      get(k, v, c);
      if (c != MASK_NOT_MEASURED) {
        sum += v;
        ++n;
      }
    }
    if (n > 0) {
      // Integer division drops the fraction: a band of 10, 11 and a non-measured point gives 21 /
      // 2 = 10.
      value = static_cast<LONG>(sum / n);
      cell = MASK_MEASURED;
    } else {
      value = 0;
      cell = MASK_NOT_MEASURED;
    }
    return;
  }
  LONG vn;
  BYTE cn;
  get(t.nearest, vn, cn);
  // The nearest old point alone decides whether the new one is measured, so gaps keep roughly
  // their place and size instead of spreading by a neighbour. The raw value is still copied.
  if (cn == MASK_NOT_MEASURED) {
    value = vn;
    cell = MASK_NOT_MEASURED;
    return;
  }
  cell = MASK_MEASURED;
  LONG v0, v1;
  BYTE c0, c1;
  get(t.b, v0, c0);
  if (t.b + 1 >= nOld) {  // a single old point: nothing to interpolate with
    value = v0;
    return;
  }
  get(t.b + 1, v1, c1);
  // A neighbour that is not measured is left out and the other's value is taken unweighted, so
  // filler values do not leak into the result.
  if (c0 != MASK_MEASURED)
    value = v1;
  else if (c1 != MASK_MEASURED)
    value = v0;
  else
    value = RoundToLong((1.0 - t.f) * v0 + t.f * v1);
}

// The result takes over the mask. Its steps are not adapted to the new size here; ResampleMatrix16
// sets them afterwards.
std::unique_ptr<CKXMatrix16> NewResult(const CKXMatrix16* pSource, int nx, int ny) {
  auto p = std::make_unique<CKXMatrix16>(nx, ny);
  p->CopyHeader(pSource, FALSE);
  auto pMask = std::make_unique<CMask>(nx, ny);
  pMask->Fill(MASK_NOT_MEASURED);
  p->SetMask(pMask.release());
  return p;
}

// Stands in for a source without usable heights: zero samples, mask wholly non-measured and the
// flag carried on, so the kernels need not read such a source.
std::unique_ptr<CKXMatrix16> FlaggedResult(const CKXMatrix16* pSource, int nx, int ny) {
  auto p = NewResult(pSource, nx, ny);
  std::fill(p->GetSamples(), p->GetSamples() + p->GetSampleCount(), 0);
  p->SetNoUsableHeights(TRUE);
  p->SetZRange(0, 0);
  return p;
}

BYTE CellOf(const CMask* pMask, int x, int y) { return pMask ? pMask->Cell(x, y) : MASK_MEASURED; }

}  // namespace

std::unique_ptr<CKXMatrix16> ResampleRows(const CKXMatrix16* pSource, int nNewRows, const CProxyBarGraph& progress) {
  if (pSource == nullptr || nNewRows < 1) return nullptr;
  const int nx = pSource->m_nx, nOld = pSource->m_ny;
  if (pSource->HasNoUsableHeights()) return FlaggedResult(pSource, nx, nNewRows);

  auto pResult = NewResult(pSource, nx, nNewRows);
  CMask* pOutMask = pResult->GetMask();
  const CMask* pMask = pSource->GetMask();
  const LONG* src = pSource->GetSamples();
  const std::vector<Tap> taps = PlanAxis(nOld, nNewRows);

  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  for (int m = 0; m < nNewRows; ++m) {
    // A copy, because the plan is const and lo has to be set per row when the sizes are equal.
    Tap t = taps[m];
    if (nNewRows == nOld) t.lo = m;
    LONG* out = pResult->GetSamples() + static_cast<std::size_t>(m) * nx;
    BYTE* outCells = pOutMask->GetCells() + pOutMask->CellIndex(0, m);
    for (int x = 0; x < nx; ++x) {
      auto get = [&](int k, LONG& v, BYTE& c) {
        v = src[static_cast<std::size_t>(k) * nx + x];
        c = CellOf(pMask, x, k);
      };
      ResamplePoint(nOld, nNewRows, t, get, out[x], outCells[x]);
    }
    if (!level.SetProgress(m + 1, nNewRows)) return nullptr;
  }
  pResult->RecomputeZRange();
  return pResult;
}

std::unique_ptr<CKXMatrix16> ResampleColumns(const CKXMatrix16* pSource, int nNewColumns,
                                             const CProxyBarGraph& progress) {
  if (pSource == nullptr || nNewColumns < 1) return nullptr;
  const int nOld = pSource->m_nx, ny = pSource->m_ny;
  if (pSource->HasNoUsableHeights()) return FlaggedResult(pSource, nNewColumns, ny);

  auto pResult = NewResult(pSource, nNewColumns, ny);
  CMask* pOutMask = pResult->GetMask();
  const CMask* pMask = pSource->GetMask();
  std::vector<Tap> taps = PlanAxis(nOld, nNewColumns);
  // Equal sizes copy each column, so the plan is completed once before the row loop.
  if (nNewColumns == nOld)
    for (int m = 0; m < nOld; ++m) taps[m].lo = m;

  // Row by row, so that both the source and the result are read and written in order.
  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  for (int y = 0; y < ny; ++y) {
    const LONG* srcRow = pSource->GetSamples() + static_cast<std::size_t>(y) * nOld;
    LONG* out = pResult->GetSamples() + static_cast<std::size_t>(y) * nNewColumns;
    BYTE* outCells = pOutMask->GetCells() + pOutMask->CellIndex(0, y);
    auto get = [&](int k, LONG& v, BYTE& c) {
      v = srcRow[k];
      c = CellOf(pMask, k, y);
    };
    for (int m = 0; m < nNewColumns; ++m) ResamplePoint(nOld, nNewColumns, taps[m], get, out[m], outCells[m]);
    if (!level.SetProgress(y + 1, ny)) return nullptr;
  }
  pResult->RecomputeZRange();
  return pResult;
}

// Scales the samples only. The Z step and the stored Z range are left as they were, so the caller
// has to update both; ResampleMatrix16 does so after its last division. A matrix without usable
// heights counts as done and is not changed.
int DivideSamples(const CProxyBarGraph& progress, double dDivisor, CKXMatrix<LONG>* pMatrix) {
  if (pMatrix == nullptr) return 0;
  if (pMatrix->HasNoUsableHeights()) return 1;
  if (dDivisor == 0.0) return 0;
  const double dFactor = 1.0 / dDivisor;
  const int nx = pMatrix->m_nx, ny = pMatrix->m_ny;
  // Into a copy first, so that a cancel leaves the samples as they were.
  std::unique_ptr<LONG[]> pNew(new LONG[pMatrix->GetSampleCount()]);
  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  int nCount = 0;
  for (int y = 0; y < ny; ++y) {
    const LONG* src = pMatrix->GetSamples() + static_cast<std::size_t>(y) * nx;
    LONG* dst = pNew.get() + static_cast<std::size_t>(y) * nx;
    for (int x = 0; x < nx; ++x) dst[x] = RoundToLong(src[x] * dFactor);
    nCount += nx;
    // Reports about once per 5000 samples rather than per row. With 2000 columns the third row
    // brings the count to 6000, which triggers a report and leaves 1000.
    if (nCount > 4999) {
      nCount %= 5000;
      if (!level.SetProgress(y + 1, ny)) return 0;
    }
  }
  std::memcpy(pMatrix->GetSamples(), pNew.get(), pMatrix->GetSampleCount() * sizeof(LONG));
  return 1;
}

std::unique_ptr<CMask> ExtractSubMask(const CMask* pMask, double x0, double y0, double x1, double y1,
                                      PFN_USER_MESSAGE pfnMessage) {
  if (pMask == nullptr) return nullptr;
  const int nx = pMask->GetNx(), ny = pMask->GetNy();
  const int c0 = std::clamp(FractionToMaskIndex(x0, nx), 0, nx);
  // Limits given in the wrong order collapse to the single column c0 instead of giving a negative
  // size.
  const int c1 = std::max(c0, std::clamp(FractionToMaskIndex(x1, nx), 0, nx));
  int r0 = 0, r1 = 0;
  // A one-row mask, as for a profile, ignores the Y fractions and keeps row 0.
  if (ny >= 2) {
    r0 = std::clamp(FractionToMaskIndex(y0, ny), 0, ny);
    r1 = std::max(r0, std::clamp(FractionToMaskIndex(y1, ny), 0, ny));
  }
  try {
    // Both ends are included, so columns 2 to 5 make a mask 4 wide.
    auto pSub = std::make_unique<CMask>(c1 - c0 + 1, r1 - r0 + 1);
    pSub->Fill(MASK_NOT_MEASURED);
    for (int r = 0; r <= r1 - r0; ++r)
      for (int c = 0; c <= c1 - c0; ++c) pSub->Cell(c, r) = pMask->Cell(c0 + c, r0 + r);
    return pSub;
  } catch (const std::bad_alloc&) {
    TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    return nullptr;
  }
}
