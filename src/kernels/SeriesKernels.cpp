/*
 * Converts between surfaces and series of one-row profiles, and aligns, differentiates, levels,
 * centres and edits the members of a series. The conversions work on samples, masks and axis
 * headers together: an axis of the surface becomes either the X axis of the profiles or the series
 * axis, and back. Functions that build something return a new object, or null on failure; the
 * levelling, centring and edit replay change the caller's series in place. Loops that report
 * progress treat a refused progress call as a cancel, and most failures inside them travel as
 * exceptions caught in the same function. After members change, RecomputeSeries must run before
 * the reference member, summary and global Z range are used; the levelling and centring functions
 * leave that call to their caller.
 */
#include "SeriesKernels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "Exceptions.h"
#include "PolylineProfiles.h"
#include "ProfileSeriesEdits.h"
#include "ProxyBarGraph.h"
#include "SmallMeasurements.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"
#include "Zoom.h"
#include "resource.h"

namespace {

// Name, length unit, step unit, ratio and step of one axis.
void CopyAxis(CKXBaseMatrix& target, SHORT nTargetAxis, const CKXBaseMatrix& source, SHORT nSourceAxis) {
  // The axis offset is left out on purpose of the copy list: callers set it themselves, because it
  // often depends on where the cut lies.
  target.SetAxisName(nTargetAxis, source.GetAxisName(nSourceAxis));
  target.SetLengthUnit(nTargetAxis, source.GetLengthUnit(nSourceAxis));
  target.SetStepUnit(nTargetAxis, source.GetStepUnit(nSourceAxis));
  target.SetUnitRatio(nTargetAxis, source.GetUnitRatio(nSourceAxis));
  target.SetStep(nTargetAxis, source.GetStep(nSourceAxis));
}

// The series axis written onto a matrix axis.
void CopySeriesAxis(CKXBaseMatrix& target, SHORT nTargetAxis, const CKXBaseSeries& series) {
  // Neither an axis name nor the series offset is written here, so a caller that needs the offset
  // sets it separately.
  target.SetLengthUnit(nTargetAxis, series.m_strSeriesLengthUnit);
  target.SetStepUnit(nTargetAxis, series.m_strSeriesStepUnit);
  target.SetStep(nTargetAxis, series.m_dSeriesStep);
  target.SetUnitRatio(nTargetAxis, series.m_dSeriesRatio);
}

// Saves the process-wide progress window and nulls it, so that the extractions run silently while
// the kernel reports on the saved window itself.
class CSilencedProgress {
 public:
  CSilencedProgress() : m_pSaved(SetCurrentBarGraph(nullptr)) {}
  // Running in the destructor, the restore also happens on early returns and when an exception
  // leaves the scope.
  ~CSilencedProgress() { SetCurrentBarGraph(m_pSaved); }
  // A copy would restore the window a second time, possibly over one set in between, so copying is
  // ruled out.
  CSilencedProgress(const CSilencedProgress&) = delete;
  CSilencedProgress& operator=(const CSilencedProgress&) = delete;
  IBarGraph* Saved() const { return m_pSaved; }

 private:
  IBarGraph* m_pSaved;
};

// Cuts one profile to the X fractions x0 to x1, keeping the full Y extent. It never returns null:
// a failed zoom is thrown as a user exception, so callers need a handler for it.
std::unique_ptr<CKXMatrix16> CutMember(const CKXMatrix16& member, double x0, double x1, const CComputationContext& context) {
  const double window[4] = {x0, 0.0, x1, 1.0};
  std::unique_ptr<CKXMatrix16> p = ZoomMatrix16(window, &member, TRUE, context);
  if (!p) AfxThrowUserException();
  // The zoom cuts the mask with the samples; a cut mask of only measured points is dropped.
  if (const CMask* pMask = p->GetMask()) {
    bool bAllMeasured = true;
    // Looks at row 0 only, which is the whole mask for a one-row profile, and stops at the first
    // cell that is not measured.
    for (int i = 0; i < p->m_nx && bAllMeasured; ++i) bAllMeasured = pMask->Cell(i, 0) == MASK_MEASURED;
    if (bAllMeasured) p->DeleteMask();
  }
  return p;
}

}  // namespace

void RecomputeSeries(CKXMatrix16Series& series) {
  series.UpdateReferenceMember();
  series.UpdateSummaryMatrix();
  series.RecomputeZRange();
}

std::unique_ptr<CKXMatrix16Series> SurfaceToSeries(const CKXMatrix16* pSurface, BOOL bAlongX, int nCount,
                                                   const CRealPoint& start, const CRealPoint& end, BOOL bCompact,
                                                   PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  // At least two profiles are needed because the spacing below divides by nCount - 1.
  if (pSurface == nullptr || nCount < 2) return nullptr;
  std::unique_ptr<CKXMatrix16Series> pSeries;
  try {
    pSeries = std::make_unique<CKXMatrix16Series>(nCount);
  } catch (const std::bad_alloc&) {
    TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, TRUE);
    return nullptr;
  }
  // The saved window is handed to the kernel's own progress object, while code that looks up the
  // current window finds none. Declared first, this object is destroyed last, after the progress
  // objects that use the saved window.
  CSilencedProgress silence;
  const CProxyBarGraph progress(silence.Saved());
  const CKXMatrix16& s = *pSurface;
  const double x0 = start.x, y0 = start.y, x1 = end.x, y1 = end.y;
  try {
    CNewProxyBagraphLevel level(progress);
    level.SetTextFromResource(IDS_PROGRESS_PROFILE_EXTRACTION);
    for (int i = 0; i < nCount; ++i) {
      CRealPoint seg[2];
      if (bAlongX) {
        level.SetStage(i * 100.0 / (nCount - 1), 100);
        // Spreads the cuts evenly with both ends included: 5 profiles from 0 to 1 lie at 0, 0.25,
        // 0.5, 0.75 and 1.
        const double y = (y1 - y0) * i / (nCount - 1) + y0;
        seg[0] = {x0, y};
        seg[1] = {x1, y};
      } else {
        level.SetStage(i * 100 / nCount, 100);
        const double x = x0 + static_cast<double>(i) / (nCount - 1) * (x1 - x0);
        seg[0] = {x, y0};
        seg[1] = {x, y1};
      }
      std::unique_ptr<CKXMatrix16> p = ExtractProfileAlongPolyline(pSurface, 2, seg, TRUE, pfnMessage, context);
      // A failed extraction and a cancel take the same way out, through the handler below, which
      // resets the progress and drops the members made so far.
      if (!p || !level.SetProgress(i + 1, nCount)) AfxThrowUserException();
      if (bAlongX) {
        // The profile runs along the surface's X, so its abscissa starts at the surface coordinate
        // of x0. Its Y offset stays that of the surface; the position of each cut across the
        // surface is carried by the series axis instead.
        CopyAxis(*p, AXIS_X, s, AXIS_X);
        p->m_dXOffset = s.GetXExtent() * x0 + s.m_dXOffset;
        CopyAxis(*p, AXIS_Y, s, AXIS_Y);
        p->m_dYOffset = s.m_dYOffset;
      } else {
        // Axes are swapped here: the profile's X takes the header of the surface's Y, and its Y
        // that of the surface's X.
        CopyAxis(*p, AXIS_X, s, AXIS_Y);
        // Steps divided by the ratio give length units. With 101 rows, a step of 2, a ratio of
        // 1000 and y0 = 0.5 the start lies at 100 / 1000 * 2 * 0.5 = 0.1 beyond the surface's
        // offset.
        p->m_dXOffset = s.m_dYOffset + (s.m_ny - 1) / s.m_dYRatio * s.m_dYStep * y0;
        CopyAxis(*p, AXIS_Y, s, AXIS_X);
        p->m_dYOffset = s.m_dXOffset;
      }
      CopyAxis(*p, AXIS_Z, s, AXIS_Z);
      p->m_dZOffset = s.m_dZOffset;
      if (bCompact) p->CompactZRange(context);
      // The series takes over the profile, hence the release.
      pSeries->SetMember(i, p.release());
    }
    if (bAlongX) {
      // The spacing of the cut lines, so that member i sits at offset + i steps as the offset places
      // the first: fractions are of the ny - 1 steps between the first and the last row.
      pSeries->m_dSeriesStep = s.m_dYStep * (std::fabs(y1 - y0) * (s.m_ny - 1) / (nCount - 1));
      pSeries->m_strSeriesStepUnit = s.m_strYStepUnit;
      pSeries->m_strSeriesLengthUnit = s.m_strYLengthUnit;
      pSeries->m_dSeriesRatio = s.m_dYRatio;
      pSeries->m_dSeriesOffset = s.m_dYOffset + (s.m_ny - 1) / s.m_dYRatio * s.m_dYStep * y0;
      pSeries->m_bSeriesAbsolute = s.m_bYAbsolute;
    } else {
      // Same rule for columns: with 1001 columns and 11 profiles from x 0.2 to 0.7, neighbours are
      // 0.5 * 1000 / 10 = 50 source steps apart.
      pSeries->m_dSeriesStep = s.m_dXStep * (std::fabs(x1 - x0) * (s.m_nx - 1) / (nCount - 1));
      pSeries->m_strSeriesStepUnit = s.m_strXStepUnit;
      pSeries->m_strSeriesLengthUnit = s.m_strXLengthUnit;
      pSeries->m_dSeriesRatio = s.m_dXRatio;
      pSeries->m_dSeriesOffset = s.GetXExtent() * x0 + s.m_dXOffset;
      pSeries->m_bSeriesAbsolute = s.m_bXAbsolute;
    }
    RecomputeSeries(*pSeries);
    RecomputeSeries(*pSeries);
  } catch (const CUserException&) {
    progress.Reset();
    return nullptr;
  }
  return pSeries;
}

std::unique_ptr<CKXMatrix16> SeriesToSurface(const CKXMatrix16Series* pSeries, BOOL bAsRows, BOOL bApplyOffsets, const CComputationContext& context) {
  if (pSeries == nullptr || pSeries->GetMemberArraySize() == 0) return nullptr;
  const int nCount = static_cast<int>(pSeries->GetMemberArraySize());
  // The first member fixes the length that all the others must have.
  const CKXMatrix16* pFirst = pSeries->GetMember(0);
  if (pFirst == nullptr) return nullptr;
  const int nLength = pFirst->m_nx;
  auto pSurface = std::make_unique<CKXMatrix16>(bAsRows ? nLength : nCount, bAsRows ? nCount : nLength);
  std::fill_n(pSurface->GetSamples(), pSurface->GetSampleCount(), 0);
  CMask* pMask = nullptr;
  if (pSeries->HasMaskedMember()) {
    pSurface->NewMask();
    pMask = pSurface->GetMask();
    // Members without a mask write nothing into it later, so their cells must already read as
    // measured.
    pMask->Fill(MASK_MEASURED);
  }
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(IDS_PROGRESS_PROFILE_EXTRACTION);
  level.SetStage(100, 100);
  try {
    const CKXMatrix16* pMember = nullptr;
    for (int d = 0; d < nCount; ++d) {
      pMember = pSeries->GetMember(d);
      // A member of another length would write outside the surface.
      if (pMember == nullptr || pMember->m_nx != nLength) AfxThrowUserException();
      const LONG* src = pMember->GetSamples();
      const CMask* pMemberMask = pMember->GetMask();
      if (bAsRows) {
        LONG add = 0;
        // A zero Z step would make the division below meaningless, so such a member is added
        // without its offset.
        if (bApplyOffsets && pMember->GetStepMm(AXIS_Z) != 0.0)
          add = SaturatedLong(UnitToMillimetreFactor(pMember->m_strZLengthUnit) * pMember->m_dZOffset /
                                  pMember->GetStepMm(AXIS_Z));
        for (int i = 0; i < nLength; ++i) pSurface->At(i, d) = src[i] + add;
        if (pMask && pMemberMask)
          for (int i = 0; i < nLength; ++i) pMask->Cell(i, d) = pMemberMask->Cell(i, 0);
      } else {
        // Columns take the samples unchanged; bApplyOffsets has no effect in this branch.
        for (int j = 0; j < nLength; ++j) pSurface->At(d, j) = src[j];
        if (pMask && pMemberMask)
          for (int j = 0; j < nLength; ++j) pMask->Cell(d, j) = pMemberMask->Cell(j, 0);
      }
      if (!level.SetProgress(d, nCount)) AfxThrowUserException();
    }
    CKXMatrix16& s = *pSurface;
    if (bAsRows) {
      // After the loop pMember is the last member, and it is not null because the series has at
      // least one. The profile axis and the Z axis of the surface therefore take their headers
      // from the last member, not the first.
      CopyAxis(s, AXIS_X, *pMember, AXIS_X);
      s.m_dXOffset = pMember->m_dXOffset;
      CopySeriesAxis(s, AXIS_Y, *pSeries);
      s.m_dYOffset = pSeries->m_dSeriesOffset;
    } else {
      CopySeriesAxis(s, AXIS_X, *pSeries);
      s.m_dXOffset = pSeries->m_dSeriesOffset;
      CopyAxis(s, AXIS_Y, *pMember, AXIS_X);
      s.m_dYOffset = pMember->m_dXOffset;
    }
    CopyAxis(s, AXIS_Z, *pMember, AXIS_Z);
    s.m_bXAbsolute = s.m_bYAbsolute = pMember->m_bXAbsolute;
    s.m_bZAbsolute = pMember->m_bZAbsolute;
  } catch (const CUserException&) {
    level.Reset();
    return nullptr;
  }
  // Done after the handler, once every sample is written, so that it sees the finished surface.
  pSurface->CompactZRange(context);
  return pSurface;
}

std::unique_ptr<CKXMatrix16Series> AlignSeriesProfiles(const CKXMatrix16Series* pSeries, double dFrom, double dTo,
                                                       double dMaxShift, const CComputationContext& context) {
  // Written as a negated range test so that a NaN, for which both comparisons fail, also counts as
  // outside.
  auto outside = [](double f) { return !(f >= 0.0 && f <= 1.0); };
  if (pSeries == nullptr || outside(dFrom) || outside(dTo) || outside(dMaxShift)) return nullptr;
  if (dFrom > dTo) std::swap(dFrom, dTo);
  const int n = static_cast<int>(pSeries->GetMemberArraySize());
  if (n == 0 || pSeries->GetMember(0) == nullptr) return nullptr;
  // Member 0 is the reference and keeps shift 0, so the smallest shift is at most 0 and the
  // largest at least 0.
  std::vector<int> shifts(n, 0);
  CNewProxyBagraphLevel level;
  try {
    level.SetTextFromResource(IDS_PROGRESS_SHIFTING_PROFILES);
    level.SetStage(10, 100);
    const CKXMatrix16& first = *pSeries->GetMember(0);
    const int L = first.m_nx;
    // The same window is cut from the first member once and from each other member in turn, so the
    // search compares pieces of equal extent.
    std::unique_ptr<CKXMatrix16> pReference = CutMember(first, dFrom, dTo, context);
    // Limit in points: 0.1 of a 200-point member allows 20 either way. A fraction too small to
    // give a point still allows one.
    const int M = std::max(1, SaturatedLong(dMaxShift * L));
    level.SetStage(70, 100);
    {
      CNewProxyBagraphLevel inner(level);
      for (int j = 1; j < n; ++j) {
        if (!inner.SetProgress(j - 1, n - 1)) AfxThrowUserException();
        const CKXMatrix16* pMember = pSeries->GetMember(j);
        // Shifts are counted in points and turned into fractions with one common length, so
        // members of another length cannot be aligned. The check also lets the cutting loop below
        // use members without testing for null.
        if (pMember == nullptr || pMember->m_nx != L) AfxThrowUserException();
        std::unique_ptr<CKXMatrix16> pCut = CutMember(*pMember, dFrom, dTo, context);
        int nShift = 0;
        if (!FindBestProfileShift(pReference.get(), pCut.get(), nShift)) AfxThrowUserException();
        // A best match beyond the limit is pulled back to the limit rather than rejected.
        shifts[j] = std::clamp(nShift, -M, M);
      }
    }
    // The extremes decide how much all members share: nMax points go at one end and -nMin at the
    // other, before each member's own shift is applied.
    const int nMin = *std::min_element(shifts.begin(), shifts.end());
    const int nMax = *std::max_element(shifts.begin(), shifts.end());
    auto pResult = std::make_unique<CKXMatrix16Series>(n);
    CopyStudiableInfoToSeries(*pSeries, *pResult);
    for (int i = 0; i < n; ++i) {
      if (!level.SetProgress(i, n)) AfxThrowUserException();
      // With L = 100 and shifts 0, 3 and -2, nMax is 3 and nMin is -2. The windows become 0.03 to
      // 0.98, 0 to 0.95 and 0.05 to 1, all 0.95 long.
      double s = static_cast<double>(nMax - shifts[i]) / L, e = static_cast<double>(nMin + L - shifts[i]) / L;
      if (s < 0) {
        e -= s;
        s = 0;
      }
      pResult->SetMember(i, CutMember(*pSeries->GetMember(i), s, e, context).release());
    }
    RecomputeSeries(*pResult);
    return pResult;
  } catch (const CException&) {
    level.Reset();
  } catch (const std::bad_alloc&) {
    level.Reset();
  }
  return nullptr;
}

std::unique_ptr<CKXMatrix16Series> MakeDifferentialSeries(CKXMatrix16Series* pSeries, const CComputationContext& context) {
  if (pSeries == nullptr) return nullptr;
  CKXMatrix16 *pMin = nullptr, *pMax = nullptr, *pMean = nullptr;
  pSeries->ComputeMinMaxMeanMatrices(&pMin, &pMax, &pMean, FALSE);
  // Takes ownership of all three matrices at once, so the unused minimum and maximum are freed
  // too, also on the early return.
  std::unique_ptr<CKXMatrix16> min(pMin), max(pMax), mean(pMean);
  if (!mean) return nullptr;
  // An offset counts only on an absolute Z axis; on a relative one it is treated as 0, here and
  // for each member.
  const double dBase = mean->m_bZAbsolute ? mean->m_dZOffset : 0.0;
  // The work is done on a clone, so the samples and offsets of the caller's members stay as they
  // are.
  std::unique_ptr<CKXMatrix16Series> pClone(static_cast<CKXMatrix16Series*>(pSeries->Clone()));
  for (INT_PTR k = 0; k < pClone->GetMemberArraySize(); ++k) {
    CKXMatrix16* p = pClone->GetMember(k);
    if (p == nullptr) continue;
    // Read before the subtraction, so the value does not depend on what Subtract does to the
    // header.
    const double dOwn = p->m_bZAbsolute ? p->m_dZOffset : 0.0;
    p->Subtract(*mean);
    // The offsets are subtracted like the samples: a member at 5 against a mean at 3 ends at 2.
    p->m_dZOffset = dOwn - dBase;
    p->CompactZRange(context);
  }
  RecomputeSeries(*pClone);
  return pClone;
}

int LevelSeriesMembersOnCentre(int nWidth, CKXMatrix16Series* pSeries) {
  if (pSeries == nullptr) return 0;
  const CKXMatrix16* pFirst = pSeries->GetItemClamped(0);
  if (pFirst == nullptr) return 0;
  const int nx = pFirst->m_nx;
  // Half width of the window, at least 1 and normally short of both ends. For nx = 100 and nWidth
  // = 20 it is 10: points 40 to 59 are averaged and 60 is returned.
  const int h = std::max(1, std::min(nWidth / 2, nx / 2 - 1));
  for (INT_PTR k = 0; k < pSeries->GetMemberArraySize(); ++k) {
    CKXMatrix16* p = pSeries->GetMember(k);
    // The window is laid out for the first member's length, so a member of another length is
    // skipped unchanged.
    if (p == nullptr || p->m_nx != nx) continue;
    const CMask* pMask = p->GetMask();
    // 64-bit sums, because adding many 32-bit samples can exceed 32 bits.
    std::int64_t sum = 0, count = 0;
    for (int i = std::max(0, nx / 2 - h); i < std::min(nx, nx / 2 + h); ++i)
      if (pMask == nullptr || pMask->Cell(i, 0) == MASK_MEASURED) {
        sum += p->GetSamples()[i];
        ++count;
      }
    if (count == 0) continue;  // no mean: the member stays as it is
    // Integer division drops the fraction towards zero: a sum of -7 over 2 points gives -3.
    const LONG mean = static_cast<LONG>(sum / count);
    // The mean comes from the window alone but is taken off the whole member, so its shape is
    // kept.
    p->AddToAll(-mean);
    p->m_dZOffset = 0.0;
  }
  return nx / 2 + h;
}

int LevelSeriesMembersOnCentrePercent(double dPercent, CKXMatrix16Series* pSeries) {
  const CKXMatrix16* pFirst = pSeries ? pSeries->GetItemClamped(0) : nullptr;
  if (pFirst == nullptr) return 0;
  // The percentage is of the first member's length: 10 percent of 250 points asks for a width of
  // 25, hence a half width of 12.
  return LevelSeriesMembersOnCentre(SaturatedLong(pFirst->m_nx * dPercent * 0.01), pSeries);
}

BOOL ReplaySeriesEdits(int nStart, CKXMatrix16Series* pSeries, const CProfileSeriesList& edits,
                       const std::vector<const CKXMatrix16*>& first, const std::vector<const CKXMatrix16*>& second) {
  if (pSeries == nullptr) return FALSE;
  if (nStart < 0) nStart = 0;
  // Finds the profile an insertion refers to. The pointer is only borrowed from the caller's list;
  // null stands for an unknown source kind or an index outside the list.
  auto pick = [&](const CAddAndRemoveProfileInSeries& e) -> const CKXMatrix16* {
    const std::vector<const CKXMatrix16*>* list = nullptr;
    LONG index = -1;
    if (e.m_nSourceKind == CAddAndRemoveProfileInSeries::SOURCE_SERIES) {
      list = &first;
      index = e.m_nSourceIndex;
    } else if (e.m_nSourceKind == CAddAndRemoveProfileInSeries::SOURCE_BANK) {
      list = &second;
      index = e.m_nCandidateIndex;
    }
    if (list == nullptr || index < 0 || index >= static_cast<LONG>(list->size())) return nullptr;
    return (*list)[static_cast<size_t>(index)];
  };
  // Edits must run in list order, since each position refers to the series as the edits before it
  // left it. A null start position skips the loop.
  for (POSITION pos = edits.FindIndex(nStart); pos;) {
    const auto* e = dynamic_cast<const CAddAndRemoveProfileInSeries*>(edits.GetNext(pos));
    if (e == nullptr) continue;
    if (e->m_nAction == CAddAndRemoveProfileInSeries::ACTION_REMOVE) {
      // The removed profile no longer belongs to the series, so it is deleted here.
      delete pSeries->RemoveProfile(e->m_nSourceIndex);
      continue;
    }
    if (e->m_nAction != CAddAndRemoveProfileInSeries::ACTION_INSERT) continue;
    const CKXMatrix16* pSource = pick(*e);
    if (pSource == nullptr) {
      pSeries->InsertEmptySlot(e->m_nTargetPosition);
      continue;
    }
    std::unique_ptr<CKXMatrix16> pCopy(dynamic_cast<CKXMatrix16*>(pSource->Clone()));
    if (!pCopy) continue;
    // into an empty series the first profile becomes member 0 whatever its recorded position
    const int nAt = pSeries->GetMemberArraySize() == 0 ? 0 : e->m_nTargetPosition;
    // Ownership passes only when the series accepts the copy; otherwise pCopy still holds it and
    // frees it.
    if (pSeries->InsertProfile(nAt, pCopy.get())) pCopy.release();
  }
  if (pSeries->GetMemberArraySize() > 0) RecomputeSeries(*pSeries);
  return TRUE;
}

void CentreSeriesProfiles(int nWidth, CKXMatrix16Series* pSeries) {
  if (pSeries == nullptr) return;
  for (INT_PTR k = 0; k < pSeries->GetMemberArraySize(); ++k) {
    CKXMatrix16* p = pSeries->GetMember(k);
    if (p == nullptr) continue;
    const int nx = p->m_nx;
    // Worked out for each profile from its own length, so profiles of different lengths are all
    // centred, unlike in LevelSeriesMembersOnCentre.
    const int a = std::max(1, std::min(nWidth / 2, nx / 2 - 1));
    // Both ends are inclusive: nx = 100 and nWidth = 20 give points 40 to 59. The limits keep the
    // window inside very short profiles; with nx = 1 it is point 0 alone.
    const int first = std::max(0, nx / 2 - a), last = std::min(nx - 1, nx / 2 + a - 1);
    const CMask* mask = p->GetMask();
    LONG* samples = p->GetSamples();
    int64_t sum = 0, count = 0;
    for (int i = first; i <= last; ++i)
      if (mask == nullptr || mask->Cell(i, 0) != MASK_NOT_MEASURED) {
        sum += samples[i];
        ++count;
      }
    if (count > 0) {
      const LONG mean = static_cast<LONG>(sum / count);
      // The product is formed as size_t so that it cannot overflow an int. Masked samples are
      // shifted along with the others.
      for (size_t i = 0; i < static_cast<size_t>(nx) * p->m_ny; ++i) samples[i] -= mean;
      p->RecomputeZRange();
    }
    // Outside the test above, so the offset becomes 0 even when no point was counted and the
    // samples stayed as they were.
    p->SetAxisOffset(AXIS_Z, 0.0);
  }
}

BOOL IsPolarSeries(CKXMatrix16Series* pSeries) {
  // The reference member is only looked up, not built, so a series whose reference has not been
  // updated yet is reported as not polar.
  if (pSeries == nullptr || pSeries->GetReferenceMember() == nullptr || !pSeries->IsValid(FALSE, nullptr)) return FALSE;
  return IsAngleUnit(pSeries->m_strSeriesLengthUnit) && IsMetricLengthUnit(pSeries->GetLengthUnit(AXIS_X)) &&
         IsMetricLengthUnit(pSeries->GetLengthUnit(AXIS_Z));
}

std::unique_ptr<CDiscMatrix> SeriesToDisc(CKXMatrix16Series* pSeries) {
  if (pSeries == nullptr) return nullptr;
  // Builds the reference member on demand, since the disc's X and Z headers come from it.
  if (pSeries->GetReferenceMember() == nullptr) pSeries->UpdateReferenceMember();
  const CKXMatrix16* ref = pSeries->GetReferenceMember();
  const INT_PTR nLines = pSeries->GetMemberArraySize();
  // The disc's dimensions are ints, so a larger member count is refused before the casts below.
  if (ref == nullptr || nLines == 0 || ref->m_nx == 0 || nLines > INT_MAX) return nullptr;
  const int nPoints = ref->m_nx;
  bool bMasked = false;
  // All members are checked before anything is allocated, which lets the copying loop use them
  // without further tests. It also finds out whether the disc needs a mask.
  for (INT_PTR k = 0; k < nLines; ++k) {
    const CKXMatrix16* p = pSeries->GetMember(k);
    if (p == nullptr || p->m_nx != nPoints || p->m_ny != 1) return nullptr;
    bMasked = bMasked || p->GetMask() != nullptr;
  }
  auto disc = std::make_unique<CDiscMatrix>(nPoints, static_cast<int>(nLines));
  disc->SetComment(pSeries->GetComment());
  CopyAxis(*disc, AXIS_X, *ref, AXIS_X);
  disc->SetAxisOffset(AXIS_X, ref->GetAxisOffset(AXIS_X));
  disc->SetLengthUnit(AXIS_Y, pSeries->m_strSeriesLengthUnit);
  disc->SetStepUnit(AXIS_Y, pSeries->m_strSeriesStepUnit);
  const double dStepFactor = UnitToMillimetreFactor(pSeries->m_strSeriesStepUnit);
  // The ratio is derived from the two units instead of copied from the series: factors of 1 for
  // the length and 0.001 for the step give 1000. A step unit with factor 0 falls back to 1.
  disc->SetUnitRatio(AXIS_Y, dStepFactor != 0 ? UnitToMillimetreFactor(pSeries->m_strSeriesLengthUnit) / dStepFactor : 1.0);
  disc->SetStep(AXIS_Y, pSeries->m_dSeriesStep);
  disc->SetAxisOffset(AXIS_Y, 0.0);
  CopyAxis(*disc, AXIS_Z, *ref, AXIS_Z);
  disc->SetAxisOffset(AXIS_Z, ref->GetAxisOffset(AXIS_Z));
  std::unique_ptr<CMask> mask(bMasked ? new CMask(nPoints, static_cast<int>(nLines)) : nullptr);
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(IDS_PROGRESS_EXTRACTING_MERIDIANS);
  level.SetStage(100, 100);
  for (INT_PTR k = 0; k < nLines; ++k) {
    // On a cancel the unfinished disc and its mask are freed by their owners.
    if (!level.SetProgress(static_cast<double>(k), static_cast<double>(nLines))) return nullptr;
    const CKXMatrix16* p = pSeries->GetMember(k);
    // Member k fills row k, which starts at sample k * nPoints.
    std::copy(p->GetSamples(), p->GetSamples() + nPoints, disc->GetSamples() + static_cast<size_t>(k) * nPoints);
    if (mask)
      for (int i = 0; i < nPoints; ++i)
        mask->Cell(i, static_cast<int>(k)) = p->GetMask() ? p->GetMask()->Cell(i, 0) : MASK_MEASURED;
  }
  // The disc takes over the mask.
  if (mask) disc->SetMask(mask.release());
  return disc;
}

std::unique_ptr<CDiscMatrix> MakeDiscMatrixIfPolar(CKXMatrix16Series* pSeries) {
  // The polar test comes first and covers null, so SeriesToDisc gets a series with a reference
  // member and angular series units.
  if (!IsPolarSeries(pSeries)) return nullptr;
  return SeriesToDisc(pSeries);
}
