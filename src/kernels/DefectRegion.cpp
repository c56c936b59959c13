/*
 * Replaces the heights of the points carrying a fill label by values worked out from the points
 * carrying a reference label. EraseDefectRegion picks one routine by method and compacts the Z
 * range when it succeeds. The plane, level and smooth routines read the untouched matrix, collect
 * their new heights in a list and hand it to Commit as the last step, so a return before that
 * leaves the studiable as it was. Marking as non-measured writes straight to the mask, since it
 * has no cancel point.
 */
#include "DefectRegion.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "FormFit.h"
#include "Utilities.h"
#include "resource.h"

namespace {

// Differs from 0 and 1 so that a caller can tell a cancel from a failure; since it is non-zero,
// success must be tested as == 1.
constexpr int kCancelled = 2;

// The fill routines index both grids with the same x and y without further bounds checks, so each
// calls this first; it also turns away null pointers.
bool GridFits(const CKXMatrix16* p, const CMask* pLabels) {
  return p && pLabels && pLabels->GetNx() == p->m_nx && pLabels->GetNy() == p->m_ny;
}

// A matrix without a mask counts as measured everywhere.
bool Measured(const CKXMatrix16* p, int x, int y) { return !p->GetMask() || p->GetMask()->IsMeasured(x, y); }

// New heights gathered first and written at the end, so that a cancel changes nothing.
struct TReplacement {
  int x, y;
  LONG z;
};

// The mask cell is set along with the height because a replaced point may have been non-measured
// and would otherwise stay so despite its new value.
void Commit(CKXMatrix16* p, const std::vector<TReplacement>& values) {
  CMask* pMask = p->GetMask();
  for (const TReplacement& r : values) {
    p->At(r.x, r.y) = r.z;
    if (pMask) pMask->Cell(r.x, r.y) = MASK_MEASURED;
  }
}

// Rows top..bottom of the rectangle clipped to the grid; false when nothing remains.
bool ClipRect(const CKXMatrix16* p, const RECT& rect, RECT& clipped) {
  clipped.left = std::max<LONG>(0, rect.left);
  clipped.top = std::max<LONG>(0, rect.top);
  clipped.right = std::min<LONG>(p->m_nx - 1, rect.right);
  clipped.bottom = std::min<LONG>(p->m_ny - 1, rect.bottom);
  return clipped.left <= clipped.right && clipped.top <= clipped.bottom;
}

// Polls the progress window on rows 0, 5, 10 and so on; a false SetProgress means the user
// cancelled. The level is reset here, so callers just return kCancelled.
bool Cancelled(const CProxyBarGraph& level, int nRow, int nDone, int nTotal) {
  if (nRow % 5 != 0 || level.SetProgress(nDone, nTotal)) return false;
  level.Reset();
  return true;
}

}  // namespace

// The scan stops at the second labelled point. With heights 10 at x = 2 and 16 at x = 5 the slope
// is 6 / 3 = 2 and the intercept (5 * 10 - 16 * 2) / 3 = 6.
int FitLineThroughLabelEnds(const CMask* pLabels, const CKXMatrix16* pProfile, BYTE label, double& dSlope,
                            double& dIntercept) {
  dSlope = 0;
  dIntercept = 0;
  if (pProfile == nullptr || pProfile->m_nx < 1) return 1;
  const int nx = pProfile->m_nx;
  const bool bGrid = pLabels && pLabels->GetNx() == nx;
  double x1 = -1, z1 = 0, x2 = -1, z2 = 0;
  bool bFirst = false, bSecond = false;
  for (int x = 0; x < nx && !bSecond; ++x) {
    if (bGrid && pLabels->Cell(x, 0) != label) continue;
    if (!bFirst) {
      x1 = x, z1 = pProfile->At(x, 0), bFirst = true;
    } else {
      x2 = x, z2 = pProfile->At(x, 0), bSecond = true;
    }
  }
  // With no labelled point at all the line runs from (-1, 0) to the last point: for 4 points
  // ending at height 8, slope and intercept are both 2.
  if (!bSecond) x2 = nx - 1, z2 = pProfile->At(nx - 1, 0);
  if (x2 == x1) {
    // One point alone gives no direction: the level through it.
    dIntercept = z1;
    return 1;
  }
  dSlope = (z2 - z1) / (x2 - x1);
  dIntercept = (x2 * z1 - z2 * x1) / (x2 - x1);
  return 1;
}

// Solves z = a * x + b * y + c in indices and raw samples, so no axis scaling is involved. On a
// profile b stays 0 and the line fit supplies a and c; a surface whose fit fails or gives a
// non-finite coefficient returns 0 before any height is computed.
int FillRegionWithPlane(CKXMatrix16* pStudiable, const CMask* pLabels, BYTE fillLabel, BYTE referenceLabel,
                        const CProxyBarGraph& progress) {
  if (!GridFits(pStudiable, pLabels)) return 0;
  CNewProxyBagraphLevel level(progress);
  double a = 0, b = 0, c = 0;
  if (pStudiable->m_ny == 1)
    FitLineThroughLabelEnds(pLabels, pStudiable, referenceLabel, a, c);
  else if (!FitPlaneOnLabel(pStudiable, pLabels, referenceLabel, a, b, c) || !std::isfinite(a) ||
           !std::isfinite(b) || !std::isfinite(c)) {
    level.Reset();
    return 0;
  }
  level.SetStage(100, 100);
  std::vector<TReplacement> values;
  const int nx = pStudiable->m_nx, ny = pStudiable->m_ny;
  for (int y = 0; y < ny; ++y) {
    for (int x = 0; x < nx; ++x)
      if (pLabels->Cell(x, y) == fillLabel) values.push_back({x, y, RoundToLong(y * b + x * a + c)});
    if (Cancelled(level, y, y, ny)) return kCancelled;
  }
  Commit(pStudiable, values);
  return 1;
}

// Two passes: the first reduces the references to one value, the second lists the fill points. As
// nothing is written before Commit, the fill points admitted by bUseInsideArea contribute their
// old heights.
int FillRegionWithLevel(CKXMatrix16* pStudiable, const CMask* pLabels, BYTE fillLabel, BYTE referenceLabel,
                        int nMethod, BOOL bUseInsideArea, const CProxyBarGraph& progress) {
  if (!GridFits(pStudiable, pLabels)) return 0;
  CNewProxyBagraphLevel level(progress);
  level.SetStage(50, 100);
  const int nx = pStudiable->m_nx, ny = pStudiable->m_ny;
  LONG zmin = 0, zmax = 0;
  double dSum = 0;
  long long nCount = 0;
  for (int y = 0; y < ny; ++y) {
    for (int x = 0; x < nx; ++x) {
      const BYTE v = pLabels->Cell(x, y);
      // A non-measured point is skipped even when its label matches, because its stored height
      // means nothing.
      if ((v != referenceLabel && !(bUseInsideArea && v == fillLabel)) || !Measured(pStudiable, x, y)) continue;
      const LONG z = pStudiable->At(x, y);
      // The first accepted point seeds both extremes; the initial zeros would otherwise win over
      // all-positive or all-negative heights.
      zmin = nCount ? std::min(zmin, z) : z;
      zmax = nCount ? std::max(zmax, z) : z;
      dSum += z;
      ++nCount;
    }
    if (Cancelled(level, y, y, ny)) return kCancelled;
  }
  if (nCount == 0) return 0;
  // References 10, 11 and 15 give a mean of 12, a minimum of 10 or a maximum of 15; a method that
  // is neither mean nor minimum takes the maximum.
  const LONG value = nMethod == DEFECT_REGION_MEAN      ? RoundToLong(dSum / static_cast<double>(nCount))
                     : nMethod == DEFECT_REGION_MINIMUM ? zmin
                                                        : zmax;
  level.SetStage(100, 100);
  std::vector<TReplacement> values;
  for (int y = 0; y < ny; ++y) {
    for (int x = 0; x < nx; ++x)
      if (pLabels->Cell(x, y) == fillLabel) values.push_back({x, y, value});
    if (Cancelled(level, y, y, ny)) return kCancelled;
  }
  Commit(pStudiable, values);
  return 1;
}

// Each fill point weighs all references in the rectangle, so the time grows with fill points times
// references. Labels outside the clipped rectangle are neither read nor filled.
int FillRegionSmoothly(CKXMatrix16* pStudiable, const CMask* pLabels, BYTE fillLabel, BYTE referenceLabel,
                       const CProxyBarGraph& progress, const RECT& rect, PFN_USER_MESSAGE pfnMessage) {
  if (!GridFits(pStudiable, pLabels)) return 0;
  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  RECT r;
  if (!ClipRect(pStudiable, rect, r)) {
    level.Reset();
    return 0;
  }
  // refs borrows the same struct to hold the positions and present heights of the references; only
  // values is committed.
  std::vector<TReplacement> refs, values;
  try {
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x)
        if (pLabels->Cell(x, y) == referenceLabel && Measured(pStudiable, x, y))
          refs.push_back({x, y, pStudiable->At(x, y)});
  } catch (const std::bad_alloc&) {
    TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    level.Reset();
    return 0;
  }
  if (refs.empty()) {
    level.Reset();
    return 0;
  }
  for (int y = r.top; y <= r.bottom; ++y) {
    for (int x = r.left; x <= r.right; ++x) {
      if (pLabels->Cell(x, y) != fillLabel) continue;
      double sw = 0, swz = 0;
      const TReplacement* pSame = nullptr;
      for (const TReplacement& ref : refs) {
        // The distance is counted in grid steps along the axes, |dx| + |dy|, not as a straight
        // line.
        const double d = std::abs(x - ref.x) + std::abs(y - ref.y);
        if (d == 0) {
          pSame = &ref;  // the reference itself (fill and reference labels alike)
          break;
        }
        // The fourth power lets near references dominate: 100 at distance 1 and 20 at distance 2
        // weigh 1 and 1/16, giving 101.25 / 1.0625, rounded to 95. Distance 0 has to be caught
        // before this division.
        const double w = 1.0 / (d * d * d * d);
        sw += w;
        swz += w * ref.z;
      }
      values.push_back({x, y, pSame ? pSame->z : RoundToLong(swz / sw)});
    }
    if (Cancelled(level, y - r.top, y - r.top, r.bottom - r.top + 1)) return kCancelled;
  }
  Commit(pStudiable, values);
  return 1;
}

int MarkRegionNonMeasured(CKXMatrix16* pStudiable, const CMask* pLabels, const RECT& rect) {
  if (!GridFits(pStudiable, pLabels)) return 0;
  if (rect.left <= 0 && rect.top <= 0 && rect.right > pStudiable->m_nx - 1 && rect.bottom > pStudiable->m_ny - 1)
    return 0;
  RECT r;
  if (!ClipRect(pStudiable, rect, r)) return 0;
  // The new mask starts fully measured, so that only the cells marked below change state.
  if (pStudiable->GetMask() == nullptr) {
    auto pMask = std::make_unique<CMask>(pStudiable->m_nx, pStudiable->m_ny);
    pMask->Fill(MASK_MEASURED);
    pStudiable->SetMask(pMask.release());
  }
  CMask* pMask = pStudiable->GetMask();
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x)
      if (pLabels->Cell(x, y) == MASK_NOT_MEASURED) pMask->Cell(x, y) = MASK_NOT_MEASURED;
  return 1;
}

// Only the smooth shape and the non-measured marking receive rect; the plane and level methods
// work on the whole label grid. Marking ignores fillLabel and looks for MASK_NOT_MEASURED cells
// instead.
int EraseDefectRegion(CKXMatrix16* pStudiable, const CMask* pLabels, const CProxyBarGraph& progress, BYTE fillLabel,
                      BYTE referenceLabel, int nMethod, BOOL bUseInsideArea, const RECT& rect,
                      PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  int nResult;
  switch (nMethod) {
    case DEFECT_REGION_PLANE:
      nResult = FillRegionWithPlane(pStudiable, pLabels, fillLabel, referenceLabel, progress);
      break;
    case DEFECT_REGION_MEAN:
    case DEFECT_REGION_MINIMUM:
    case DEFECT_REGION_MAXIMUM:
      nResult = FillRegionWithLevel(pStudiable, pLabels, fillLabel, referenceLabel, nMethod, bUseInsideArea, progress);
      break;
    case DEFECT_REGION_NON_MEASURED:
      nResult = MarkRegionNonMeasured(pStudiable, pLabels, rect);
      break;
    default:
      nResult = FillRegionSmoothly(pStudiable, pLabels, fillLabel, referenceLabel, progress, rect, pfnMessage);
      break;
  }
  // A null studiable never gets here with a 1, because the routines return 0 for it.
  if (nResult == 1) pStudiable->CompactZRange(context);
  return nResult;
}
