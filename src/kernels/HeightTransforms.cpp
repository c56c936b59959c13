/*
 * Flips, negates or thresholds the height samples of a matrix, moving the mask along when
 * positions change. Rows are worked out in a scratch vector, or in a private copy for the
 * threshold, and reach the caller only after the last row, so a cancel in mid-loop has nothing to
 * undo. The series functions wrap the single-matrix kernels in lambdas and leave the iteration to
 * ApplyToEachMember.
 */
#include "HeightTransforms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "BinaryMatrix.h"
#include "ProxyBarGraph.h"
#include "SeriesMembers.h"
#include "resource.h"
#include "Saturated.h"

namespace {

// Reports after rows that are multiples of nEvery; false (window reset) on a cancel.
bool RowProgress(const CProxyBarGraph& level, int y, int ny, int nEvery) {
  // With nEvery 5, rows 0, 5 and 10 reach SetProgress and the rows between return true unasked, so
  // a cancel is noticed only on a reporting row.
  if (y % nEvery != 0 || level.SetProgress(y, ny)) return true;
  level.Reset();
  return false;
}

enum class EMirror { X, Y };

int Mirror(CKXMatrix16* pMatrix, EMirror axis, PFN_USER_MESSAGE pfnMessage) {
  if (pMatrix == nullptr) return 0;
  const int nx = pMatrix->m_nx, ny = pMatrix->m_ny;
  std::vector<LONG> z;
  std::unique_ptr<CMask> pMask;
  try {
    // Both buffers are allocated before the progress level opens, so running out of memory leaves
    // the matrix unchanged and no level to reset.
    z.resize(pMatrix->GetSampleCount());
    if (pMatrix->GetMask()) pMask = std::make_unique<CMask>(*pMatrix->GetMask());
  } catch (const std::bad_alloc&) {
    TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    return 0;
  }
  const CMask* pOld = pMatrix->GetMask();
  CNewProxyBagraphLevel level;
  level.SetStage(100, 100);
  for (int y = 0; y < ny; ++y) {
    const int ys = axis == EMirror::Y ? ny - 1 - y : y;
    for (int x = 0; x < nx; ++x) {
      // With nx = 4, column 0 takes column 3 and column 3 takes column 0. Reading from the
      // untouched originals matters: a flip written in place would read cells it had already
      // replaced.
      const int xs = axis == EMirror::X ? nx - 1 - x : x;
      z[static_cast<size_t>(y) * nx + x] = pMatrix->At(xs, ys);
      if (pMask) pMask->Cell(x, y) = pOld->Cell(xs, ys);
    }
    if (!RowProgress(level, y, ny, 5)) return 0;
  }
  std::copy(z.begin(), z.end(), pMatrix->GetSamples());
  if (pMask) pMatrix->SetMask(pMask.release());
  return 1;
}

LONG Negate(LONG v) { return v == std::numeric_limits<LONG>::min() ? std::numeric_limits<LONG>::max() : -v; }

LONG LevelOf(LONG zmin, double dRange, double dFraction) {
  // The product is cut toward zero: zmin -1000, range 3000 and fraction 0.25 give -250, while a
  // product of 999.9 adds 999. Fractions outside 0..1 can carry the level beyond a LONG, hence the
  // clamp.
  const double v = static_cast<double>(zmin) + std::trunc(dRange * dFraction);
  return SaturatedLong(std::clamp(v, static_cast<double>(std::numeric_limits<LONG>::min()),
                                      static_cast<double>(std::numeric_limits<LONG>::max())));
}

}  // namespace

int InvertStudiableZ(CKXObject* pStudiable) {
  auto* pMatrix = dynamic_cast<CKXMatrix16*>(pStudiable);
  CNewProxyBagraphLevel level;
  level.SetStage(100, 100);
  if (pMatrix == nullptr) {
    level.Reset();
    return 0;
  }
  auto* pBinary = dynamic_cast<CBinaryMatrix*>(pMatrix);
  const int nx = pMatrix->m_nx, ny = pMatrix->m_ny;
  std::vector<LONG> z(pMatrix->GetSampleCount());
  for (int y = 0; y < ny; ++y) {
    const LONG* s = &pMatrix->At(0, y);
    LONG* d = &z[static_cast<size_t>(y) * nx];
    // A binary image may hold region labels, so every value other than BINARY_CLEARED counts as
    // set and becomes cleared.
    for (int x = 0; x < nx; ++x) d[x] = pBinary ? (s[x] == BINARY_CLEARED ? BINARY_SET : BINARY_CLEARED) : Negate(s[x]);
    if (!RowProgress(level, y, ny, 5)) return 0;
  }
  std::copy(z.begin(), z.end(), pMatrix->GetSamples());
  if (pBinary) {
    // The former background now forms the regions, so the old labels mean nothing and are rebuilt
    // from the new set points.
    pBinary->Binarize();
    pBinary->LabelRegions();
  } else {
    pMatrix->RecomputeZRange();
  }
  return 1;
}

int MirrorMatrixX(CKXMatrix16* pMatrix, PFN_USER_MESSAGE pfnMessage) { return Mirror(pMatrix, EMirror::X, pfnMessage); }
int MirrorMatrixY(CKXMatrix16* pMatrix, PFN_USER_MESSAGE pfnMessage) { return Mirror(pMatrix, EMirror::Y, pfnMessage); }

int InvertSeriesZ(CKXMatrix16Series* pSeries, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  const auto invert = [](CKXMatrix16* p, const CComputationContext&) { return InvertStudiableZ(p); };
  return ApplyToEachMember(pSeries, invert, TRUE, TRUE, pfnMessage, context);
}
int MirrorSeriesX(CKXMatrix16Series* pSeries, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  const auto mirror = [=](CKXMatrix16* p, const CComputationContext&) { return MirrorMatrixX(p, pfnMessage); };
  return ApplyToEachMember(pSeries, mirror, TRUE, TRUE, pfnMessage, context);
}
int MirrorSeriesY(CKXMatrix16Series* pSeries, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  const auto mirror = [=](CKXMatrix16* p, const CComputationContext&) { return MirrorMatrixY(p, pfnMessage); };
  return ApplyToEachMember(pSeries, mirror, TRUE, TRUE, pfnMessage, context);
}

int ThresholdHeights(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult, BOOL bCompact, BOOL bClamp,
                     double dUpper, double dLower, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  // Emptied first so that each failing return below leaves no result; pSource must therefore not
  // be the matrix pResult owns.
  pResult.reset();
  if (pSource == nullptr || !std::isfinite(dUpper) || !std::isfinite(dLower)) return 0;
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(IDS_PROGRESS_THRESHOLDING);
  level.SetStage(100, 100);
  const LONG zmin = pSource->GetZMin();
  const double R = static_cast<double>(pSource->GetZMax()) - static_cast<double>(zmin);
  const LONG upper = LevelOf(zmin, R, dUpper), lower = LevelOf(zmin, R, dLower);
  std::unique_ptr<CKXMatrix16> pCopy;
  try {
    pCopy = std::make_unique<CKXMatrix16>(*pSource);
    // Marking needs a mask to write into, so a source without one gets a mask with every point
    // measured. Clamping changes samples only and goes without.
    if (!bClamp && pCopy->GetMask() == nullptr) {
      auto pMask = std::make_unique<CMask>(pCopy->m_nx, pCopy->m_ny);
      pMask->Fill(MASK_MEASURED);
      pCopy->SetMask(pMask.release());
    }
  } catch (const std::bad_alloc&) {
    TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    level.Reset();
    return 0;
  }
  const int nx = pCopy->m_nx, ny = pCopy->m_ny;
  CMask* pMask = pCopy->GetMask();
  for (int y = 0; y < ny; ++y) {
    // Heights equal to a level are kept in both modes. Clamping does not consult the mask, so
    // samples at non-measured points are limited too.
    LONG* z = &pCopy->At(0, y);
    for (int x = 0; x < nx; ++x) {
      if (bClamp)
        z[x] = z[x] > upper ? upper : (z[x] < lower ? lower : z[x]);
      else if (z[x] > upper || z[x] < lower)
        pMask->Cell(x, y) = MASK_NOT_MEASURED;
    }
    if (!RowProgress(level, y, ny, bClamp ? 10 : 5)) return 0;
  }
  if (bCompact)
    pCopy->CompactZRange(context);
  else
    pCopy->RecomputeZRange();
  pResult = std::move(pCopy);
  return 1;
}
