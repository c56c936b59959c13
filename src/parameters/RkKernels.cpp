/*
 * Turns a measured profile into functional roughness values through its bearing-ratio curve. A
 * profile is filtered to a roughness, the roughness is turned into a ratio-by-depth curve and its
 * inverse, and the Rk family is then read from the roughness heights. The Rq family takes a
 * separate path: the ratio curve is stretched onto a normal probability scale, resampled evenly,
 * searched for two straight regions, and the crossing of their lines gives Rmq. Both the scale
 * conversion and the final probabilities share one lazily built normal table, which lives until
 * the program ends. Results are mostly handed back through reference or pointer arguments, so
 * callers must notice failure by untouched, null or no-value outputs.
 */
#include "RkKernels.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "AmplitudeKernels.h"
#include "BearingCurve.h"
#include "EndEffects.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "NoValue.h"
#include "ProxyBarGraph.h"
#include "Utilities.h"
#include "ComputationContext.h"

namespace {

// With these two values the table has 10001 / 8 = 1250 entries per standard deviation and its
// centre at index 5000, so it spans -4 to +4. NormalCdf and ConvertAbbottCurveToNormalScale have
// 1250, 5000 and 4000 written into their formulas and must change together with them.
constexpr int NORMAL_TABLE_SIZE = 10001;
constexpr int NORMAL_TABLE_DIVISOR = 8;

// The 10001-entry table, built once.
const double* NormalTable() {
  // The build returns normally even when memory runs out, so the flag counts as done and the table
  // stays null for the rest of the run. Callers therefore test for null each time.
  static std::once_flag once;
  static double* pTable = nullptr;
  std::call_once(once, [] { BuildNormalCdfTable(&pTable, NORMAL_TABLE_SIZE, NORMAL_TABLE_DIVISOR); });
  return pTable;
}

// Makes a one-row matrix of n zero samples. The Z range is set to match by hand, so code that
// fills the samples has to refresh it.
std::unique_ptr<CKXMatrix16> NewCurve(int n) {
  auto p = std::make_unique<CKXMatrix16>(n, 1);
  std::fill(p->GetSamples(), p->GetSamples() + n, 0);
  p->SetZRange(0, 0);
  return p;
}

struct TLine {
  double slope = 0, intercept = 0, r2 = 0;
};

// The status is dropped on purpose of the defaults: a failed fit writes nothing, so the line keeps
// r2 = 0 and cannot pass the thresholds in GrowRegion.
TLine Fit(const CKXMatrix16* p, int from, int to) {
  TLine l;
  FitLineOverIndexRange(p, l.slope, l.intercept, l.r2, from, to);
  return l;
}

// The longest run of consecutive differences within level +- tolerance, over the levels from the
// minimum (by the level step) while below the limit; the first strictly longest wins.
struct TRun {
  int start = -1, end = -1;
  LONG level = 0;
};

// Tries each level in turn and scans the differences once per level. Both ends of the returned run
// are inclusive. The limit itself is not tried, so from >= limit gives start = -1, which callers
// must handle. The step must be positive or the outer loop would not advance. For d = {5, 5, 6,
// 9}, tolerance 0 and levels from 5 to 9, level 5 wins with the run 0..1.
TRun LongestPlateau(const std::vector<LONG>& d, int first, int last, LONG tolerance, LONG step, LONG from, LONG limit) {
  TRun best;
  int bestLen = 0;
  for (LONG L = from; L < limit; L += step) {
    int runStart = -1, runBest = 0, runBestStart = -1;
    for (int i = first; i <= last; ++i) {
      const bool in = d[i] >= L - tolerance && d[i] <= L + tolerance;
      if (in) {
        if (runStart < 0) runStart = i;
        const int len = i - runStart + 1;
        if (len > runBest) {
          runBest = len;
          runBestStart = runStart;
        }
      } else {
        runStart = -1;
      }
    }
    if (runBest > bestLen) {
      bestLen = runBest;
      best.start = runBestStart;
      best.end = runBestStart + runBest - 1;
      best.level = L;
    }
  }
  return best;
}

// Grows [start, end) by g at the end, then at the start, while the fit's r² keeps rising and stays
// above the threshold; the last tried step is dropped. (Growing on while r² merely stays above the
// threshold carries the plateau line past the knee of a clean two-slope curve, and the consistency
// checks of the Rq family then refuse every such surface.)
void GrowRegion(const CKXMatrix16* p, int& start, int& end, TLine& line, int g, double threshold, int endLimit,
                int startLimit) {
  if (g <= 0) return;
  while (end + g < endLimit) {
    const int cand = end + g;
    const TLine t = Fit(p, start, cand);
    if (t.r2 <= line.r2 || t.r2 <= threshold) break;
    // A step is accepted only if another one would still fit after it. With end = 90, g = 5 and
    // endLimit = 100, candidate 95 is fitted but not kept, because 95 + 5 is not below 100.
    if (!(cand + g < endLimit)) break;
    end = cand;
    line = t;
  }
  while (start - g > startLimit) {
    const int cand = start - g;
    const TLine t = Fit(p, cand, end);
    if (t.r2 <= line.r2 || t.r2 <= threshold) break;
    if (!(cand - g > startLimit)) break;
    start = cand;
    line = t;
  }
}

// Clears the results before any early return, so a caller never reads an old pointer after a
// failure. Entries may be null where the caller does not want that output.
void ZeroOutputs(CKXMatrix16** pp[], int n) {
  for (int i = 0; i < n; ++i)
    if (pp[i]) *pp[i] = nullptr;
}

// A mean-line sample in input Z steps.
inline LONG ToInputSteps(LONG g, double ratio) { return RoundToLong(g * ratio); }

}  // namespace

void BuildNormalCdfTable(double** ppTable, int n, int d) {
  if (ppTable == nullptr) return;
  // The pointer must be null or come from new[] on entry, since the old table is released even
  // when n or d is then rejected.
  delete[] *ppTable;
  *ppTable = nullptr;
  if (n <= 0 || d <= 0) return;
  double* t = new (std::nothrow) double[n];
  if (t == nullptr) return;
  // s is the number of entries per standard deviation and c the index of the mean. Both are
  // whole-number divisions: 10001 and 8 give 1250 and 5000.
  const int s = n / d, c = n / 2;
  const double norm = 1.0 / (s * std::sqrt(2.0 * M_PI));
  auto phi = [&](double x) { return std::exp(-x * x / (2.0 * s * s)) * norm; };
  t[0] = phi(-c);
  // A running sum of the density over unit-wide entries stands in for the integral.
  for (int k = 1; k < n; ++k) t[k] = t[k - 1] + phi(k - c);
  // The sum falls short of 1 by the two tails outside the table. Adding half of the shortfall to
  // each entry restores the lower tail and leaves the upper one as the gap between the last entry
  // and 1.
  const double half = (1.0 - t[n - 1]) / 2.0;
  for (int k = 0; k < n; ++k) t[k] += half;
  *ppTable = t;
}

double NormalCdf(double x) {
  const double* t = NormalTable();
  if (t == nullptr) return -1.0;
  // x = 1 reads entry 6250. x = 5 would read 11250 and is clamped to the last entry, 10000, so the
  // result never quite reaches 0 or 1.
  LONG k = RoundToLong(x * 1250.0 + 5000.0);
  k = std::clamp<LONG>(k, 0, NORMAL_TABLE_SIZE - 1);
  return t[k];
}

// For each ratio i / nCount, finds the depth at which the input curve first reaches it. The input
// is expected to rise from index to index. An output with fewer than nCount + 1 points is left as
// it was, without notice.
void InvertAbbottCurve(const CKXMatrix16* pCurve, CKXMatrix16* pOut, int nCount) {
  if (pCurve == nullptr || pOut == nullptr || nCount <= 0 || pOut->m_nx < nCount + 1) return;
  const LONG* in = pCurve->GetSamples();
  const int last = std::min(nCount, pCurve->m_nx - 1);
  LONG* out = pOut->GetSamples();
  out[0] = 0;
  for (int i = 1; i <= nCount; ++i) {
    // The target ratio in tenths of a percent, the unit of the input samples.
    const double a = i * 1000.0 / nCount;
    int c = 0;
    while (c < last && in[c] < a) ++c;
    // The crossing lies between c - 1 and c. With in[4] = 200, in[5] = 300 and a target of 250,
    // the depth is 5 - 50 / 100 = 4.5 before conversion to a whole sample. At c = 0 both values
    // are equal, so the index itself is used instead of dividing by zero. A curve that never
    // reaches the target stops at last.
    const double hi = in[c], lo = c > 0 ? in[c - 1] : in[c];
    out[i] = std::fabs(hi - lo) > 1e-10 ? SaturatedLong(c - (hi - a) / (hi - lo)) : c;
  }
  pOut->RecomputeZRange();
}

// Slides a window 40 % wide along the curve, takes the flattest secant and extends it to ratios 0
// and 1 to get the core's two depths. Depths grow downwards, so a smaller sample is a higher
// point. On a null or too short curve the outputs keep their old values.
void ComputeRkFromBearingCurve(const CKXMatrix16* pDepthCurve, double& dSecantStart, double& dSecantEnd,
                               double& dRk, double& dTopLineHeight, double& dMr1, double& dMr2,
                               double& dHeightAtMr1, double& dHeightAtMr2, double& dRpk, double& dRvk) {
  if (pDepthCurve == nullptr || pDepthCurve->m_nx < 3) return;
  const LONG* u = pDepthCurve->GetSamples();
  const int M = pDepthCurve->m_nx - 1;
  const int w = RoundToLong(0.4 * M);
  int best = 1;
  // Depths are in thousandths, so a window must rise by less than 1000 to be chosen; otherwise the
  // start stays at 1. The strict comparison keeps the first of equally flat windows.
  double bestDiff = 1000;
  for (int s = 1; s <= M - w; ++s) {
    const double diff = static_cast<double>(u[s + w]) - u[s];
    if (diff < bestDiff) {
      bestDiff = diff;
      best = s;
    }
  }
  const double start = static_cast<double>(best) / M, end = start + 0.4;
  const int i0 = std::clamp<LONG>(RoundToLong(M * start), 0, M);
  const int i1 = std::clamp<LONG>(RoundToLong(M * end), 0, M);
  // The factor 2.5 stretches the rise over 40 % to the full 100 %. With u[300] = 400 and u[700] =
  // 480 on a 1001-point curve, Rk is 200, the top line is at 400 - 200 * 0.3 = 340 and the bottom
  // line at 540.
  const double Rk = (static_cast<double>(u[i1]) - u[i0]) * 2.5;
  const double yTop = u[i0] - Rk * start;
  const double yBottom = yTop + Rk;

  // Returns the ratio at which the curve crosses depth y, given the first index j at or beyond it.
  // On a flat step there is nothing to interpolate and the middle, j - 0.5, is taken; at j = 0
  // this is raised to 0.
  auto position = [&](int j, double y) {
    double pos;
    if (j >= 1 && std::fabs(static_cast<double>(u[j]) - u[j - 1]) > 1e-10)
      pos = (j - 1) + (y - u[j - 1]) / (static_cast<double>(u[j]) - u[j - 1]);
    else
      pos = j - 0.5;
    return std::clamp(std::max(pos, 0.0) / M, 0.0, 1.0);
  };
  // The second search goes on from where the first ended, which works because the bottom line is
  // not above the top line on a curve that does not fall.
  int j = 0;
  while (j < M && u[j] < yTop) ++j;
  const double Mr1 = position(j, yTop);
  while (j < M && yBottom > u[j]) ++j;
  const double Mr2 = position(j, yBottom);

  const int J = std::clamp<LONG>(RoundToLong(M * Mr1), 0, M);
  const int L = std::clamp<LONG>(RoundToLong(M * Mr2), 0, M);
  const double h1 = std::clamp<double>(u[J], 0, 1000), h2 = std::clamp<double>(u[L], 0, 1000);
  double meanTop = 0;
  // The average starts at point 1, leaving out the curve's first point. The test also avoids a
  // division by zero when the core begins at ratio 0.
  if (J > 0) {
    for (int i = 1; i <= J; ++i) meanTop += u[i];
    meanTop /= J;
  }
  double meanBottom = 0;
  for (int i = L; i <= M; ++i) meanBottom += u[i];
  meanBottom /= (M - L + 1);
  // A triangle with the same area and base as the peaks is twice as high as their mean height. If
  // the depth at Mr1 is 300 and the mean peak depth 250, Rpk is 100. The valleys are treated the
  // same way.
  const double Rpk = std::clamp(2.0 * (u[J] - meanTop), 0.0, 1000.0);
  const double Rvk = std::clamp(2.0 * (meanBottom - u[L]), 0.0, 1000.0);

  dSecantStart = start;
  dSecantEnd = end;
  dRk = Rk * 0.001;
  dTopLineHeight = yTop * 0.001;
  dMr1 = Mr1;
  dMr2 = Mr2;
  dHeightAtMr1 = h1 * 0.001;
  dHeightAtMr2 = h2 * 0.001;
  dRpk = Rpk * 0.001;
  dRvk = Rvk * 0.001;
}

// Here levels are heights that fall as the ratio grows, the opposite direction to
// ComputeRkFromBearingCurve. The sums are done in raw Z steps and divided by the range only at the
// end.
void ComputeRkFromHeights(const CKXMatrix16* pSource, double& dSecantStart, double& dSecantEnd, double& dRk,
                          double& dTopLineHeight, double& dMr1, double& dMr2, double& dHeightAtMr1,
                          double& dHeightAtMr2, double& dRpk, double& dRvk) {
  if (pSource == nullptr) return;
  const CMaterialRatio mr(pSource);
  const double top = pSource->GetZMax(), range = static_cast<double>(pSource->GetZMax()) - pSource->GetZMin();
  if (mr.IsEmpty() || !(range > 0)) return;
  // The secant over 40 % of material ratio with the least fall, its start tried at every height in
  // order (every 0.001 % beyond 100000 heights); of equal falls the first stays.
  const double step = std::max(1.0 / static_cast<double>(mr.GetCount()), 1e-5);
  // Starts stop at 0.6 so that the window's end stays within ratio 1. With 1000 heights the step
  // is 0.001, giving about 600 steps.
  const long long nSteps = SaturatedLongLong(0.6 / step);
  long long best = 0;
  double bestFall = 0;
  for (long long k = 0; k <= nSteps; ++k) {
    const double s = k * step;
    const double fall = mr.LevelAt(s) - mr.LevelAt(s + 0.4);
    if (k == 0 || fall < bestFall) bestFall = fall, best = k;
  }
  const double start = best * step;
  // The equivalent straight line: its heights at 0 % and 100 % bound the core.
  const double slope = -bestFall / 0.4;
  // With start 0.2, a level of 10 there and a fall of 2, the slope is -5, C1 is 10 + 5 * 0.2 = 11
  // and C2 is 6, so the core is 5 high.
  const double C1 = mr.LevelAt(start) - slope * start, C2 = C1 + slope;
  const double Mr1 = mr.RatioAt(C1), Mr2 = mr.RatioAt(C2);
  // Rpk and Rvk: the heights of the triangles of the areas of the peaks above the core and of the
  // valleys below it.
  const double Rpk = Mr1 > 0 ? 2.0 * mr.MaterialAbove(C1) / Mr1 : 0.0;
  // Twice the area over the base gives the triangle's height. A core that reaches ratio 0 or 1 has
  // no base left on that side, and the value is 0 instead of a division by zero.
  const double Rvk = Mr2 < 1 ? 2.0 * mr.VoidBelow(C2) / (1.0 - Mr2) : 0.0;
  dSecantStart = start;
  dSecantEnd = start + 0.4;
  dRk = (C1 - C2) / range;
  dTopLineHeight = (top - C1) / range;
  dMr1 = Mr1;
  dMr2 = Mr2;
  // Equal to the top line's height, because Mr1 is by construction the ratio at level C1.
  dHeightAtMr1 = (top - C1) / range;
  dHeightAtMr2 = (top - C2) / range;
  dRpk = Rpk / range;
  dRvk = Rvk / range;
}

void ConvertAbbottCurveToNormalScale(CKXMatrix16* pOut, const CKXMatrix16* pCurve) {
  if (pOut == nullptr || pCurve == nullptr || pOut->m_nx != pCurve->m_nx) return;
  const double* t = NormalTable();
  if (t == nullptr) return;
  const int nx = pCurve->m_nx;
  // The mask is needed to mark points outside the table. The matrix takes over the new mask; one
  // already present is reused, and points inside the table keep their value in it.
  if (pOut->GetMask() == nullptr) {
    auto pMask = std::make_unique<CMask>(nx, 1);
    pMask->Fill(MASK_MEASURED);
    pOut->SetMask(pMask.release());
  }
  CMask* pMask = pOut->GetMask();
  const LONG* in = pCurve->GetSamples();
  LONG* out = pOut->GetSamples();
  const double zStep = pCurve->GetStep(3);
  // The table position is carried from point to point and only moves forward, so the ratios must
  // not decrease along the curve.
  int k = 0;
  for (int i = 0; i < nx; ++i) {
    // Sample times step is a percentage, and 0.01 makes it a fraction: 977 with a step of 0.1 is
    // 0.977.
    const double r = zStep * in[i] * 0.01;
    if (r <= t[0]) {
      out[i] = -4000;
      pMask->Cell(i, 0) = MASK_NOT_MEASURED;
    } else if (r >= t[NORMAL_TABLE_SIZE - 1]) {
      out[i] = 4000;
      pMask->Cell(i, 0) = MASK_NOT_MEASURED;
    } else {
      while (k < NORMAL_TABLE_SIZE - 1 && r > t[k + 1]) ++k;
      // Interpolates the table index, centres it on 5000 and scales it by 1000 / 1250 = 0.8 into
      // thousandths of a standard deviation. Index 7500 gives 2000, two standard deviations. The
      // tests above ensure that r lies strictly inside the table, so entry k + 1 exists.
      out[i] = SaturatedLong(((r - t[k]) / (t[k + 1] - t[k]) + k - 5000) * 0.8);
    }
  }
  pOut->SetLengthUnit(3, u"s");
  pOut->SetStepUnit(3, u"s");
  pOut->SetUnitRatio(3, 1.0);
  pOut->SetStep(3, 0.001);
  pOut->SetLengthUnit(1, pCurve->GetLengthUnit(1));
  pOut->SetStepUnit(1, pCurve->GetStepUnit(1));
  pOut->SetUnitRatio(1, pCurve->GetUnitRatio(1));
  pOut->SetStep(1, pCurve->GetStep(1));
  pOut->RecomputeZRange();
}

// Accumulates plain sums over the used points and derives the line from their centred forms. The
// outputs are written only on success, a property that Fit depends on.
BOOL FitLineOverIndexRange(const CKXMatrix16* p, double& dSlope, double& dIntercept, double& dR2, int nFrom,
                           int nTo) {
  if (p == nullptr) return FALSE;
  const int from = std::max(0, nFrom < 0 ? 0 : nFrom);
  const int to = std::min(p->m_nx, nTo < 0 ? p->m_nx : nTo);
  const double x0 = p->GetAxisOffsetMm(1), dx = p->GetStepMm(1);
  const double z0 = p->GetAxisOffsetMm(3), dz = p->GetStepMm(3);
  const LONG* z = p->GetSamples();
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
  for (int i = from; i < to; ++i) {
    if (!IsSampleUsed(p, i)) continue;
    const double x = x0 + dx * i, y = z0 + dz * z[i];
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
  }
  if (n < 2) return FALSE;
  const double vx = sxx - sx * sx / n, vy = syy - sy * sy / n, cxy = sxy - sx * sy / n;
  // No spread in x leaves the slope undefined.
  if (vx <= 0) return FALSE;
  dSlope = cxy / vx;
  dIntercept = (sy - dSlope * sx) / n;
  // Points at one constant height have no variance to explain, and the horizontal line fits them
  // exactly, so r² is 1.
  dR2 = vy > 0 ? cxy * cxy / (vx * vy) : 1.0;
  return TRUE;
}

// Looks for stretches of constant slope by comparing differences at a fixed distance, then refines
// each stretch by line fits. The plateau is found first, and the valley is searched only after it.
// A missing valley shows as an empty region at the plateau's end with a zero line.
void FindRqLinearRegions(const CKXMatrix16* pCurve, double& dPlateauStart, double& dPlateauEnd,
                         double& dValleyStart, double& dValleyEnd, double& dPlateauSlope,
                         double& dPlateauIntercept, double& dValleySlope, double& dValleyIntercept) {
  dPlateauStart = dPlateauEnd = dValleyStart = dValleyEnd = 0;
  dPlateauSlope = dPlateauIntercept = dValleySlope = dValleyIntercept = 0;
  if (pCurve == nullptr) return;
  const int n = pCurve->m_nx;
  const double stepMm = pCurve->GetStepMm(1);
  if (stepMm <= 0) return;
  // Points per standard deviation: a step of 0.01 gives 100. The curve must be longer than two of
  // them to leave room for both regions.
  const int q = SaturatedLong(1.0 / stepMm);
  if (q < 2 || n <= 2 * q) return;
  const LONG* C = pCurve->GetSamples();

  // Plateau: the longest stretch of equal differences over one standard deviation.
  std::vector<LONG> d(n, 0);
  LONG lo = 0, hi = 0;
  for (int i = 0; i < n - q; ++i) {
    d[i] = C[i + q] - C[i];
    if (i == 0 || d[i] < lo) lo = d[i];
    if (i == 0 || d[i] > hi) hi = d[i];
  }
  // The tolerance is a twentieth of the spread of the differences. For differences from -3000 to
  // -1000 it is 100, and the level step, 2000 / 10000, is raised to 1 so that the search advances.
  TRun plateau = LongestPlateau(d, 0, n - q - 1, (hi - lo) / 20, std::max<LONG>(1, (hi - lo) / 10000), lo, hi);
  // When all differences are equal there is no level below the limit to try, and the whole curve
  // counts as the plateau.
  if (plateau.start < 0) plateau = {0, n - q - 1, lo};
  // A difference at i covers i to i + q, so it describes the slope around its middle. The run is
  // moved by half that distance to sit on the points it stands for.
  int a1 = plateau.start + q / 2, b1 = plateau.end + q / 2;
  TLine line1 = Fit(pCurve, a1, b1);
  GrowRegion(pCurve, a1, b1, line1, SaturatedLong(0.05 * q), 0.995, n - SaturatedLong(0.05 * q),
             SaturatedLong(0.05 * q));

  // Valley: the same over half a standard deviation, beyond the plateau.
  const int q2 = SaturatedLong(0.5 * q);
  const int first = b1 + q2, last = n - q2 - 1;
  int a2 = b1, b2 = b1;
  TLine line2;
  if (first <= last) {
    LONG lo2 = 0, hi2 = 0;
    for (int i = first; i <= last; ++i) {
      // Doubling turns a rise over half a standard deviation into one over a whole, which makes it
      // comparable with the plateau's level.
      d[i] = (C[i + q2] - C[i]) * 2;
      if (i == first || d[i] < lo2) lo2 = d[i];
      if (i == first || d[i] > hi2) hi2 = d[i];
    }
    // On a falling curve the levels are negative, so stopping at twice the plateau's level demands
    // a valley more than twice as steep. A plateau at -500 admits only valley levels below -1000.
    const TRun valley = LongestPlateau(d, first, last, (hi2 - lo2) / 10, std::max<LONG>(1, (hi2 - lo2) / 10000),
                                       lo2, 2 * plateau.level);
    if (valley.start >= 0) {
      a2 = valley.start + q2 / 2;
      b2 = valley.end + q2 / 2;
      line2 = Fit(pCurve, a2, b2);
      const int g2 = SaturatedLong(0.02 * q);
      GrowRegion(pCurve, a2, b2, line2, g2, 0.998, n - g2, b1 + g2);
    }
  }
  dPlateauStart = static_cast<double>(a1) / n;
  dPlateauEnd = static_cast<double>(b1) / n;
  dValleyStart = static_cast<double>(a2) / n;
  dValleyEnd = static_cast<double>(b2) / n;
  dPlateauSlope = line1.slope;
  dPlateauIntercept = line1.intercept;
  dValleySlope = line2.slope;
  dValleyIntercept = line2.intercept;
}

// Chains the ratio curve, its normal scale, an even resampling and the region search. The three
// results are set together or all stay at NO_VALUE.
void ComputeRpqRvqRmq(const CKXMatrix16* p, double& dRpq, double& dRvq, double& dRmq) {
  dRpq = dRvq = dRmq = NO_VALUE;
  if (p == nullptr) return;
  const long long range = static_cast<long long>(p->GetZMax()) - p->GetZMin();
  if (range <= 0) return;
  // One depth class per Z step, up to 65536 classes, which bounds the memory for sources with a
  // large range.
  const int n = static_cast<int>(std::min<long long>(range, 65536));
  if (n < 2) return;
  auto density = NewCurve(n);
  auto curve = NewCurve(n);
  if (!ComputeAbbottCurve(density.get(), p, curve.get())) return;
  density.reset();
  auto normal = NewCurve(n);
  ConvertAbbottCurveToNormalScale(normal.get(), curve.get());
  const CMask* pMask = normal->GetMask();

  // Heights below the highest point against the quantile of their ratio.
  const LONG* s = normal->GetSamples();
  // The axes change places here: the quantile held in the Z samples becomes x, and the depth along
  // X becomes the height.
  const double xStepMm = normal->GetStepMm(3), zStepMm = normal->GetStepMm(1);
  std::vector<double> xs, zs;
  for (int i = 1; i < n; ++i) {
    if (pMask && !pMask->IsMeasured(i, 0)) continue;
    // Depths without further material repeat the same quantile. Dropping them keeps x increasing,
    // as the interpolation below needs.
    if (s[i] == s[i - 1]) continue;
    xs.push_back(s[i] * xStepMm);
    zs.push_back(-i * zStepMm);
  }
  if (xs.empty()) return;

  // Resampled every hundredth of a standard deviation.
  const LONG g = std::labs(RoundToLong(100.0 * xs.front()));
  const LONG m = RoundToLong(100.0 * xs.back()) + g + 1;
  if (m < 2) return;
  auto rq = NewCurve(m);
  rq->SetLengthUnit(1, u"s");
  rq->SetStepUnit(1, u"s");
  rq->SetUnitRatio(1, 1.0);
  rq->SetStep(1, 0.01);
  rq->SetAxisOffset(1, -g * 0.01);
  // Heights in a thousandth of the source's Z step, given in its Z length unit: the same resolution
  // whatever unit the heights are in (a step labelled in another unit than its own overflowed the
  // samples when the length unit was large).
  rq->SetLengthUnit(3, normal->GetLengthUnit(1));
  rq->SetStepUnit(3, normal->GetLengthUnit(1));
  rq->SetUnitRatio(3, 1.0);
  rq->SetStep(3, normal->GetStep(1) / normal->GetUnitRatio(1) / 1000.0);
  const double rqStepMm = rq->GetStepMm(3);
  if (rqStepMm <= 0) return;
  LONG* out = rq->GetSamples();
  // Targets rise with j, so the segment only moves forward. It stops at the last pair, and the
  // clamp on t then holds the end heights.
  size_t seg = 0;
  for (LONG j = 0; j < m; ++j) {
    const double x = (j - g) * 0.01;
    while (seg + 1 < xs.size() - 1 && xs[seg + 1] < x) ++seg;
    double z;
    if (xs.size() == 1) {
      z = zs[0];
    } else {
      const double x0 = xs[seg], x1 = xs[seg + 1];
      const double t = x1 != x0 ? std::clamp((x - x0) / (x1 - x0), 0.0, 1.0) : 0.0;
      z = zs[seg] + t * (zs[seg + 1] - zs[seg]);
    }
    out[j] = SaturatedLong(z / rqStepMm);
  }
  rq->RecomputeZRange();
  // Puts the highest point at height 0, so the Z range must be fresh. The shift changes both
  // intercepts alike and cancels out in Rmq.
  rq->SetAxisOffset(3, -(rq->GetZMax() * rq->GetStep(3) / rq->GetUnitRatio(3)));

  double ps, pe, vs, ve, pSlope, pIntercept, vSlope, vIntercept;
  FindRqLinearRegions(rq.get(), ps, pe, vs, ve, pSlope, pIntercept, vSlope, vIntercept);
  // Parallel lines have no crossing to read Rmq from.
  if (vSlope == pSlope) return;
  const double Rpq = std::fabs(pSlope), Rvq = std::fabs(vSlope);
  // The quantile where the two lines meet, turned into a ratio. A plateau line -x and a valley
  // line -4x + 3 meet at x = 1, giving about 0.84.
  const double Rmq = NormalCdf(-(vIntercept - pIntercept) / (vSlope - pSlope));
  // Turns the region's bound from a fraction of the points back into standard deviations before
  // looking up its ratio.
  const double cdfPlateauEnd = NormalCdf((m - 1) * 0.01 * pe - g * 0.01);
  const double cdfValleyStart = NormalCdf((m - 1) * 0.01 * vs - g * 0.01);
  // Accepts the values only if the valley is at least as steep as the plateau and the crossing
  // lies between the two regions. A missing valley has slope 0 and fails the first test unless the
  // plateau is level too; a table that could not be built gives -1 and fails the second.
  if (Rpq <= Rvq && Rmq > 0.001 && Rmq < 0.999 && pe <= vs && cdfPlateauEnd <= Rmq && cdfValleyStart >= Rmq) {
    dRpq = Rpq;
    dRvq = Rvq;
    dRmq = Rmq;
  }
}

void SuppressValleysBelowMeanLine(CKXMatrix16* pLine, const CKXMatrix16* pProfile) {
  if (pLine == nullptr || pProfile == nullptr) return;
  const double lineMm = pLine->GetStepMm(3), inMm = pProfile->GetStepMm(3);
  if (inMm == 0) return;
  const double ratio = lineMm / inMm;
  // The line may be a window cut from the profile, so its column c lies over profile column c -
  // fc. For a single-row line the row offset is ignored.
  const int fc = pLine->m_nWindowFirstColumn, fr = pLine->m_ny > 1 ? pLine->m_nWindowFirstRow : 0;
  for (int r = 0; r < pLine->m_ny; ++r)
    for (int c = 0; c < pLine->m_nx; ++c) {
      const int ic = c - fc, ir = r - fr;
      if (ic < 0 || ic >= pProfile->m_nx || ir < 0 || ir >= pProfile->m_ny) continue;
      const LONG f = pProfile->At(ic, ir);
      LONG& g = pLine->At(c, r);
      // The two samples may have different Z steps, so they are compared in mm. Whichever wins is
      // stored in input steps.
      g = g * lineMm < f * inMm ? f : ToInputSteps(g, ratio);
    }
  // Scaling the step by the ratio of the mm steps makes it equal the input's while the labelled
  // unit stays. The Z range follows, since the samples have changed.
  pLine->SetStep(3, pLine->GetStep(3) * inMm / lineMm);
  pLine->RecomputeZRange();
}

CKXMatrix16* SubtractMeanLine(const CKXMatrix16* pLine, const CKXMatrix16* pProfile) {
  if (pLine == nullptr || pProfile == nullptr) return nullptr;
  const double lineMm = pLine->GetStepMm(3), inMm = pProfile->GetStepMm(3);
  if (inMm == 0) return nullptr;
  const double ratio = lineMm / inMm;
  // Starting from a copy of the line gives the result its size and window.
  auto out = std::make_unique<CKXMatrix16>(*pLine);
  const int fc = pLine->m_nWindowFirstColumn, fr = pLine->m_ny > 1 ? pLine->m_nWindowFirstRow : 0;
  for (int r = 0; r < out->m_ny; ++r)
    for (int c = 0; c < out->m_nx; ++c) {
      // Columns and rows beyond the profile use its nearest edge point.
      const int ic = std::clamp(c - fc, 0, pProfile->m_nx - 1), ir = std::clamp(r - fr, 0, pProfile->m_ny - 1);
      out->At(c, r) = pProfile->At(ic, ir) - ToInputSteps(pLine->At(c, r), ratio);
    }
  out->SetStep(3, out->GetStep(3) * inMm / lineMm);
  out->RecomputeZRange();
  return out.release();
}

// Two Gaussian passes: the first line serves to fill the valleys, so that deep grooves pull the
// second line down less. The roughness is then taken from the original input, not the filled one,
// and keeps its valleys at full depth.
BOOL FilterDinValleySuppression(const CKXMatrix16* pInput, const CMask* pMask, CKXMatrix16** ppFirstMeanLine,
                                CKXMatrix16** ppValleyFilled, CKXMatrix16** ppMeanLine, CKXMatrix16** ppRoughness,
                                CKXMatrix16** ppCurve, CKXMatrix16** ppDepthCurve, BOOL bCutEnds, double dCutoffMm,
                                const CComputationContext& context) {
  CKXMatrix16** outs[] = {ppFirstMeanLine, ppValleyFilled, ppMeanLine, ppRoughness, ppCurve, ppDepthCurve};
  ZeroOutputs(outs, 6);
  if (pInput == nullptr || pInput->GetMask() != nullptr) return FALSE;
  const CProxyBarGraph silent(nullptr);
  const double cutoff = dCutoffMm;
  const int nx = pInput->m_nx, ny = pInput->m_ny;
  // Cut-off length in points. At 0.8 mm and a spacing of 0.001 mm it is 801, so cutting the ends
  // needs at least 2403 points along X.
  const LONG nCut = RoundToLong(cutoff / pInput->GetStepMm(1)) + 1;
  const LONG mCut = ny >= 2 ? RoundToLong(cutoff / pInput->GetStepMm(2)) + 1 : 1;
  if (bCutEnds) {
    if (nCut < 3 || nCut > nx / 3) return FALSE;
    if (ny >= 2 && (mCut < 3 || mCut > ny / 3)) return FALSE;
  }

  // First mean line over the whole input (its ends managed), then the valleys filled up to it.
  CKXMatrix16* pW1 = nullptr;
  if (!ApplyStudiableFilter(pInput, nullptr, nullptr, FALSE, &pW1, TRUE, FILTER_CODE_GAUSSIAN, FALSE, FALSE, silent,
                            cutoff, cutoff, context.filter, context) ||
      pW1 == nullptr)
    return FALSE;
  std::unique_ptr<CKXMatrix16> W1(pW1);
  W1->RecomputeZRange();
  // The filling works on a copy because the untouched first mean line is itself a result.
  auto C = std::make_unique<CKXMatrix16>(*W1);
  SuppressValleysBelowMeanLine(C.get(), pInput);

  // Final mean line from the valley-filled profile, placed on the input.
  CKXMatrix16* pW2 = nullptr;
  if (!ApplyStudiableFilter(C.get(), nullptr, nullptr, FALSE, &pW2, TRUE, FILTER_CODE_GAUSSIAN, bCutEnds, FALSE, silent,
                            cutoff, cutoff, context.filter, context) ||
      pW2 == nullptr)
    return FALSE;
  std::unique_ptr<CKXMatrix16> W2(pW2);
  W2->RecomputeZRange();
  // The second pass reports its window relative to its own input. Adding the first window's offset
  // makes it relative to the original profile, which SubtractMeanLine needs to line up the points.
  W2->m_nWindowFirstColumn += C->m_nWindowFirstColumn;
  W2->m_nWindowLastColumn -= C->m_nWindowFirstColumn;
  if (ny >= 2) {
    W2->m_nWindowFirstRow += C->m_nWindowFirstRow;
    W2->m_nWindowLastRow -= C->m_nWindowFirstRow;
  }

  std::unique_ptr<CKXMatrix16> R(SubtractMeanLine(W2.get(), pInput));
  if (!R) return FALSE;
  auto A = NewCurve(BEARING_CURVE_POINTS);
  auto D = NewCurve(BEARING_CURVE_POINTS);
  {
    auto density = NewCurve(BEARING_CURVE_POINTS);
    ComputeAbbottCurve(density.get(), R.get(), A.get());
  }
  // The last argument is the highest output index, one less than the number of points.
  InvertAbbottCurve(A.get(), D.get(), BEARING_CURVE_POINTS - 1);
  D->SetStep(1, StudiableZRange(R.get()) * 0.001);

  // The mask is laid on after the curves are computed, so they cover the masked points as well.
  // The Z ranges are then reworked for the points that remain.
  if (pMask) {
    for (CKXMatrix16* p : {W2.get(), R.get()}) {
      const int fc = p->m_nWindowFirstColumn, fr = ny >= 2 ? p->m_nWindowFirstRow : 0;
      p->SetMask(NewShiftedMask(*pMask, p->m_nx, p->m_ny, fc, fr));
      p->CompactZRange(context);
    }
  }

  // Ownership leaves the smart pointers only once nothing more can fail. The order must match
  // outs, and results nobody asked for are deleted.
  CKXMatrix16* results[] = {W1.release(), C.release(), W2.release(), R.release(), A.release(), D.release()};
  for (int i = 0; i < 6; ++i) {
    if (outs[i])
      *outs[i] = results[i];
    else
      delete results[i];
  }
  return TRUE;
}

// The status of the filter is not passed on; a failure shows as null outputs, which
// ComputeRkParametersOfProfile checks.
void FilterDinRoughness(const CKXMatrix16* pInput, const CMask* pMask, CKXMatrix16** ppCurve,
                        CKXMatrix16** ppDepthCurve, CKXMatrix16** ppRoughness, BOOL bCutEnds, double dCutoffMm,
                        const CComputationContext& context) {
  CKXMatrix16 *pW1 = nullptr, *pC = nullptr, *pW2 = nullptr;
  FilterDinValleySuppression(pInput, pMask, &pW1, &pC, &pW2, ppRoughness, ppCurve, ppDepthCurve, bCutEnds, dCutoffMm,
                             context);
  delete pW1;
  delete pC;
  delete pW2;
}

void ComputeRkParametersOfProfile(BOOL bManageEndEffects, int nFilterCode, const CKXMatrix16* pProfile,
                                  const CMask* pMask, CKXMatrix16** ppRoughness, CKXMatrix16** ppCurve,
                                  CKXMatrix16** ppDepthCurve, double& dMr1, double& dMr2, double& dHeightAtMr1,
                                  double& dHeightAtMr2, double& dRpk, double& dRvk, double dCutoffMm,
                                  const CComputationContext& context) {
  CKXMatrix16** outs[] = {ppRoughness, ppCurve, ppDepthCurve};
  ZeroOutputs(outs, 3);
  if (pProfile == nullptr || ppRoughness == nullptr || ppCurve == nullptr || ppDepthCurve == nullptr) return;
  // The filters take the opposite flag: either the end effects are managed or the ends are cut
  // off.
  const BOOL bCutEnds = bManageEndEffects ? FALSE : TRUE;
  switch (nFilterCode) {
    case 0:
      *ppRoughness = new CKXMatrix16(*pProfile);
      // The points the given mask leaves out take no part, as in the filtered cases.
      if (pMask && pMask->GetNx() == pProfile->m_nx && pMask->GetNy() == pProfile->m_ny)
        (*ppRoughness)->SetMask(new CMask(*pMask));
      break;
    case FILTER_CODE_GAUSSIAN:
    case FILTER_CODE_SPLINE:
    case FILTER_CODE_ROBUST_REGRESSION:
      *ppRoughness = FilterAtCutoff(pProfile, pMask, nFilterCode, FALSE, bCutEnds, FALSE, dCutoffMm, nullptr,
                                    context.filter, context);
      if (*ppRoughness == nullptr) return;
      break;
    case FILTER_CODE_DIN_VALLEY_SUPPRESSION:
      FilterDinRoughness(pProfile, pMask, ppCurve, ppDepthCurve, ppRoughness, bCutEnds, dCutoffMm, context);
      if (!*ppCurve || !*ppDepthCurve || !*ppRoughness) return;
      break;
    default:
      return;
  }
  // The valley-suppression filter has already delivered its curves. For the other codes they are
  // built here, and the density is only a by-product that is thrown away.
  if (nFilterCode != FILTER_CODE_DIN_VALLEY_SUPPRESSION) {
    auto A = NewCurve(BEARING_CURVE_POINTS);
    auto D = NewCurve(BEARING_CURVE_POINTS);
    auto density = NewCurve(BEARING_CURVE_POINTS);
    ComputeAbbottCurve(density.get(), *ppRoughness, A.get());
    InvertAbbottCurve(A.get(), D.get(), BEARING_CURVE_POINTS - 1);
    D->SetStep(1, StudiableZRange(*ppRoughness) * 0.001);
    *ppCurve = A.release();
    *ppDepthCurve = D.release();
  }
  // The values are read on the roughness heights themselves; the curves are there to be drawn.
  double start, end, Rk, yTop;
  // For a roughness without range or used points, the six values keep what the caller had in them
  // although the roughness and curves are returned. The secant, core height and top line are not
  // passed on.
  ComputeRkFromHeights(*ppRoughness, start, end, Rk, yTop, dMr1, dMr2, dHeightAtMr1, dHeightAtMr2, dRpk, dRvk);
}
