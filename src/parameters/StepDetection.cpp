/*
 * Finds the high and low zones of a profile, levels it on the zones that serve as reference, and
 * measures the steps against that level. The zone mask links the stages: BuildStepZones writes it,
 * KeepCentralStep and AdjustMarginsAutomatically can rework it, and BuildReferenceMask and
 * ComputeAutomaticStepResults read it, with code 0 marking points that belong to no zone.
 * LevelOnReference turns the reference mask into a levelled working profile and a reference level
 * in sample counts, which the result functions need. ComputeAutomaticStepHeight runs this chain
 * itself, while ComputeManualStepResults takes its zones from cursor bars.
 */
#include "StepDetection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ComputationContext.h"
#include "AmplitudeKernels.h"
#include "FillNonMeasured.h"
#include "FormFit.h"
#include "NoValue.h"
#include "Placeholders.h"
#include "Units.h"
#include "Utilities.h"

namespace {

// AdjustMarginsAutomatically stops after this many zones, and those further on keep their margins.
constexpr int MAX_MARGIN_ZONES = 199;

bool IsMeasured(const CKXMatrix16* p, int i) { return p->GetMask() == nullptr || p->GetMask()->IsMeasured(i, 0); }

// A profile without non-measured points: the profile itself, or a filled copy kept in holder.
const CKXMatrix16* Filled(const CKXMatrix16* p, std::unique_ptr<CKXMatrix16>& holder) {
  if (p->GetMask() == nullptr) return p;
  // The returned pointer may belong to holder, so holder has to outlive its use. If filling yields
  // nothing, the profile itself is returned with its gaps.
  holder = FillNonMeasuredPointsMatrix(p, FALSE);
  return holder ? holder.get() : p;
}

std::unique_ptr<CMask> NewZoneMask(int n, BYTE fill) {
  auto m = std::make_unique<CMask>(n, 1);
  m->Fill(fill);
  return m;
}


}  // namespace

int StepBarIndex(const TStepBar& bar, int n) {
  // The position is a fraction of the profile: with n = 101, 0.5 gives index 50 and 1.2 is held at
  // 100. An empty profile gives 0.
  return std::clamp(SaturatedLong((n - 1) * bar.dPosition), 0, std::max(0, n - 1));
}

// The sample value whose height is zero once the axis offset is added: an offset of 5 with a step
// of 0.01 gives -500. A zero step would divide by zero, so it answers 0.
double StepZeroLevel(const CKXMatrix16* p) {
  const double zf = p->GetStepInLengthUnits(3);
  return zf != 0 ? -p->GetAxisOffset(3) / zf : 0.0;
}

// Classifies the samples against a level taken from the Abbott curve, removes short runs, counts
// the steps and finally trims the zone edges. A null or empty profile only sets nbSteps to 0 and
// leaves the mask as it was.
void BuildStepZones(const CKXMatrix16* pProfile, LONG& nDetectionLevel, std::unique_ptr<CMask>& pZoneMask,
                    int& nbSteps, BOOL bPositiveSteps, double dMarginSize, double dDiscriminationPercent) {
  nbSteps = 0;
  if (pProfile == nullptr || pProfile->m_nx < 1) return;
  const int N = pProfile->m_nx;
  const LONG* z = pProfile->GetSamples();

  auto density = std::make_unique<CKXMatrix16>(BEARING_CURVE_POINTS, 1);
  auto curve = std::make_unique<CKXMatrix16>(BEARING_CURVE_POINTS, 1);
  ComputeAbbottCurve(density.get(), pProfile, curve.get());
  const double dz = ZStepOf(pProfile);
  // The height differences are turned into sample counts, because all later comparisons are made
  // on raw samples.
  const LONG d5 = dz != 0 ? RoundToLong(AbbottHeightDifference(0, 5, pProfile, curve.get()) / dz) : 0;
  const LONG d95 = dz != 0 ? RoundToLong(AbbottHeightDifference(0, 95, pProfile, curve.get()) / dz) : 0;
  // The highest sample itself: the stored range of a constant profile is 0, 0.
  const LONG zMax = *std::max_element(z, z + N);
  const LONG L5 = zMax - d5, L95 = zMax - d95;
  // Halfway between the 5 % and 95 % heights, so that a few extreme samples do not shift the
  // level.
  nDetectionLevel = (L5 + L95) / 2;
  // Half-width of a dead band around the level. With L5 = 1000 and L95 = 0 the level is 500 and u
  // is 50: above 550 is high, below 450 is low, and what lies between gets code 0, which keeps
  // step flanks out of the zones.
  const LONG u = (L5 - L95) / 20;

  pZoneMask = NewZoneMask(N, 0);
  std::vector<BYTE> code(N, 0);
  for (int i = 0; i < N; ++i)
    code[i] = z[i] > nDetectionLevel + u ? STEP_ZONE_HIGH : z[i] < nDetectionLevel - u ? STEP_ZONE_LOW : 0;

  // For 1000 points and 1 % a run needs 10 points to survive. At m = 1 no run is removed.
  int m = RoundToLong(N * dDiscriminationPercent * 0.01);
  if (m < 2) m = 1;
  // Runs shorter than the discrimination vanish (runs taken on the codes before any change).
  std::vector<BYTE> kept = code;
  for (int i = 0; i < N;) {
    int j = i;
    while (j + 1 < N && code[j + 1] == code[i]) ++j;
    if (j - i + 1 < m)
      for (int k = i; k <= j; ++k) kept[k] = 0;
    i = j + 1;
  }
  const BYTE stepCode = StepZoneCode(bPositiveSteps);
  for (int i = 0; i < N;) {
    if (kept[i] == 0) {
      ++i;
      continue;
    }
    int J = i;
    while (J + 1 < N && kept[J + 1] == kept[i]) ++J;
    // Counted before the margins are cut, so the count does not depend on the margin size.
    if (kept[i] == stepCode) ++nbSteps;
    if (J - i + 1 > m) {
      // A run of 101 points with a margin of 0.2 loses 20 points at each end and keeps 61.
      // AdjustMarginsAutomatically inverts this calculation.
      const int M = std::max<LONG>(0, RoundToLong((J - i) * dMarginSize));
      for (int k = 0; k < M; ++k) {
        kept[i + k] = 0;
        kept[J - k] = 0;
      }
    }
    // Continues behind the run as it was before trimming, so the remaining middle is not taken for
    // a new zone.
    i = J + 1;
  }
  for (int i = 0; i < N; ++i) pZoneMask->Cell(i, 0) = kept[i];
}

// Reduces the mask to a single step and lays new reference zones on both sides of it. nbSteps is
// read as the number of steps present and then overwritten with 1 or 0.
void KeepCentralStep(CMask& zoneMask, const CKXMatrix16* pProfile, LONG nDetectionLevel, int& nbSteps,
                     BOOL bPositiveSteps) {
  if (pProfile == nullptr) return;
  const int N = std::min(pProfile->m_nx, zoneMask.GetNx());
  const BYTE stepCode = StepZoneCode(bPositiveSteps);
  // The remaining run: the only one, or the second of several.
  int runIndex = 0, b = -1, e = -1;
  for (int i = 0; i < N;) {
    if (zoneMask.Cell(i, 0) != stepCode) {
      ++i;
      continue;
    }
    int j = i;
    while (j < N && zoneMask.Cell(j, 0) == stepCode) ++j;
    if ((nbSteps < 2 && runIndex == 0) || (nbSteps >= 2 && runIndex == 1)) {
      b = i;
      // e is one past the last point of the run.
      e = j;
    }
    ++runIndex;
    i = j;
  }
  // The old reference zones go as well, since new ones are placed from the edges found below.
  for (int i = 0; i < N; ++i) zoneMask.Cell(i, 0) = 0;
  nbSteps = 1;
  if (b < 0) {
    nbSteps = 0;
    return;
  }
  // Out to the crossings of the detection level.
  const LONG* z = pProfile->GetSamples();
  // The run in the mask has lost its margins, so the edges are found again from the samples: b and
  // e move outwards while the neighbour stays on the same side of the level.
  auto side = [&](int i) { return z[i] > nDetectionLevel; };
  while (b > 0 && side(b - 1) == side(b)) --b;
  while (e < N && side(e) == side(e - 1)) ++e;

  // With b = 100 and e = 161, d is 101, k is 160 and t is 19. The step keeps its middle, 121 to
  // 140, and the references cover 45 to 82 and 179 to 216, leaving the flanks free.
  const int d = b + 1, k = e - 1, t = (k - d) / 3;
  const BYTE refCode = ReferenceZoneCode(bPositiveSteps);
  for (int i = std::max(d, 0); i <= k && i < N; ++i) zoneMask.Cell(i, 0) = (i > d + t && i < k - t) ? stepCode : 0;
  // Near an end of the profile the reference zone is cut short, or missing altogether.
  for (int i = d - t; i >= d - 3 * t + 1; --i)
    if (i >= 0 && i < N) zoneMask.Cell(i, 0) = refCode;
  for (int i = k + t; i <= e + 3 * t - 2; ++i)
    if (i >= 0 && i < N) zoneMask.Cell(i, 0) = refCode;
}

// Marks the points that define the reference line: the measured points of the zones opposite to
// the steps or, for the manual method, those between the reference bars. The zone mask must exist
// in both cases, although the manual branch does not read it.
std::unique_ptr<CMask> BuildReferenceMask(int nMethod, BOOL bPositiveSteps, const CMask* pZoneMask,
                                          const CKXMatrix16* pProfile, const TStepBar* pRefBars, int nRefBars) {
  if (pZoneMask == nullptr || pProfile == nullptr) return nullptr;
  const int N = pProfile->m_nx;
  auto mask = NewZoneMask(N, MASK_NOT_MEASURED);
  if (nMethod != STEP_METHOD_MANUAL) {
    const BYTE refCode = ReferenceZoneCode(bPositiveSteps);
    for (int i = 0; i < N && i < pZoneMask->GetNx(); ++i)
      mask->Cell(i, 0) = pZoneMask->Cell(i, 0) == refCode && IsMeasured(pProfile, i) ? MASK_MEASURED : MASK_NOT_MEASURED;
    return mask;
  }
  // Takes at most two couples of bars, each with both bars active. A couple whose first bar lies
  // to the right of the second selects nothing.
  for (int c = 0; c + 1 < nRefBars && c < 4; c += 2) {
    if (!pRefBars[c].bActive || !pRefBars[c + 1].bActive) continue;
    const int from = StepBarIndex(pRefBars[c], N), to = StepBarIndex(pRefBars[c + 1], N);
    for (int i = from; i <= to; ++i)
      if (IsMeasured(pProfile, i)) mask->Cell(i, 0) = MASK_MEASURED;
  }
  return mask;
}

// Starts from the source profile each time, not from the last levelled one, so repeated calls do
// not pile up corrections. dReferenceLevel is in sample counts and keeps the caller's value on the
// paths that return early.
void LevelOnReference(int nMethod, const CMask* pReferenceMask, CStepWorkingProfile& working, BOOL bLevelProfile,
                      int nRefLineCalculationMethod, double& dReferenceLevel) {
  const CKXMatrix16* pSource = working.GetSource();
  if (pSource == nullptr) return;
  // Here the axis zero is the reference, so no line is fitted and any earlier levelling is undone.
  if (nMethod == STEP_METHOD_MANUAL && nRefLineCalculationMethod == 0) {
    if (pSource->GetStepInLengthUnits(3) != 0) {
      working.ResetToSource();
      dReferenceLevel = StepZeroLevel(pSource);
    }
    return;
  }
  if (pReferenceMask == nullptr) return;
  std::unique_ptr<CKXMatrix16> levelled;
  if (nMethod != STEP_METHOD_NONE) {
    CKXMatrix16* pForm = nullptr;
    // Without a fitted form neither the working profile nor the level is changed.
    if (!FitAndRemoveForm(1, pSource, &pForm, pReferenceMask, nullptr, nullptr) || pForm == nullptr) {
      delete pForm;
      return;
    }
    std::unique_ptr<CKXMatrix16> form(pForm);
    levelled = std::make_unique<CKXMatrix16>(*pSource);
    levelled->Subtract(*form);
  }
  auto copy = std::make_unique<CKXMatrix16>(*pSource);
  // Only the samples are taken over, so the copy keeps the axis settings of the source. Without
  // bLevelProfile the copy stays unlevelled, but the reference level is still measured on it.
  if (bLevelProfile && levelled)
    std::copy(levelled->GetSamples(), levelled->GetSamples() + copy->GetSampleCount(), copy->GetSamples());
  // The samples were replaced directly, which leaves the stored Z range out of date.
  copy->RecomputeZRange();
  double sum = 0;
  size_t count = 0;
  for (int i = 0; i < copy->m_nx && i < pReferenceMask->GetNx(); ++i)
    if (pReferenceMask->IsMeasured(i, 0)) {
      sum += copy->GetSamples()[i];
      ++count;
    }
  // With no reference point the old level stands, though the working profile is still replaced.
  if (count) dReferenceLevel = sum / static_cast<double>(count);
  working.SetLevelled(std::move(copy));
}

// Lets each zone grow back into the margins that BuildStepZones removed, as far as the samples
// stay level with the part that was kept. dMarginSize must be the value used there, because the
// former extent is worked out from it.
void AdjustMarginsAutomatically(CMask& zoneMask, const CKXMatrix16* pProfile, double dMarginSize,
                                int nTolerancePercent, const CComputationContext& context) {
  if (pProfile == nullptr) return;
  // With margins of half a zone or more nothing of the zone was kept to measure its extent from.
  if (dMarginSize >= 0.5 || dMarginSize < 0) return;
  std::unique_ptr<CKXMatrix16> filled;
  const CKXMatrix16* p = Filled(pProfile, filled);
  const int N = std::min(p->m_nx, zoneMask.GetNx());
  // 5 % of a range of 2000 is a tolerance of 100 samples. It is at least 1, so that a nearly flat
  // profile still has some play.
  LONG T = SaturatedLong(nTolerancePercent * 0.01 * (static_cast<double>(p->GetZMax()) - p->GetZMin()));
  if (T == 0) T = 1;

  int zones = 0;
  for (int s = 0; s < N && zones < MAX_MARGIN_ZONES;) {
    const BYTE c = zoneMask.Cell(s, 0);
    if (c == 0) {
      ++s;
      continue;
    }
    int e = s;
    while (e < N && zoneMask.Cell(e, 0) == c) ++e;
    ++zones;
    // The kept part is the fraction 1 - 2 * dMarginSize of the original zone. 61 kept points at
    // 0.2 give 61 / 0.6 * 0.2, about 20 points on each side. This is also why margins of one half
    // are turned away above.
    const int margin = SaturatedLong((e - s) / (1 - 2 * dMarginSize) * dMarginSize);
    const int from = std::max(0, s - margin), to = std::min(N, e + margin);
    auto stretch = CropMatrix16(p, from, p->m_nx - to, 0, 0);
    if (!stretch) {
      s = e;
      continue;
    }
    CMask selection(stretch->m_nx, 1);
    selection.Fill(MASK_NOT_MEASURED);
    for (int i = s; i < e; ++i) selection.Cell(i - from, 0) = MASK_MEASURED;
    // Levelled on the kept points alone, so that the flanks inside the stretch do not tilt the
    // line.
    std::unique_ptr<CKXMatrix16> levelled(LevelMatrix16(stretch.get(), &selection, FALSE, FALSE, FALSE,
                                                        context));
    const CKXMatrix16* L = levelled ? levelled.get() : stretch.get();
    const LONG* z = L->GetSamples();
    LONG lo = std::numeric_limits<LONG>::max(), hi = std::numeric_limits<LONG>::min();
    for (int i = s; i < e; ++i) {
      lo = std::min(lo, z[i - from]);
      hi = std::max(hi, z[i - from]);
    }
    // One-sided: a high zone ends where the profile drops under its lowest kept sample by more
    // than T, a low zone where it rises above its highest. Spikes away from the other level do not
    // stop the growth.
    auto inBand = [&](int i) { return c == STEP_ZONE_HIGH ? z[i - from] >= lo - T : z[i - from] <= hi + T; };
    int left = s;
    while (left - 1 >= from && inBand(left - 1)) --left;
    int right = e;
    while (right < to && inBand(right)) ++right;
    for (int i = left; i < right; ++i) zoneMask.Cell(i, 0) = c;
    // Skips the points just added, so that the grown zone is not processed a second time.
    s = right;
  }
}

// Walks the mask once from left to right, alternating between plateaus and steps, and keeps the
// results signed and in samples until the end. A step's total height needs the plateau after it,
// so it is completed when the next step is reached, or after the loop for the last one. With more
// than nMaxSteps steps r is left untouched.
void ComputeAutomaticStepResults(const CKXMatrix16* p, const CMask& zoneMask, int nbSteps, int nMaxSteps,
                                 BOOL bPositive, double dRef, TStepResults& r) {
  if (p == nullptr || nbSteps > nMaxSteps || nbSteps < 0) return;
  // One element more than there are steps. The extra one stays NO_VALUE.
  const size_t size = static_cast<size_t>(nbSteps) + 1;
  for (auto* v : {&r.totalHeightVPV, &r.totalHeightVP, &r.stepMinHeights, &r.stepHeights, &r.stepMeanHeights,
                  &r.stepWidths})
    v->assign(size, NO_VALUE);
  r.stepPositions.assign(size, SaturatedLong(NO_VALUE));

  const int N = std::min(p->m_nx, zoneMask.GetNx());
  const LONG* z = p->GetSamples();
  const BYTE stepCode = StepZoneCode(bPositive);
  auto rel = [&](int i) { return static_cast<double>(RoundToLong(z[i] - dRef)); };

  bool havePlateau = false;
  double plateau = 0;  // extreme of the plateau being walked
  bool havePrevious = false;
  double previousPlateau = 0;  // plateau before the previous step
  bool previousHadPlateau = false;
  int j = 0;
  for (int i = 0; i < N && j < nbSteps;) {
    const BYTE c = zoneMask.Cell(i, 0);
    if (c != stepCode) {
      if (c != 0 && IsMeasured(p, i)) {
        const double h = rel(i);
        // Keeps the plateau point farthest from the step tops: the lowest for positive steps, the
        // highest for negative ones.
        plateau = !havePlateau ? h : bPositive ? std::min(plateau, h) : std::max(plateau, h);
        havePlateau = true;
      }
      ++i;
      continue;
    }
    // The plateau just walked closes the previous step.
    if (havePrevious && havePlateau && previousHadPlateau && r.stepHeights[j - 1] != NO_VALUE) {
      // The deeper of the two neighbouring plateaus counts. A positive step of 100 between
      // plateaus at -3 and 2 gets a total height of 103.
      const double farther = bPositive ? std::min(previousPlateau, plateau) : std::max(previousPlateau, plateau);
      r.totalHeightVPV[j - 1] = r.stepHeights[j - 1] - farther;
    }
    int last = i;
    while (last + 1 < N && zoneMask.Cell(last + 1, 0) == stepCode) ++last;
    double E = 0, F = 0, sum = 0;
    size_t count = 0;
    for (int k = i; k <= last; ++k) {
      if (!IsMeasured(p, k)) continue;
      const double h = rel(k);
      // E becomes the extreme farthest out in the direction of the step and F the opposite one.
      if (count == 0) E = F = h;
      E = bPositive ? std::max(E, h) : std::min(E, h);
      F = bPositive ? std::min(F, h) : std::max(F, h);
      sum += z[k] - dRef;
      ++count;
    }
    r.stepPositions[j] = (i + last) / 2;
    if (count) {
      r.stepHeights[j] = E;
      r.stepMinHeights[j] = F;
      r.stepMeanHeights[j] = sum / static_cast<double>(count);
      if (havePlateau) {
        r.totalHeightVP[j] = E - plateau;
        // Provisional: the plateau behind the step replaces it if it reaches farther out.
        r.totalHeightVPV[j] = E - plateau;
      } else {
        // With no plateau before the step, its height above the reference level has to serve, and
        // a later plateau does not change it.
        r.totalHeightVPV[j] = E;
      }
    }
    r.stepWidths[j] = last - i + 1;
    havePrevious = true;
    // Saved before havePlateau is cleared, because closing this step later needs the plateau in
    // front of it.
    previousHadPlateau = havePlateau;
    previousPlateau = plateau;
    havePlateau = false;
    ++j;
    i = last + 1;
  }
  // The trailing plateau closes the last step.
  if (j > 0) {
    // The loop above stops once the last step is stored, so the plateau behind it has not been
    // walked yet.
    bool trailing = false;
    double t = 0;
    int lastStepEnd = -1;
    for (int i = N - 1; i >= 0; --i)
      if (zoneMask.Cell(i, 0) == stepCode) {
        lastStepEnd = i;
        break;
      }
    for (int i = lastStepEnd + 1; i < N; ++i)
      if (zoneMask.Cell(i, 0) != 0 && IsMeasured(p, i)) {
        const double h = rel(i);
        t = !trailing ? h : bPositive ? std::min(t, h) : std::max(t, h);
        trailing = true;
      }
    if (trailing && previousHadPlateau && r.stepHeights[j - 1] != NO_VALUE) {
      const double farther = bPositive ? std::min(previousPlateau, t) : std::max(previousPlateau, t);
      r.totalHeightVPV[j - 1] = r.stepHeights[j - 1] - farther;
    }
  }
  const double zf = p->GetStepInLengthUnits(3), xf = p->GetStepInLengthUnits(1);
  // Signs are dropped only now, since the comparisons above rely on them. NO_VALUE has to be
  // skipped, or its scaled absolute value would pass for a height.
  for (auto* v : {&r.totalHeightVPV, &r.totalHeightVP, &r.stepMinHeights, &r.stepHeights, &r.stepMeanHeights})
    for (double& x : *v)
      if (x != NO_VALUE) x = std::fabs(x) * zf;
  for (double& x : r.stepWidths)
    if (x != NO_VALUE) x = std::fabs(x) * xf;
}

void ComputeManualStepResults(const CKXMatrix16* p, const TStepBar* pBars, int nBars, const TStepBar* pRefBars,
                              int nRefBars, int nRefCouples, int nRefLineCalculationMethod, double dRef,
                              TStepResults& r) {
  if (p == nullptr) return;
  const int N = p->m_nx;
  const LONG* z = p->GetSamples();
  // Without usable reference bars both extremes stay at the zero level. With method 1 they become
  // the highest and lowest measured points between the active couples.
  double rMax = StepZeroLevel(p), rMin = rMax;
  if (nRefLineCalculationMethod == 1) {
    bool any = false;
    for (int c = 0; c < nRefCouples && 2 * c + 1 < nRefBars; ++c) {
      const TStepBar &a = pRefBars[2 * c], &b = pRefBars[2 * c + 1];
      if (!a.bActive || !b.bActive) continue;
      int from = StepBarIndex(a, N), to = StepBarIndex(b, N);
      if (from > to) std::swap(from, to);
      for (int i = from; i <= to; ++i) {
        if (!IsMeasured(p, i)) continue;
        rMax = any ? std::max<double>(rMax, z[i]) : z[i];
        rMin = any ? std::min<double>(rMin, z[i]) : z[i];
        any = true;
      }
    }
  }
  // Six places for six couples of bars. totalHeightVP is not computed for manual steps and stays
  // NO_VALUE.
  for (auto* v : {&r.totalHeightVPV, &r.totalHeightVP, &r.stepMinHeights, &r.stepHeights, &r.stepMeanHeights,
                  &r.stepWidths})
    v->assign(6, NO_VALUE);
  const double zf = p->GetStepInLengthUnits(3), xf = p->GetStepInLengthUnits(1);
  for (int k = 0; k < 6 && 2 * k + 1 < nBars; ++k) {
    const TStepBar &a = pBars[2 * k], &b = pBars[2 * k + 1];
    if (!a.bActive || !b.bActive) continue;
    int from = StepBarIndex(a, N), to = StepBarIndex(b, N);
    // The distance between the bars, so indices 20 and 70 give 50 steps. It is set even when no
    // point between them is measured.
    r.stepWidths[k] = std::fabs((to - from) * xf);
    if (from > to) std::swap(from, to);
    LONG lo = 0, hi = 0;
    double sum = 0;
    size_t count = 0;
    for (int i = from; i <= to; ++i) {
      if (!IsMeasured(p, i)) continue;
      lo = count ? std::min(lo, z[i]) : z[i];
      hi = count ? std::max(hi, z[i]) : z[i];
      sum += z[i];
      ++count;
    }
    if (!count) continue;
    const double mean = RoundToLong(sum / static_cast<double>(count));
    // The side of the mean decides which extreme is the far one. With dRef = 0, lo = 90, hi = 110
    // and rMin = -5, the step is above: minimum 90, height 110, total 115. Below the reference lo
    // and hi change places and the total is taken from rMax.
    if (dRef < mean) {
      r.stepMinHeights[k] = std::fabs(lo - dRef) * zf;
      r.stepHeights[k] = std::fabs(hi - dRef) * zf;
      r.totalHeightVPV[k] = std::fabs(hi - rMin) * zf;
    } else {
      r.stepMinHeights[k] = std::fabs(hi - dRef) * zf;
      r.stepHeights[k] = std::fabs(lo - dRef) * zf;
      r.totalHeightVPV[k] = std::fabs(lo - rMax) * zf;
    }
    r.stepMeanHeights[k] = std::fabs(mean - dRef) * zf;
  }
}

// Measures the first negative step and returns its mean height in Z length units. dHeight is
// written only on success.
BOOL ComputeAutomaticStepHeight(const CKXMatrix16* pProfile, double& dHeight, const CComputationContext& context) {
  if (pProfile == nullptr || pProfile->GetMask() != nullptr) return FALSE;
  const int nMax = context.parameters.nMaxStepsForAutomaticMethod2;
  CStepWorkingProfile working(pProfile);
  std::unique_ptr<CMask> zones;
  LONG level = 0;
  int nbSteps = 0;
  double dRef = 0;
  // The first pass finds zones on the profile as it came, and tilt may blur them. The second finds
  // them again on the profile levelled by the first and levels the source anew, so the zones, dRef
  // and working profile used below come from the last pass.
  for (int pass = 0; pass < 2; ++pass) {
    BuildStepZones(working.Get(), level, zones, nbSteps, FALSE, 0.2, 1.0);
    auto reference = BuildReferenceMask(STEP_METHOD_AUTOMATIC, FALSE, zones.get(), working.Get(), nullptr, 0);
    LevelOnReference(STEP_METHOD_AUTOMATIC, reference.get(), working, TRUE, 1, dRef);
  }
  if (!zones || nbSteps < 1 || nbSteps > nMax) return FALSE;
  TStepResults results;
  ComputeAutomaticStepResults(working.Get(), *zones, nbSteps, nMax, FALSE, dRef, results);
  // Other steps in the profile do not enter the result, but their number must not exceed nMax.
  if (results.stepMeanHeights.empty() || results.stepMeanHeights[0] == NO_VALUE) return FALSE;
  dHeight = results.stepMeanHeights[0];
  return TRUE;
}

double ComputeStepHeightMm(const CKXMatrix16* pProfile, const CComputationContext& context) {
  double height = 0.0;
  // Also turns away a null profile, so it has to come before the unit is read from it.
  if (!ComputeAutomaticStepHeight(pProfile, height, context)) return NO_VALUE;
  const double factor = UnitToMillimetreFactor(pProfile->GetLengthUnit(AXIS_Z));
  // Written as a negation so that a NaN factor is rejected too.
  if (!(factor > 0.0) || !std::isfinite(height)) return NO_VALUE;
  return height * factor;
}
