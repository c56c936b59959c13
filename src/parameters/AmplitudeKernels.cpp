/*
 * Computes height parameters from 16-bit-matrix samples: roughness amplitudes and moments per
 * sampling length, readings on the material-ratio curve, and a few single-value statistics. The
 * public Ra and Rq entry points preset their outputs to NO_VALUE, pick the masked or unmasked path
 * and hand over to one shared loop each, which cuts the samples with SamplingLengthsHeld. Sums run
 * in raw sample units and are scaled by the Z step at the end. The ratio readers work on a
 * CMaterialRatio built from the source heights. Several results read the stored Z minimum and
 * maximum, so those must be current before a call.
 */
#include "AmplitudeKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "LineCorrection.h"
#include "NoValue.h"
#include "Units.h"
#include "Utilities.h"

namespace {

// The lengths of n points among nTotal (n is never 0 here).
int WholeLengths(size_t nTotal, size_t n, int nCount) {
  // A length too large stays too large after the narrowing to int: capped at nTotal + 1 it still
  // exceeds nTotal, so none is held. A negative n, huge once cast to size_t, ends the same way.
  if (n == 0 || nTotal > static_cast<size_t>(std::numeric_limits<int>::max())) return 0;
  return SamplingLengthsHeld(static_cast<int>(nTotal), static_cast<int>(std::min(n, nTotal + 1)), nCount);
}

// Heights about the mean line, the samples' zero, as the moments below: Ra and Rq of one profile
// always read one line.
void AmplitudeOverLengths(const CKXMatrix16* p, int n, int nCount, bool bMasked, double& dRa, double& dRt,
                          double& dRp, double& dRv, double& dRz, double& dRmax) {
  const size_t nx = static_cast<size_t>(p->m_nx);
  const size_t len = n == 0 ? nx : static_cast<size_t>(n);
  const int L = WholeLengths(nx, len, nCount);
  // Set before the early returns, so a profile without a whole length or without a used point
  // reports Rmax 0 while the other five keep the caller's NO_VALUE.
  dRmax = 0;
  if (L == 0) return;
  const double dz = ZStepOf(p);
  const LONG* z = p->GetSamples();
  double sumAbs = 0, sumMax = 0, sumMin = 0, sumRange = 0;
  size_t nUsed = 0;
  int nLengths = 0;
  LONG largest = 0;
  for (int k = 0; k < L; ++k) {
    // Starting values that the first used sample replaces; a length with no used sample must be
    // skipped below, or they would enter the sums.
    LONG hi = std::numeric_limits<LONG>::min(), lo = std::numeric_limits<LONG>::max();
    bool any = false;
    for (size_t i = k * len; i < (k + 1) * len; ++i) {
      if (bMasked && !IsSampleUsed(p, i)) continue;
      any = true;
      hi = std::max(hi, z[i]);
      lo = std::min(lo, z[i]);
      sumAbs += std::fabs(static_cast<double>(z[i]));
      ++nUsed;
    }
    if (!any) continue;
    ++nLengths;
    sumMax += hi;
    sumMin += lo;
    sumRange += static_cast<double>(hi) - lo;
    largest = std::max<LONG>(largest, hi - lo);
  }
  if (nLengths == 0) return;
  // Ra is pooled over the used points, so a length with many masked points weighs less; Rp, Rv and
  // Rz below give each counted length the same weight.
  dRa = dz * sumAbs / static_cast<double>(nUsed);
  dRp = dz * sumMax / nLengths;
  dRv = dz * std::fabs(sumMin / nLengths);
  dRz = dz * sumRange / nLengths;
  dRmax = dz * largest;
  // Rt comes from the stored range, so it also covers the tail after the last whole length.
  dRt = dz * (static_cast<double>(p->GetZMax()) - p->GetZMin());
}

// Moments of the heights about the mean line (the samples' zero: the kernels' input is relative to
// it), each sampling length's Rq, Rsk and Rku from its own moments, then averaged over the lengths.
void MomentsOverLengths(const CKXMatrix16* p, int n, int nCount, bool bMasked, double& dRq, double& dRsk,
                        double& dRku) {
  const size_t total = p->GetSampleCount();
  const size_t len = n == 0 ? total : static_cast<size_t>(n);
  const int L = WholeLengths(total, len, nCount);
  if (L == 0) return;
  const LONG* z = p->GetSamples();
  double sumRq = 0, sumSk = 0, sumKu = 0;
  // Flat lengths count for Rq but not for Rsk and Rku, whose division by a power of q needs q
  // above 0; hence two counters.
  int nLengths = 0, nShaped = 0;
  for (int k = 0; k < L; ++k) {
    double s2 = 0, s3 = 0, s4 = 0;
    size_t j = 0;
    for (size_t i = k * len; i < (k + 1) * len; ++i) {
      if (bMasked && !IsSampleUsed(p, i)) continue;
      const double d = z[i];
      const double d2 = d * d;
      s2 += d2;
      s3 += d2 * d;
      s4 += d2 * d2;
      ++j;
    }
    if (j == 0) continue;
    const double q = std::sqrt(s2 / j);
    sumRq += q;
    ++nLengths;
    if (q > 0) {
      // Both are ratios of sample units to the same power, so no Z step is applied. Heights 1, -1,
      // 1, -1 give q = 1, skewness 0 and kurtosis 1.
      sumSk += s3 / j / (q * q * q);
      sumKu += s4 / j / (q * q * q * q);
      ++nShaped;
    }
  }
  if (nLengths == 0) return;
  dRq = ZStepOf(p) * sumRq / nLengths;
  if (nShaped > 0) {
    dRsk = sumSk / nShaped;
    dRku = sumKu / nShaped;
  }
}

}  // namespace

int SamplingLengthsHeld(int nPoints, int n, int nCount) {
  if (nPoints <= 0 || n > nPoints) return 0;
  // With n = 250, 1000 points hold 999 / 250 = 3 lengths and 1001 points hold 4. This also keeps
  // the callers' loops inside the samples.
  const int nHeld = n <= 0 || n == nPoints ? 1 : (nPoints - 1) / n;
  return nCount > 0 ? std::min(nHeld, nCount) : nHeld;
}

double StudiableZRange(const CKXMatrix16* p) {
  return (static_cast<double>(p->GetZMax()) - p->GetZMin()) / p->GetUnitRatio(3) * p->GetStep(3);
}

void SetNoValuePair(double& a, double& b) { a = b = NO_VALUE; }

void ComputeRaRtRpRvRz(const CKXMatrix16* p, int n, int nCount, double& dRa, double& dRt, double& dRp, double& dRv,
                       double& dRz, double& dRmax) {
  dRa = dRt = dRp = dRv = dRz = dRmax = NO_VALUE;
  if (p == nullptr) return;
  if (p->GetMask()) {
    ComputeRaRtRpRvRzMasked(p, n, nCount, dRa, dRt, dRp, dRv, dRz, dRmax);
    return;
  }
  AmplitudeOverLengths(p, n, nCount, false, dRa, dRt, dRp, dRv, dRz, dRmax);
}

void ComputeRaRtRpRvRzMasked(const CKXMatrix16* p, int n, int nCount, double& dRa, double& dRt, double& dRp,
                             double& dRv, double& dRz, double& dRmax) {
  dRa = dRt = dRp = dRv = dRz = dRmax = NO_VALUE;
  if (p == nullptr) return;
  // Shortcut with the outcome the shared loop would give, as such a length is never held.
  if (n - 1 > p->m_nx) {
    dRmax = 0;
    return;
  }
  AmplitudeOverLengths(p, n, nCount, true, dRa, dRt, dRp, dRv, dRz, dRmax);
}

void ComputeRqRskRku(const CKXMatrix16* p, int n, int nCount, double& dRq, double& dRsk, double& dRku) {
  dRq = dRsk = dRku = NO_VALUE;
  if (p == nullptr) return;
  if (p->GetMask()) {
    ComputeRqRskRkuMasked(p, n, nCount, dRq, dRsk, dRku);
    return;
  }
  MomentsOverLengths(p, n, nCount, false, dRq, dRsk, dRku);
}

void ComputeRqRskRkuMasked(const CKXMatrix16* p, int n, int nCount, double& dRq, double& dRsk, double& dRku) {
  dRq = dRsk = dRku = NO_VALUE;
  if (p == nullptr) return;
  MomentsOverLengths(p, n, nCount, true, dRq, dRsk, dRku);
}

double AbbottCurveRatioAt(double x, const CKXMatrix16* pCurve) {
  if (pCurve == nullptr || std::isnan(x)) return NO_VALUE;  // a setting that is no number reads nothing
  const int N = pCurve->m_nx;
  const LONG* u = pCurve->GetSamples();
  // Example with N = 1001 and x = 0.2504: b = 250.4 and i = 250. Samples 300 and 310 then give 0.1
  // * (310 - 0.6 * 10) = 30.4 percent, the curve being stored in tenths of a percent.
  const double b = (N - 1) * std::clamp(x, 0.0, 1.0);
  const int i = SaturatedLong(b);
  const double a = u[i];
  // At x = 1 the position is the last point, which has no right neighbour to read.
  const double c = i + 1 <= N - 1 ? u[i + 1] : a;
  return 0.1 * (c - (i + 1 - b) * (c - a));
}

double AbbottHeightDifference(double a, double b, const CKXMatrix16* pSource, const CKXMatrix16* pCurve) {
  if (pSource == nullptr || pCurve == nullptr) return NO_VALUE;
  return AbbottHeightDifference(a, b, pSource, CMaterialRatio(pSource));
}

double AbbottHeightDifference(double a, double b, const CKXMatrix16* pSource, const CMaterialRatio& mr) {
  if (pSource == nullptr || mr.IsEmpty() || std::isnan(a) || std::isnan(b)) return NO_VALUE;
  // Levels fall as the ratio grows, so the result is positive when a is the smaller ratio: levels
  // 120 and -30 with a step of 0.01 give 1.5.
  return (mr.LevelAt(a / 100.0) - mr.LevelAt(b / 100.0)) * ZStepOf(pSource);
}

double MaterialRatioAtHeight(int nMode, double dHeightMm, double dRatio, const CKXMatrix16* pCurve,
                             const CKXMatrix16* pSource) {
  if (pSource == nullptr || pCurve == nullptr) return NO_VALUE;
  return MaterialRatioAtHeight(nMode, dHeightMm, dRatio, CMaterialRatio(pSource), pSource);
}

double MaterialRatioAtHeight(int nMode, double dHeightMm, double dRatio, const CMaterialRatio& mr,
                             const CKXMatrix16* pSource) {
  if (pSource == nullptr || mr.IsEmpty()) return NO_VALUE;
  // Millimetres become the Z length unit here and samples once divided by dz: 0.002 mm in
  // micrometres is h = 2, and a step of 0.01 makes it 200 samples.
  const double h = dHeightMm / UnitToMillimetreFactor(pSource->GetLengthUnit(3)), dz = ZStepOf(pSource);
  // A setting that is no number reads nothing.
  if (std::isnan(h) || !(dz > 0) || ((nMode == 3 || nMode == 4) && std::isnan(dRatio))) return NO_VALUE;
  // Levels in samples, from the measured heights only: the highest, the lowest and the mean line,
  // which is a profile's zero (as its every height value reads) and the mean plane of a surface's
  // heights.
  const double top = mr.LevelAt(0.0), bottom = mr.LevelAt(1.0);
  const double mean = pSource->m_ny > 1 ? mr.Mean() : 0.0;
  double level = top;
  switch (nMode) {
    case 0: level = mean + h / dz; break;
    case 1: level = mean - h / dz; break;
    case 2: level = top - h / dz; break;
    case 3: level = mr.LevelAt(dRatio / 100.0) + h / dz; break;
    case 4: level = mr.LevelAt(dRatio / 100.0) - h / dz; break;
    default: break;
  }
  // A NaN would fail the comparison below and pass through std::max into RatioAt.
  if (std::isnan(level)) return NO_VALUE;
  // Above the highest point there is no material, below the lowest all of it.
  if (level > top) return 0.0;
  return 100.0 * mr.RatioAt(std::max(level, bottom));
}

double VoidVolumeAtRatio(const CKXMatrix16* pCurve, double dRatio, const CKXMatrix16* pProfile) {
  if (pProfile == nullptr || pCurve == nullptr) return NO_VALUE;
  return VoidVolumeAtRatio(CMaterialRatio(pProfile), dRatio, pProfile);
}

double VoidVolumeAtRatio(const CMaterialRatio& mr, double dRatio, const CKXMatrix16* pProfile) {
  if (pProfile == nullptr || mr.IsEmpty() || std::isnan(dRatio)) return NO_VALUE;
  // Clamping comes after the NaN test because std::clamp lets a NaN through.
  dRatio = std::clamp(dRatio, 0.0, 100.0);
  // The void's mean depth over the measured length, in the X length unit, which the value's label
  // shows (volume per area).
  const double x = UnitToMillimetreFactor(pProfile->GetLengthUnit(1));
  if (!(x > 0)) return NO_VALUE;
  // A mean depth of 50 samples at 0.00001 mm each is 0.0005 mm, or 0.5 when the X unit is the
  // micrometre (x = 0.001).
  return mr.VoidBelow(mr.LevelAt(dRatio / 100.0)) * pProfile->GetStepMm(3) / x;
}

std::unique_ptr<CKXMatrix16> ProfileAboutMeanLine(const CKXMatrix16* p) {
  if (p == nullptr) return nullptr;
  auto out = std::make_unique<CKXMatrix16>(*p);
  // Without usable heights, or when levelling fails, the caller gets an unchanged copy. The range
  // is recomputed because Rt and the peak height read the stored extremes.
  if (!p->HasNoUsableHeights() && LevelMatrix16InPlace(out.get(), nullptr)) out->RecomputeZRange();
  return out;
}

double HeightOfHighestPeak(const CKXMatrix16* p) {
  if (p == nullptr || p->GetSampleCount() == 0) return NO_VALUE;
  const LONG* z = p->GetSamples();
  double sum = 0;
  for (size_t i = 0; i < p->GetSampleCount(); ++i) sum += z[i];
  // Subtracting the samples' own mean makes the result independent of where the stored zero lies.
  return ZStepOf(p) * (p->GetZMax() - sum / static_cast<double>(p->GetSampleCount()));
}

double MaskedMeanAbsoluteDeviation(const CKXMatrix16* p, const CMask* pMask) {
  if (p == nullptr || pMask == nullptr) return 1.0;
  const LONG* z = p->GetSamples();
  double sum = 0;
  size_t count = 0;
  for (int y = 0; y < p->m_ny; ++y)
    for (int x = 0; x < p->m_nx; ++x)
      if (pMask->IsMeasured(x, y)) {
        sum += z[static_cast<size_t>(y) * p->m_nx + x];
        ++count;
      }
  // No marked point gives NO_VALUE, unlike a missing argument, which gives 1.
  if (count == 0) return NO_VALUE;
  const double mean = sum / count;
  double mad = 0;
  for (int y = 0; y < p->m_ny; ++y)
    for (int x = 0; x < p->m_nx; ++x)
      if (pMask->IsMeasured(x, y)) mad += std::fabs(z[static_cast<size_t>(y) * p->m_nx + x] - mean);
  mad /= count;
  return StudiableZRange(p) * mad * p->GetStep(3);
}

double RmsAboutIntegerMean(const CKXMatrix16* p) {
  if (p == nullptr || p->m_nx <= 0) return NO_VALUE;
  const int nx = p->m_nx;
  const LONG* z = p->GetSamples();
  long long sum = 0;
  for (int i = 0; i < nx; ++i) sum += z[i];
  // Integer division drops the fraction towards zero: heights 1, 2, 2, 2 have mean 7 / 4 = 1, so
  // the result is sqrt(3 / 4) steps about 1, not about 1.75.
  const long long mean = sum / nx;
  const double dz = ZStepOf(p);
  double s2 = 0;
  for (int i = 0; i < nx; ++i) {
    const double d = static_cast<double>(z[i] - mean) * dz;
    s2 += d * d;
  }
  return std::sqrt(s2 / nx);
}

double MeanPeakAboveSegmentMean(const CKXMatrix16* p, int m) {
  if (p == nullptr || m <= 0) return NO_VALUE;
  const int nx = p->m_nx;
  const LONG* z = p->GetSamples();
  double total = 0;
  int start = 0;
  for (int s = 1; s <= m; ++s) {
    // Ends computed from s spread the remainder and close exactly at nx: 10 points in 3 segments
    // end at 3, 6 and 10. The product is taken in 64 bits so it cannot overflow.
    const int end = static_cast<int>(static_cast<long long>(s) * nx / m);
    // With more segments than points some are empty (2 points in 4 segments end at 0, 1, 1, 2);
    // skipping them avoids a division by zero.
    if (end > start) {
      long long sum = 0;
      LONG hi = z[start];
      for (int i = start; i < end; ++i) {
        sum += z[i];
        hi = std::max(hi, z[i]);
      }
      // The segment mean is truncated as well: heights 1, 2, 5 have mean 8 / 3 = 2 and add 3.
      total += hi - sum / (end - start);
    }
    start = end;
  }
  return ZStepOf(p) * total / m;
}
