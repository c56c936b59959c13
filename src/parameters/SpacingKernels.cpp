/*
 * Computes spacing, slope, length and count parameters from the integer samples of a single
 * profile row. The functions share no state: they take the profile, turn differences or level
 * crossings of samples into sums, and scale to length units at the end. Results start as NO_VALUE
 * or are returned as such when the input cannot give one, so callers must test for it before doing
 * arithmetic. Where a sampling length n is taken, n <= 0 stands for the whole profile, sums are
 * formed per length and then averaged, and the Ra, Rq and Rz needed come from the amplitude
 * kernels with the same n. Non-measured points are skipped by some functions and refused by
 * others.
 */
#include "SpacingKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "ComputationContext.h"
#include "AmplitudeKernels.h"
#include "FormFit.h"
#include "Motifs.h"
#include "NoValue.h"
#include "Placeholders.h"
#include "SpyLog.h"
#include "StepDetection.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"

namespace {

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

// A profile without a mask counts as measured throughout, so the mask pointer has to be tested
// before it is read.
bool Used(const CKXMatrix16* p, int i) { return p->GetMask() == nullptr || p->GetMask()->IsMeasured(i, 0); }

double XFactor(const CKXMatrix16* p) { return UnitToMillimetreFactor(p->GetLengthUnit(1)); }
double ZFactor(const CKXMatrix16* p) { return UnitToMillimetreFactor(p->GetLengthUnit(3)); }

// The X step in the Z length unit.
double XStepInZUnit(const CKXMatrix16* p) { return p->GetStepInLengthUnits(1) * XFactor(p) / ZFactor(p); }

}  // namespace

// Works in two passes: the first marks the indices where an element begins, the second groups
// whole elements into sampling lengths and averages them. Rz is needed first because the height
// threshold is derived from it.
void ComputeElementSpacingAndHeight(const CKXMatrix16* p, int n, int nCount, double& dWidth, double& dHeight) {
  dWidth = dHeight = NO_VALUE;
  if (p == nullptr || p->m_nx < 2) return;
  const int nx = p->m_nx;
  if (n <= 0) n = nx;
  double Ra, Rt, Rp, Rv, Rz, Rmax;
  ComputeRaRtRpRvRz(p, n, nCount, Ra, Rt, Rp, Rv, Rz, Rmax);
  if (Rz == NO_VALUE) return;
  const double dz = ZStepOf(p);
  // The threshold below divides by the Z step.
  if (dz == 0) return;
  // The height discrimination: a peak counts when it rises 10 % of Rz above the mean line, a valley
  // when it falls 10 % of Rz below it; the spacing discrimination is 1 % of the sampling length.
  const LONG H = std::max<LONG>(1, RoundToLong(Rz / dz * 0.1));
  // With n = 800 q is 8, so a start has to lie at least 9 points after the previous one.
  const LONG q = RoundToLong(n * 0.01);
  const LONG* z = p->GetSamples();

  // Element starts: a peak reaching +H after a valley that reached -H.
  std::vector<char> isStart(nx, 0);
  int first = 0;
  while (first < nx && !Used(p, first)) ++first;
  if (first >= nx) return;
  // A profile that opens inside a valley may start an element at its first peak, without needing
  // another valley.
  bool below = z[first] <= -H;
  // Index 0 acts as the previous start, so a peak within q points of the profile's beginning is
  // not accepted.
  int previousStart = 0;
  for (int i = first + 1; i < nx; ++i) {
    if (!Used(p, i)) continue;
    if (below) {
      // When the peak comes too early, below stays true, and a later sample at or above H can
      // still open the element.
      if (z[i] >= H && i - previousStart > q) {
        isStart[i] = 1;
        previousStart = i;
        below = false;
      }
    } else if (z[i] <= -H) {
      below = true;
    }
  }

  // Lengths of about n points made of whole elements. The stretch before the first element start
  // is no element: only complete elements count.
  int g = first;
  while (g < nx && !isStart[g]) ++g;
  double sumWidths = 0, sumHeights = 0;
  int L = 0, lengths = 0;
  const int nHeld = SamplingLengthsHeld(nx, n, nCount);
  while (g < nx && lengths < nHeld) {
    ++lengths;
    const int lengthStart = g;
    double widths = 0, heights = 0;
    int e = 0;
    // Reset to the opposite limits so that the first measured sample replaces both. An element
    // start is itself a measured point, so hi and lo are real values by the time an element
    // closes.
    LONG hi = std::numeric_limits<LONG>::min(), lo = std::numeric_limits<LONG>::max();
    int i = g;
    for (; i < nx; ++i) {
      // The test i > g keeps the start that opens the element from closing it at zero width.
      if (isStart[i] && i > g) {
        widths += i - g;
        // Subtracted as double, since the range of two LONG values may not fit a LONG.
        heights += static_cast<double>(hi) - lo;
        ++e;
        hi = std::numeric_limits<LONG>::min();
        lo = std::numeric_limits<LONG>::max();
        g = i;
        // A length ends at the first start more than n points from its own start, and the next
        // length begins there. With n = 100 and starts at 10, 50, 90 and 130, the break comes at
        // 130 (120 > 100) after three elements of 40 points.
        if (i - lengthStart > n) break;
      }
      if (Used(p, i)) {
        hi = std::max(hi, z[i]);
        lo = std::min(lo, z[i]);
      }
    }
    if (e > 0) {
      // Averaged inside the length first, so that a length with many short elements weighs no more
      // than one with a few long ones.
      sumWidths += widths / e;
      sumHeights += heights / e;
      ++L;
    }
    // The profile ran out inside an element. That unfinished element is dropped, and g still
    // points at its start, so another round would find nothing new.
    if (i >= nx) break;
  }
  if (L == 0) return;
  dHeight = dz * sumHeights / L;
  dWidth = p->GetStepInLengthUnits(1) * sumWidths / L;
}

// Each sampling length gives the rms of its neighbour differences, and the mean of these over the
// lengths becomes the slope. The wavelength is filled in last and stays NO_VALUE if the slope is
// zero or Rq is not available.
void ComputeDqAndLambdaq(int n, int nCount, const CKXMatrix16* p, double& dDq, double& dLambdaq) {
  dDq = dLambdaq = NO_VALUE;
  if (p == nullptr) return;
  const int nx = p->m_nx;
  if (n <= 0) n = nx;
  const double xs = XStepInZUnit(p);
  const LONG* z = p->GetSamples();
  double sum = 0;
  int L = 0;
  const int nHeld = SamplingLengthsHeld(nx, n, nCount);
  for (int k = 0; k * n + n - 4 <= nx - 3 && L < nHeld; ++k) {
    double S = 0;
    int used = 0;
    // Points at both ends of the length are left out: for n = 100 and k = 0, i runs from 3 to 95.
    // The last read, z[k * n + n - 4], is the index the outer loop has checked against nx. Below n
    // = 8 the range is empty.
    for (int i = k * n + 3; i <= k * n + n - 5; ++i) {
      // One non-measured point removes the two differences that touch it.
      if (!Used(p, i) || !Used(p, i + 1)) continue;
      const double d = static_cast<double>(z[i + 1]) - z[i];
      S += d * d;
      ++used;
    }
    ++L;
    if (used) sum += std::sqrt(S / used);  // the mean of the differences actually summed
  }
  if (L == 0 || xs == 0) return;
  // The rms slope as an angle, as the arithmetic slope and the areal slopes give theirs.
  const double slope = (1 / xs) / L * ZStepOf(p) * sum;
  dDq = std::atan(slope) * DEGREES_PER_RADIAN;
  // A flat profile keeps its angle of 0 but gets no wavelength, which would need a division by the
  // slope.
  if (IsNearlyEqual(dDq, 0)) return;
  double Rq, Rsk, Rku;
  ComputeRqRskRku(p, n, nCount, Rq, Rsk, Rku);
  // With Rq = 0.5 µm and a slope of 0.1, the expression below gives 31.4 µm, and the unit factors
  // turn that into 0.0314 for an X axis in mm.
  if (Rq == NO_VALUE) return;
  // 2 pi Rq over the rms slope itself.
  dLambdaq = Rq / (slope * DEGREES_PER_RADIAN) * 360 * ZFactor(p) / XFactor(p);
}

// The arithmetic counterpart of ComputeDqAndLambdaq: absolute differences replace squares, and a
// profile with a mask is refused outright, so the loop needs no test for measured points.
void ComputeDeltaaAndLambdaa(const CKXMatrix16* p, int n, int nCount, double& dDa, double& dLambdaa) {
  dDa = dLambdaa = NO_VALUE;
  if (p == nullptr) return;
  if (p->GetMask()) {
    SpyLogPrintf(u"Unable to calculate DeltaA or LambdaA parameters with non-measured points!");
    return;
  }
  const int nx = p->m_nx;
  if (n <= 0) n = nx;
  const double xs = XStepInZUnit(p);
  const LONG* z = p->GetSamples();
  double sum = 0;
  int L = 0;
  const int nHeld = SamplingLengthsHeld(nx, n, nCount);
  for (int k = 0; k * n + n - 4 <= nx - 3 && L < nHeld; ++k) {
    double A = 0;
    int used = 0;
    // Each point is compared with the one before it, so for n = 100 and k = 0 the loop takes 95
    // differences over the points 0 to 95.
    for (int i = k * n + 1; i <= k * n + n - 5; ++i) {
      A += std::fabs(static_cast<double>(z[i]) - z[i - 1]);
      ++used;
    }
    ++L;
    if (used) sum += A / used;
  }
  if (L == 0 || xs == 0) return;
  dDa = std::atan((1 / xs) / L * ZStepOf(p) * sum) * DEGREES_PER_RADIAN;
  if (IsNearlyEqual(dDa, 0)) return;
  double Ra, Rt, Rp, Rv, Rz, Rmax;
  ComputeRaRtRpRvRz(p, n, nCount, Ra, Rt, Rp, Rv, Rz, Rmax);
  if (Ra == NO_VALUE) return;
  // Dividing by dDa in degrees and multiplying by 360 is 2 pi Ra over the angle in radians. The
  // angle is close to the slope itself while the slope is small.
  dLambdaa = ZFactor(p) * (Ra / dDa) * 360 / XFactor(p);
}

double DevelopedLengthRatio(const CKXMatrix16* p) {
  if (p == nullptr || p->m_nx < 2) return NO_VALUE;
  // Converts one sample count into the X step unit, because dz and dx must share a unit before
  // they are combined under the root.
  const double s = p->GetStep(3) * UnitToMillimetreFactor(p->GetStepUnit(3)) / UnitToMillimetreFactor(p->GetStepUnit(1));
  const double dx = p->GetStep(1);
  const LONG* z = p->GetSamples();
  double developed = 0;
  int intervals = 0;
  for (int i = 0; i + 1 < p->m_nx; ++i) {
    if (!Used(p, i) || !Used(p, i + 1)) continue;
    const double dz = (static_cast<double>(z[i + 1]) - z[i]) * s;
    developed += std::sqrt(dz * dz + dx * dx);
    ++intervals;
  }
  // Over the projected length of the intervals summed, so that gaps do not count as flat.
  const double projected = intervals * dx;
  if (projected <= 0) return NO_VALUE;
  // Flat gives 0. Intervals that all rise or fall by exactly dx give 1.414 times the projected
  // length, so 41.4.
  return developed / projected * 100 - 100;
}

// Uses just the first and last samples, both heights and length in mm. A profile with a single
// point or no length answers 0, while a null profile answers NO_VALUE.
double MeanProfileSlope(const CKXMatrix16* p) {
  if (p == nullptr) return NO_VALUE;
  if (p->m_nx < 2) return 0;
  const double length = p->GetXLengthMm();
  if (length == 0) return 0;
  return (static_cast<double>(p->GetSamples()[p->m_nx - 1]) - p->GetSamples()[0]) * p->GetStepMm(3) / length;
}

double RmsSlopeDeviation(const CKXMatrix16* p) {
  if (p == nullptr || p->m_nx < 2) return NO_VALUE;
  const double m = MeanProfileSlope(p);
  const double zmm = p->GetStepMm(3), xmm = p->GetStepMm(1), length = p->GetXLengthMm();
  // MeanProfileSlope answers 0 rather than NO_VALUE for a zero length, so the length has to be
  // tested here as well.
  if (xmm == 0 || length == 0) return NO_VALUE;
  const LONG* z = p->GetSamples();
  double S = 0;
  for (int i = 0; i + 1 < p->m_nx; ++i) {
    // The overall slope is subtracted from the slope of each interval, so the sum holds departures
    // from the tilt and not the tilt itself.
    const double d = (static_cast<double>(z[i + 1]) - z[i]) * zmm / xmm - m;
    S += d * d;
  }
  return std::sqrt(S / length) / ZFactor(p);
}

double CountHighSpots(int nMode, BOOL bHysteresis, double h, const CKXMatrix16* p) {
  if (p == nullptr) return NO_VALUE;
  if (p->GetMask()) {
    SpyLogPrintf(u"Unable to calculate HSC parameter with non-measured points!");
    return NO_VALUE;
  }
  const double s = p->GetStepMm(3);
  if (s == 0) return NO_VALUE;
  // Integer division: a range of 1000 gives a band of 5 samples on either side of the level, and a
  // range under 200 gives none.
  const LONG c = bHysteresis ? (p->GetZMax() - p->GetZMin()) / 200 : 0;
  LONG level;
  // All modes reduce to one level in sample counts, so the scan below does not depend on the mode.
  switch (nMode) {
    case 0: level = RoundToLong(h / s); break;
    case 1: level = -RoundToLong(h / s); break;
    case 2: level = p->GetZMax() - RoundToLong(h / s); break;
    default: return NO_VALUE;
  }
  // A spot counts when the profile has been below the band, rises above it and comes back below.
  // Samples inside the band leave the state alone: with level 10 and c = 2, the values 5, 15, 11,
  // 9, 13, 5 give one spot.
  enum { UNDECIDED, BELOW, ABOVE } state = UNDECIDED;
  int count = 0;
  const LONG* z = p->GetSamples();
  for (int i = 0; i < p->m_nx; ++i) {
    if (z[i] > level + c) {
      // A profile that begins above the level stays undecided, so a spot cut off by the start is
      // not counted. One still open at the end is not counted either.
      if (state == BELOW) state = ABOVE;
    } else if (z[i] < level - c) {
      if (state == ABOVE) ++count;
      state = BELOW;
    }
  }
  return count;
}

double CountPeaksPerLength(const CKXMatrix16* p, int nMode, double w, double h, const CComputationContext& context) {
  if (p == nullptr) return NO_VALUE;
  if (!IsMetricLengthUnit(p->GetStepUnit(1)) && !IsImperialLengthUnit(p->GetStepUnit(1))) {
    SpyLogPrintf(u"Unable to calculate PC parameter on profile with such units!");
    return NO_VALUE;
  }
  // The width arrives in mm and is brought to the Z length unit. The level h is used as it comes,
  // so it must already be in that unit.
  const double wz = w / ZFactor(p);
  const double zs = p->GetStep(3);
  if (zs == 0) return NO_VALUE;
  auto toSamples = [&](double v) { return RoundToLong(v * p->GetUnitRatio(3) / zs); };
  LONG upper, lower;
  if (nMode == 0) {
    upper = toSamples(wz / 2);
    // Negating the lowest LONG would overflow, so the highest value stands in for it.
    lower = upper == std::numeric_limits<LONG>::min() ? std::numeric_limits<LONG>::max() : -upper;
  } else if (nMode == 1) {
    // A level of 2 and a width of 1 give a band from 1.5 to 2.5.
    upper = toSamples(h + wz / 2);
    lower = toSamples(h - wz / 2);
  } else {
    return NO_VALUE;
  }
  const LONG* z = p->GetSamples();
  bool above = false;
  int count = 0;
  for (int i = 0; i < p->m_nx; ++i) {
    if (!Used(p, i)) continue;
    if (z[i] > upper) {
      above = true;
    } else if (z[i] < lower && above) {
      // A peak counts when the profile falls under the band after having been over it, so wiggles
      // inside the band add nothing. Unlike CountHighSpots, a profile that starts above the band
      // can count that first peak.
      ++count;
      above = false;
    }
  }
  const double length = p->GetXLengthMm();
  if (length <= 0) return NO_VALUE;
  double v = count / length;
  // 2 peaks per mm become 50.8 per inch.
  if (!context.units.bMetricSystem) v *= 25.4;
  return v;
}

void ComputeRzJisR3z(const CKXMatrix16* p, int n, int nCount, double& dRzJis, double& dR3z) {
  dRzJis = dR3z = NO_VALUE;
  if (p == nullptr) return;
  if (p->GetMask()) {
    SpyLogPrintf(u"Unable to calculate RzJIS or R3z parameters with non-measured points!");
    return;
  }
  const int nx = p->m_nx;
  if (n <= 0) n = nx;
  constexpr LONG kNoPeak = std::numeric_limits<LONG>::min();
  constexpr LONG kNoValley = std::numeric_limits<LONG>::max();
  const LONG* z = p->GetSamples();
  CSortedList<LONG> peaks, valleys;
  double sumJis = 0, sum3z = 0;
  int L = 0, lengths = 0;
  const int nHeld = SamplingLengthsHeld(nx, n, nCount);
  for (int k = 0; k * n + n - 1 <= nx && lengths < nHeld; ++k) {
    ++lengths;
    // Unfilled places hold a sentinel that sorts behind real values, which is how the loops below
    // tell how many peaks and valleys were found.
    peaks.Reset(6, kNoPeak);
    valleys.Reset(6, kNoValley);
    for (int i = k * n + 1; i <= k * n + n - 3 && i + 1 < nx; ++i) {
      // Strict on the rising side and loose on the other, so a flat top counts once, at its first
      // sample: 1, 3, 3, 2 has a single peak. Valleys are treated the same way.
      if (z[i - 1] < z[i] && z[i] >= z[i + 1]) peaks.InsertKeepLargest(z[i]);
      if (z[i] < z[i - 1] && z[i + 1] >= z[i]) valleys.InsertKeepSmallest(z[i]);
    }
    // Mean of the (up to five) peaks found plus mean of the valleys found; a length without a
    // peak or a valley gives no value.
    double top = 0, bottom = 0;
    int nTop = 0, nBottom = 0;
    for (int j = 1; j <= 5; ++j) {
      const LONG pk = peaks.GetLargest(j), vl = valleys.GetSmallest(j);
      if (pk != kNoPeak) top += pk, ++nTop;
      if (vl != kNoValley) bottom += vl, ++nBottom;
    }
    // L is not raised, so such a length does not pull the averages down, though it still uses up
    // one of the nHeld lengths.
    if (nTop == 0 || nBottom == 0) continue;
    sumJis += top / nTop - bottom / nBottom;
    LONG p3 = kNoPeak, v3 = kNoValley;
    // Falls back to the second or first peak when there are fewer than three. Peaks 10 and 8 with
    // a single valley at -6 give p3 = 8 and v3 = -6, hence 14, while the RzJIS term is 9 + 6 = 15.
    for (int j = 3; j >= 1 && p3 == kNoPeak; --j) p3 = peaks.GetLargest(j);
    for (int j = 3; j >= 1 && v3 == kNoValley; --j) v3 = valleys.GetSmallest(j);
    sum3z += static_cast<double>(p3) - v3;
    ++L;
  }
  if (L == 0) return;
  dRzJis = ZStepOf(p) * sumJis / L;
  dR3z = ZStepOf(p) * sum3z / L;
}

double ComputeSParameter(const CKXMatrix16* p) {
  if (p == nullptr) return NO_VALUE;
  if (p->GetMask()) {
    SpyLogPrintf(u"Unable to calculate S parameter with non-measured points!");
    return NO_VALUE;
  }
  CMotifs motifs;
  // The threshold handed to the motif search is a tenth of the profile's height range.
  motifs.MarkExtrema(p, (p->GetZMax() - p->GetZMin()) / 10);
  const int P = motifs.m_nPeakCount;
  // Fewer than two peaks have no spacing between them, and the result is 0 here, not NO_VALUE.
  // Five peaks from index 10 to 90 give 80 / 4 = 20 steps.
  if (P < 2) return 0;
  // P peaks span P - 1 spacings.
  return p->GetStepInLengthUnits(1) * (motifs.m_nLastPeak - motifs.m_nFirstPeak) / (P - 1);
}

double AutomaticStepHeightMm(const CKXMatrix16* p, const CComputationContext& context) {
  double h = 0;
  if (p == nullptr || !ComputeAutomaticStepHeight(p, h, context)) return NO_VALUE;
  return h * ZFactor(p);
}

double ComputeMaxRa(const CKXMatrix16* p, int n, int nCount, const CComputationContext& context) {
  if (p == nullptr) return NO_VALUE;
  const int nx = p->m_nx;
  // For nx = 1000 the 19 windows start every 50 points and are about 100 wide, so neighbours
  // overlap by half. For nx = 50 the 5 windows start about 11 points apart with a width of 5,
  // leaving gaps.
  const int K = nx < 100 ? 5 : 19;
  const int width = nx / 10;
  double best = NO_VALUE;
  for (int i = 0; i < K; ++i) {
    // Windows spread evenly from the start to the last tenth of the profile.
    const int first = SaturatedLong(i * 0.9 / (K - 1) * nx);
    const int last = std::min(nx - 1, first + width);
    // The crop takes the numbers of points to remove at the left and at the right, not a first and
    // last index.
    auto window = CropMatrix16(p, first, nx - 1 - last, 0, 0);
    if (!window) continue;
    // Each window is levelled on its own, so that local tilt does not raise its Ra. If levelling
    // gives nothing, the raw window is used.
    std::unique_ptr<CKXMatrix16> levelled(LevelMatrix16(window.get(), nullptr, FALSE, FALSE, FALSE, context));
    const CKXMatrix16* w = levelled ? levelled.get() : window.get();
    int len = n;
    // A sampling length that does not fit the window is replaced by the whole window.
    if (context.parameters.nSamplingLengthMode == SAMPLING_LENGTHS_WHOLE || w->m_nx < n || n <= 0) len = w->m_nx;
    double Ra, Rt, Rp, Rv, Rz, Rmax;
    ComputeRaRtRpRvRz(w, len, nCount, Ra, Rt, Rp, Rv, Rz, Rmax);
    if (Ra != NO_VALUE && (best == NO_VALUE || Ra > best)) best = Ra;
  }
  return best;
}
