/*
 * Filters a step profile into roughness and waviness, chooses a cut-off that suits its length, and
 * fills one column of values for each set of four cursor bars. FitCutoffToProfile may change the
 * cut-off in place, so it belongs before FilterStepProfile. The two matrices the filter yields are
 * what ComputeCursorSetResults averages over the left and right zones, but it also runs without
 * them. Heights are measured from the zero level of the profile, and a value that cannot be
 * computed is NO_VALUE and stays so through the differences built on it.
 */
#include "StepCursorSets.h"

#include <algorithm>
#include <cmath>

#include "ComputationContext.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "FormFit.h"
#include "NoValue.h"
#include "ProxyBarGraph.h"
#include "RkKernels.h"
#include "RobustRegressionFilter.h"
#include "SplineFilter.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"

int StudyFilterTypeToCode(int nFilterType) {
  switch (nFilterType) {
    case 2: return FILTER_CODE_RC2;
    case 3: return FILTER_CODE_RC2_PHASE_CORRECTED;
    case 4: return FILTER_CODE_DIN_VALLEY_SUPPRESSION;
    case 5: return FILTER_CODE_SPLINE;
    case 6: return FILTER_CODE_ROBUST_REGRESSION;
    default: return FILTER_CODE_GAUSSIAN;
  }
}

BOOL FilterStepProfile(const CKXMatrix16* pSource, int nFilterType, double dCutoffMm, BOOL bManageEndEffects,
                       std::unique_ptr<CKXMatrix16>& pRoughness, std::unique_ptr<CKXMatrix16>& pWaviness,
                       const CComputationContext& context) {
  // Cleared before any return, so a caller that reuses its pointers never keeps the result of an
  // earlier call.
  pRoughness.reset();
  pWaviness.reset();
  if (pSource == nullptr) return FALSE;
  if (!context.units.bMetricSystem) dCutoffMm = CutoffInchToMm(dCutoffMm / 25.4);
  // The filters ask whether to cut the ends, the opposite of managing them.
  const BOOL bCutEnds = bManageEndEffects ? FALSE : TRUE;
  const int code = StudyFilterTypeToCode(nFilterType);
  const CProxyBarGraph progress;
  CKXMatrix16 *pR = nullptr, *pW = nullptr;
  BOOL bOk = FALSE;
  switch (code) {
    case FILTER_CODE_GAUSSIAN:
    case FILTER_CODE_RC2:
    case FILTER_CODE_RC2_PHASE_CORRECTED:
      bOk = ApplyStudiableFilter(pSource, pSource->GetMask(), &pR, TRUE, &pW, TRUE, code, bCutEnds, FALSE, progress,
                                 dCutoffMm, dCutoffMm, context.filter, context);
      break;
    case FILTER_CODE_SPLINE:
      // The spline filter takes its waviness output before the roughness, the reverse of the call
      // above.
      bOk = SplineFilterStudiable(pSource, pSource->GetMask(), &pW, TRUE, &pR, TRUE, bCutEnds, FALSE, dCutoffMm,
                                  context.filter, context);
      break;
    case FILTER_CODE_ROBUST_REGRESSION:
      bOk = RobustRegressionFilterStudiable(pSource, pSource->GetMask(), pRoughness, TRUE, pWaviness, TRUE, bCutEnds,
                                            FALSE, progress, FALSE, dCutoffMm, dCutoffMm, context.filter, context);
      break;
    case FILTER_CODE_DIN_VALLEY_SUPPRESSION: {
      CKXMatrix16 *w1 = nullptr, *c = nullptr, *a = nullptr, *d = nullptr;
      // The filter hands out four further matrices that are not wanted here. They start as null,
      // so deleting them is valid even when the filter fails early.
      bOk = FilterDinValleySuppression(pSource, nullptr, &w1, &c, &pW, &pR, &a, &d, bCutEnds, dCutoffMm, context);
      delete w1;
      delete c;
      delete a;
      delete d;
      break;
    }
    default: break;
  }
  // The robust regression filter writes straight into the caller's pointers and leaves pR and pW
  // null. Without these tests its result would be erased here.
  if (pR) pRoughness.reset(pR);
  if (pW) pWaviness.reset(pW);
  // Done after ownership has been taken, so that partial output of a failed filter is freed and
  // not returned.
  if (!bOk) {
    pRoughness.reset();
    pWaviness.reset();
  }
  return bOk;
}

void FitCutoffToProfile(const CKXMatrix16* p, double& dCutoffMm, TStepCutoffChoice& c,
                        const CComputationContext& context) {
  if (p == nullptr) return;
  c.dMinCutoffMm = p->XPositionMmFromIndex(2);
  c.dMaxCutoffMm = p->XPositionMmFromIndex(p->m_nx / 2);
  SuggestCutoffSeries(c.suggestions, c.dMinCutoffMm, c.dMaxCutoffMm, c.strUnit, context);
  const double factor = UnitToMillimetreFactor(c.strUnit);
  c.nCutoffIndex = 5;
  int firstUsable = -1, lastUsable = -1;
  for (int i = 0; i < CUTOFF_SUGGESTION_COUNT; ++i) {
    if (!c.suggestions[i].bUsable) continue;
    if (firstUsable < 0) firstUsable = i;
    lastUsable = i;
    if (IsNearlyEqual(c.suggestions[i].dValue * factor, dCutoffMm)) c.nCutoffIndex = i;
  }
  // An exact match is already chosen, or there is nothing usable to choose from.
  if (c.nCutoffIndex != 5 || firstUsable < 0) return;
  // A cut-off inside the limits that matches no suggestion gives -1: it stays as it is, with index
  // 5. With limits of 0.02 and 4 mm, 8 moves to the last usable suggestion and 1 is kept as a free
  // value.
  const int pick = dCutoffMm < c.dMinCutoffMm ? firstUsable : dCutoffMm > c.dMaxCutoffMm ? lastUsable : -1;
  if (pick >= 0) {
    c.nCutoffIndex = pick;
    // The suggestion is in the display unit, while the caller's cut-off is in mm.
    dCutoffMm = c.suggestions[pick].dValue * factor;
  }
}

namespace {

bool Used(const CKXMatrix16* p, int i) { return p->GetMask() == nullptr || p->GetMask()->IsMeasured(i, 0); }

struct TSpan {
  int first, last;
};

// Mean of a filter output over a span of the profile, placed by its window; NO_VALUE when empty.
double MeanOfOutput(const CKXMatrix16* pOut, const TSpan& span, bool bWithOffset) {
  if (pOut == nullptr) return NO_VALUE;
  // The output may cover a different stretch than the profile, so point i is looked up at i +
  // shift: with a shift of -10, point 25 reads sample 15. Points that fall outside the output are
  // left out of the mean.
  const int shift = pOut->m_nWindowFirstColumn;
  double sum = 0;
  int count = 0;
  for (int i = span.first; i <= span.last; ++i) {
    const int j = i + shift;
    if (j < 0 || j >= pOut->m_nx || !Used(pOut, j)) continue;
    sum += pOut->GetSamples()[j];
    ++count;
  }
  if (!count) return NO_VALUE;
  double v = sum / count * pOut->GetStepInLengthUnits(3);
  // Waviness carries the absolute height and needs the axis offset. Roughness is averaged without
  // it.
  if (bWithOffset) v += pOut->GetAxisOffset(3);
  return v;
}

// NO_VALUE is an ordinary number, so subtracting it unchecked would give a plausible but
// meaningless height.
double Difference(double a, double b) { return a == NO_VALUE || b == NO_VALUE ? NO_VALUE : a - b; }

}  // namespace

void ComputeCursorSetResults(const CKXMatrix16* p, const TStepBar* pBars, int nBars, const CKXMatrix16* pRough,
                             const CKXMatrix16* pWave, BOOL bNoHeights, TCursorSetValues& v) {
  if (p == nullptr || pBars == nullptr) return;
  // Bars beyond a multiple of four are ignored: 10 bars make 2 sets.
  const int nSets = nBars / 4;
  for (auto& a : v) a.resize(static_cast<size_t>(std::max(0, nSets)), 0.0);
  const int N = p->m_nx;
  const LONG* z = p->GetSamples();
  const double zf = p->GetStepInLengthUnits(3), xf = p->GetStepInLengthUnits(1);
  const double zero = StepZeroLevel(p);
  // Turns a sample difference into the X length unit, needed wherever heights and widths are
  // combined in a length or an angle.
  const double zInX = zf * UnitToMillimetreFactor(p->GetLengthUnit(3)) / UnitToMillimetreFactor(p->GetLengthUnit(1));

  // Developed length of the whole profile, X units.
  double developed = 0;
  for (int i = 0; i + 1 < N; ++i) {
    const double dz = (static_cast<double>(z[i + 1]) - z[i]) * zInX;
    developed += std::sqrt(dz * dz + xf * xf);
  }

  for (int s = 0; s < nSets; ++s) {
    const int b0 = StepBarIndex(pBars[4 * s], N), b1 = StepBarIndex(pBars[4 * s + 1], N);
    const int b2 = StepBarIndex(pBars[4 * s + 2], N), b3 = StepBarIndex(pBars[4 * s + 3], N);
    // Bars may be dragged past each other, so the spans are put in ascending order. Both end
    // points belong to the span.
    const TSpan left{std::min(b0, b1), std::max(b0, b1)}, right{std::min(b2, b3), std::max(b2, b3)};
    const TSpan transition{std::min(b1, b2), std::max(b1, b2)};
    auto meanHeight = [&](const TSpan& span) {
      double sum = 0;
      int count = 0;
      for (int i = span.first; i <= span.last; ++i)
        if (Used(p, i)) sum += z[i], ++count;
      return count && !bNoHeights ? (sum / count - zero) * zf : NO_VALUE;
    };
    // The centre is a whole index: a zone from 3 to 8 has its centre at 5.
    v[0][s] = (left.first + left.last) / 2 * xf;
    v[1][s] = meanHeight(left);
    v[2][s] = (right.first + right.last) / 2 * xf;
    v[3][s] = meanHeight(right);
    v[4][s] = Difference(v[3][s], v[1][s]);

    LONG lo = 0, hi = 0;
    double sum = 0, above = 0, below = 0;
    int count = 0;
    for (int i = transition.first; i <= transition.last; ++i) {
      if (!Used(p, i)) continue;
      // The first measured point sets both extremes, because the starting 0 is not a sample of the
      // profile.
      lo = count ? std::min(lo, z[i]) : z[i];
      hi = count ? std::max(hi, z[i]) : z[i];
      sum += z[i];
      // Each point adds a strip one X step wide to the area on its side of the zero level. Both
      // areas are kept positive.
      const double e = z[i] - zero;
      (e > 0 ? above : below) += std::fabs(e) * zf * xf;
      ++count;
    }
    const bool heights = count > 0 && !bNoHeights;
    v[5][s] = heights ? (static_cast<double>(hi) - lo) * zf : NO_VALUE;
    v[6][s] = heights && transition.last > transition.first ? (sum / count - zero) * zf : NO_VALUE;
    // The slope depends on the direction, so it is given only with bar b2 to the right of b1.
    // Equal rise and run in the same unit give 45 degrees.
    if (b2 > b1 && !bNoHeights) {
      const double dz = (static_cast<double>(z[b2]) - z[b1]) * zInX, dx = (b2 - b1) * xf;
      v[7][s] = std::atan2(dz, dx) * 57.29577951308232;
    } else {
      v[7][s] = NO_VALUE;
    }
    v[8][s] = NO_VALUE;
    // Three points are the fewest that determine a circle.
    if (count >= 3 && !bNoHeights) {
      // The fit works on the whole profile, so the selection has its full length and opens just
      // the measured points of the transition.
      CMask selection(N, 1);
      selection.Fill(MASK_NOT_MEASURED);
      for (int i = transition.first; i <= transition.last; ++i)
        if (Used(p, i)) selection.Cell(i, 0) = MASK_MEASURED;
      CKXMatrix16* pForm = nullptr;
      double radius = 0;
      if (FitAndRemoveSphere(p, &pForm, radius, &selection))
        v[8][s] = radius / UnitToMillimetreFactor(p->GetLengthUnit(1));
      // Deleted whether or not the fit succeeded, as only the radius is wanted.
      delete pForm;
    }
    v[9][s] = heights ? above : NO_VALUE;
    v[10][s] = heights ? below : NO_VALUE;
    v[11][s] = heights ? above + below : NO_VALUE;
    v[12][s] = heights ? (hi - zero) * zf : NO_VALUE;
    v[13][s] = heights ? (lo - zero) * zf : NO_VALUE;
    // The same for every set, as it covers the whole profile and not the zones.
    v[14][s] = developed;
    // value 16 is sized only
    v[16][s] = v[2][s] - v[0][s];
    v[17][s] = bNoHeights ? NO_VALUE : MeanOfOutput(pRough, left, false);
    v[18][s] = bNoHeights ? NO_VALUE : MeanOfOutput(pRough, right, false);
    v[19][s] = Difference(v[18][s], v[17][s]);
    v[20][s] = bNoHeights ? NO_VALUE : MeanOfOutput(pWave, left, true);
    v[21][s] = bNoHeights ? NO_VALUE : MeanOfOutput(pWave, right, true);
    v[22][s] = Difference(v[21][s], v[20][s]);
  }
}
