/*
 * Cuts height profiles out of surfaces and returns them as matrices of one row. The two public
 * dispatchers pick the surface or the series routine from the studiable's kind, and the series
 * routine runs the polyline extraction on each member in turn. A two-point cut parallel to an axis
 * copies grid points directly; other paths are gathered as samples with distances, then
 * interpolated to an even spacing. Missing points travel along as flags and become a mask only
 * when there are some. Failures leave by CUserException, and the unique pointers release whatever
 * was built so far.
 */
#include "PolylineProfiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Exceptions.h"
#include "ProfilePaths.h"
#include "ProxyBarGraph.h"
#include "Rotation.h"
#include "SpyLog.h"
#include "Utilities.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

[[noreturn]] void AbortNotEnoughPoints(PFN_USER_MESSAGE pfnMessage) {
  TellUser(pfnMessage, IDS_ERR_PROFILE_NOT_ENOUGH_POINTS, MB_OK, FALSE);
  throw CUserException();
}

// The last fraction belongs to the last point: with n = 8, 0.5 gives 4, while 1.0 gives 8 and is
// clamped to 7. NaN would pass through the clamp unchanged, so non-finite values become 0 first. n
// must be at least 1 for the clamp bounds to be in order.
int IndexOf(double f, int n) {
  if (!std::isfinite(f)) f = 0;
  return SaturatedLong(std::clamp(std::trunc(f * n), 0.0, static_cast<double>(n - 1)));
}

void FinishZ(CKXMatrix16& m, BOOL bRecompute, const CComputationContext& context) {
  if (bRecompute)
    m.RecomputeZRange();
  else
    m.CompactZRange(context);
}

// Points first .. last of a row (bRow) or column of the surface, copied into a new profile whose X
// axis takes the surface's axis along the cut.
std::unique_ptr<CKXMatrix16> StraightProfile(const CKXMatrix16& s, const CRealPoint* p, BOOL bRecompute, bool bRow,
                                             PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  const int nAlong = bRow ? s.m_nx : s.m_ny, nAcross = bRow ? s.m_ny : s.m_nx;
  const double f0 = bRow ? p[0].x : p[0].y, f1 = bRow ? p[1].x : p[1].y;
  // The line across the cut comes from the first point alone; a slight deviation of the second
  // point is ignored.
  const int nLine = IndexOf(bRow ? p[0].y : p[0].x, nAcross);
  int a = IndexOf(f0, nAlong), b = IndexOf(f1, nAlong);
  // Points are copied in ascending index order whatever the direction of the cut; the direction is
  // restored at the end by reversing the finished profile.
  if (b < a) std::swap(a, b);
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(IDS_PROGRESS_PROFILE_EXTRACTION);
  level.SetStage(100, 100);
  const int n = b - a + 1;
  auto pProfile = std::make_unique<CKXMatrix16>(n, 1);
  auto pMask = std::make_unique<CMask>(n, 1);
  pMask->Fill(MASK_MEASURED);
  const CMask* pSource = s.GetMask();
  bool bMissing = false;
  for (int k = 0; k < n; ++k) {
    const int x = bRow ? a + k : nLine, y = bRow ? nLine : a + k;
    if (pSource && !pSource->IsMeasured(x, y)) {
      pProfile->At(k, 0) = s.GetZMin();
      pMask->Cell(k, 0) = MASK_NOT_MEASURED;
      bMissing = true;
    } else {
      pProfile->At(k, 0) = s.At(x, y);
    }
  }
  // The profile takes over the mask only when a point is missing; otherwise the mask is freed here
  // and the profile stays without one.
  if (bMissing) pProfile->SetMask(pMask.release());
  pProfile->CopyHeader(&s, FALSE);
  // The copied header describes the surface's X axis, but a column runs along Y. These settings
  // must follow CopyHeader, which would otherwise overwrite them.
  if (!bRow) {
    pProfile->SetStep(AXIS_X, s.GetStep(AXIS_Y));
    pProfile->SetLengthUnit(AXIS_X, s.GetLengthUnit(AXIS_Y));
    pProfile->SetStepUnit(AXIS_X, s.GetStepUnit(AXIS_Y));
    pProfile->SetUnitRatio(AXIS_X, s.GetUnitRatio(AXIS_Y));
  }
  const double dExtent = bRow ? s.GetXExtent() : (s.m_ny - 1) / s.m_dYRatio * s.m_dYStep;
  const double dOffset = bRow ? s.GetAxisOffset(AXIS_X) : s.GetAxisOffset(AXIS_Y);
  // A forward cut keeps its place on the surface: with offset 10, extent 50 and f0 0.2, the
  // profile starts at 20. Equal or descending fractions start at 0.
  pProfile->SetAxisOffset(AXIS_X, f1 > f0 ? dOffset + dExtent * f0 : 0.0);
  FinishZ(*pProfile, bRecompute, context);
  pProfile->SetWindowFirstColumn(0);
  pProfile->SetWindowFirstRow(0);
  // Half a turn of a single row reverses its order. It comes last, so samples, mask and header are
  // complete when they are turned.
  if (f1 < f0) {
    std::unique_ptr<CKXMatrix16> pReversed;
    if (!RotateMatrix16Half(pProfile.get(), pReversed, pfnMessage)) throw CUserException();
    return pReversed;
  }
  return pProfile;
}

}  // namespace

std::unique_ptr<CKXMatrix16> ExtractRowProfile(const CKXMatrix16* pSurface, int nPoints, const CRealPoint* pPoints,
                                               BOOL bRecompute, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  if (pSurface == nullptr || pPoints == nullptr || nPoints != 2) AbortNotEnoughPoints(pfnMessage);
  return StraightProfile(*pSurface, pPoints, bRecompute, true, pfnMessage, context);
}

std::unique_ptr<CKXMatrix16> ExtractColumnProfile(const CKXMatrix16* pSurface, int nPoints, const CRealPoint* pPoints,
                                                  BOOL bRecompute, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  if (pSurface == nullptr || pPoints == nullptr || nPoints != 2) AbortNotEnoughPoints(pfnMessage);
  return StraightProfile(*pSurface, pPoints, bRecompute, false, pfnMessage, context);
}

std::unique_ptr<CKXMatrix16> ExtractProfileAlongPolyline(const CKXMatrix16* pSurface, int nPoints,
                                                         const CRealPoint* pPoints, BOOL bRecompute,
                                                         PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  if (pSurface == nullptr || pPoints == nullptr || nPoints < 2) AbortNotEnoughPoints(pfnMessage);
  if (nPoints == 2) {
    std::unique_ptr<CKXMatrix16> p;
    // The tolerance is a fraction of the extent, so 0.500 and 0.5005 count as the same row. Two
    // nearly coincident points match the row test first.
    if (IsNearlyEqualTol(pPoints[0].y, pPoints[1].y, 0.001))
      p = ExtractRowProfile(pSurface, nPoints, pPoints, bRecompute, pfnMessage, context);
    else if (IsNearlyEqualTol(pPoints[0].x, pPoints[1].x, 0.001))
      p = ExtractColumnProfile(pSurface, nPoints, pPoints, bRecompute, pfnMessage, context);
    if (p) {
      p->FillNonMeasuredWithMinimum();
      return p;
    }
  }
  // Opened only after the straight cuts have returned, since StraightProfile opens a progress
  // level of its own.
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(IDS_PROGRESS_PROFILE_EXTRACTION);
  level.SetStage(100, 100);

  const double dxmm = pSurface->GetStepMm(AXIS_X), dymm = pSurface->GetStepMm(AXIS_Y);
  const BOOL bSame = dxmm == dymm;
  // Ratio of the Y step to the X step, letting path lengths be counted in X steps; a zero X step
  // falls back to 1.
  const double r = dxmm != 0 ? dymm / dxmm : 1.0;
  TPathState state(PATH_MAX_SAMPLES + 1);
  for (int k = 0; k < nPoints; ++k) {
    // The state accumulates over the whole polyline, so the points must be passed in path order
    // and with the same state object.
    if (!AppendPathSegment(state, bSame, pPoints[k].x, pPoints[k].y, r, *pSurface)) throw CUserException();
    if (state.bFull) {
      // Longer than the buffer: no silently shorter profile.
      SpyLogPrintf(u"Profile extraction stopped: the path needs more than %d samples", PATH_MAX_SAMPLES + 1);
      throw CUserException();
    }
  }

  // The samples brought to the mean spacing m along the path.
  const std::vector<TPathSample>& e = state.samples;
  const int K = static_cast<int>(e.size()) - 1;
  // K counts intervals, not samples. Testing it first keeps e[K] from being read when there are no
  // samples, and the negated comparison also rejects a NaN length.
  if (K < 1 || !(e[K].dDistance > 0)) AbortNotEnoughPoints(pfnMessage);
  const double m = e[K].dDistance / K;
  std::vector<LONG> z{e[0].z};
  std::vector<bool> missing{e[0].bMissing};
  int j = 1;
  for (int k = 1; k <= K; ++k) {
    const double d0 = e[k - 1].dDistance, d1 = e[k].dDistance;
    // One interval can yield no output, one or several. Distances 0, 1, 3 give m = 1.5: nothing
    // falls in the first interval, then 1.5 gives 0.75 * z1 + 0.25 * z2 and 3 gives z2. The small
    // tolerance keeps rounding in j * m from dropping the last point.
    while (j * m <= d1 + 1e-9 * std::max(1.0, d1)) {
      const double t = j * m;
      // Two samples at the same distance would divide by zero, so their mean is taken.
      z.push_back(d1 == d0 ? RoundToLong((static_cast<double>(e[k - 1].z) + e[k].z) / 2)
                           : RoundToLong(((d1 - t) * e[k - 1].z + (t - d0) * e[k].z) / (d1 - d0)));
      // An interpolated point counts as measured only if both neighbours are, even when it falls
      // exactly on one of them.
      missing.push_back(e[k - 1].bMissing || e[k].bMissing);
      ++j;
    }
  }
  const int nOut = static_cast<int>(z.size());
  if (nOut < 2) AbortNotEnoughPoints(pfnMessage);

  auto pProfile = std::make_unique<CKXMatrix16>(nOut, 1);
  std::copy(z.begin(), z.end(), pProfile->GetSamples());
  if (std::find(missing.begin(), missing.end(), true) != missing.end()) {
    auto pMask = std::make_unique<CMask>(nOut, 1);
    pMask->Fill(MASK_MEASURED);
    for (int k = 0; k < nOut; ++k)
      if (missing[k]) pMask->Cell(k, 0) = MASK_NOT_MEASURED;
    pProfile->SetMask(pMask.release());
  }
  pProfile->CopyHeader(pSurface, FALSE);
  // m is in X steps, so an X step of 0.5 with m = 1.5 gives a profile step of 0.75. This has to
  // come after CopyHeader, which brings in the surface's own step.
  pProfile->SetStep(AXIS_X, pSurface->GetStep(AXIS_X) * m);
  pProfile->RecomputeZRange();
  pProfile->FillNonMeasuredWithMinimum();
  // Runs after the fill because the fill may change samples, and the range has to describe the
  // final ones.
  FinishZ(*pProfile, bRecompute, context);
  pProfile->SetWindowFirstColumn(0);
  pProfile->SetWindowFirstRow(0);
  // Positions are lengths along the path from its first point, so the surface's offset has no
  // meaning here.
  pProfile->SetAxisOffset(AXIS_X, 0.0);
  return pProfile;
}

std::unique_ptr<CKXMatrix16Series> ExtractProfileSeriesFromSeries(const CKXMatrix16Series* pSeries, int nPoints,
                                                                  const CRealPoint* pPoints, BOOL bRecompute,
                                                         PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  if (pSeries == nullptr || pSeries->GetMemberArraySize() == 0) return nullptr;
  auto pResult = std::make_unique<CKXMatrix16Series>();
  CopyStudiableInfoToSeries(*pSeries, *pResult);
  const INT_PTR n = pSeries->GetMemberArraySize();
  CNewProxyBagraphLevel level;
  for (INT_PTR i = 0; i < n; ++i) {
    const CKXMatrix16* pMember = pSeries->GetMember(i);
    if (pMember == nullptr) continue;
    level.SetStage(100.0 * static_cast<double>(i + 1) / static_cast<double>(n), 100);
    // An exception from one member abandons the whole series; no partial result is returned.
    std::unique_ptr<CKXMatrix16> p = ExtractProfileAlongPolyline(pMember, nPoints, pPoints, bRecompute, pfnMessage, context);
    // The series owns the profile only once the insertion succeeds; a refused one is still held by
    // p and deleted. The index passed is the member's source position, even after earlier members
    // were skipped.
    if (p && pResult->InsertProfile(static_cast<int>(i), p.get())) p.release();
  }
  pResult->UpdateReferenceMember();
  pResult->RecomputeZRange();
  return pResult;
}

namespace {

// A surface to fnSurface, a series of surfaces to fnSeries, anything else to nothing.
template <class FS, class FT>
std::unique_ptr<CKXObject> BySurfaceKind(const CKXObject* pStudiable, FS fnSurface, FT fnSeries) {
  // The reported kind decides and the cast confirms it: an object whose class does not match its
  // kind gives null instead of a wrong access.
  const int nKind = pStudiable ? pStudiable->GetStudiableType() : STUDIABLE_NONE;
  if (nKind == STUDIABLE_SURFACE)
    if (auto* p = dynamic_cast<const CKXMatrix16*>(pStudiable)) return fnSurface(p);
  if (nKind == STUDIABLE_SURFACE_SERIES)
    if (auto* p = dynamic_cast<const CKXMatrix16Series*>(pStudiable)) return fnSeries(p);
  return nullptr;
}

}  // namespace

std::unique_ptr<CKXObject> ExtractProfileSeries(const CKXObject* pStudiable, int nPoints, const CRealPoint* pPoints,
                                                BOOL bRecompute, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  return BySurfaceKind(
      pStudiable,
      [&](const CKXMatrix16* p) { return ExtractProfileAlongPolyline(p, nPoints, pPoints, bRecompute, pfnMessage, context); },
      [&](const CKXMatrix16Series* p) {
        return ExtractProfileSeriesFromSeries(p, nPoints, pPoints, bRecompute, pfnMessage, context);
      });
}

std::unique_ptr<CKXObject> ExtractProfilesFromStudiable(const CKXObject* pStudiable, const CSnake* pShape,
                                                        BOOL bCounterClockwise, BOOL bRecompute, const CComputationContext& context) {
  // The two circle routines take shape and source in opposite order. No message function is passed
  // on here, unlike in the polyline dispatch.
  return BySurfaceKind(
      pStudiable, [&](const CKXMatrix16* p) { return ExtractCircleProfile(pShape, p, bCounterClockwise, bRecompute, context); },
      [&](const CKXMatrix16Series* p) { return ExtractCircleProfiles(p, pShape, bCounterClockwise, bRecompute, context); });
}
