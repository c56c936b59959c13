// Re-centring and compaction of the Z range of integer samples.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "KXMatrix16.h"
#include "Utilities.h"

namespace {

constexpr double kHalfRange = 268435456.0;     // 2^28
constexpr double kHalfRangeM1 = 268435455.0;   // 2^28 - 1

// Calls f(index) for every measured sample (every sample without a mask).
template <class F>
void ForEachMeasuredIndex(const CKXMatrix<LONG>& m, F f) {
  const CMask* pMask = m.GetMask();
  if (!pMask) {
    const size_t n = m.GetSampleCount();
    for (size_t k = 0; k < n; ++k) f(k);
    return;
  }
  for (int j = 0; j < m.m_ny; ++j) {
    const BYTE* c = pMask->GetCells() + pMask->CellIndex(0, j);
    const size_t row = static_cast<size_t>(j) * m.m_nx;
    for (int i = 0; i < m.m_nx; ++i)
      if (c[i] == MASK_MEASURED) f(row + i);
  }
}

// The scale that brings lo - centre and hi - centre within -2^28 .. 2^28-1; 1 when they are. The
// larger of the two sides' needs, so that a centre on the "wrong" side of zero cannot give a scale
// below 1 (which would blow the samples up).
double ScaleToFit(double lo, double hi, double centre) {
  const double below = lo - centre;
  const double above = hi - centre;
  if (below >= -kHalfRange && above <= kHalfRangeM1) return 1.0;
  return std::max(above / kHalfRangeM1, -below / kHalfRange);
}

inline LONG ToLong(double v) {
  return static_cast<LONG>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

}  // namespace

void CKXMatrix16::RecentreZ(LONG marker) {
  LONG* p = m_pSamples.get();
  const size_t n = GetSampleCount();
  LONG lo = 0, hi = 0;
  double dSum = 0.0;
  size_t nCount = 0;
  for (size_t k = 0; k < n; ++k) {
    const LONG v = p[k];
    if (v == marker) continue;
    if (nCount == 0) {
      lo = hi = v;
    } else {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    dSum += v;
    ++nCount;
  }
  if (nCount > 0) {
    // The mean of the samples that are not markers.
    const LONG d = RoundToLong(dSum / static_cast<double>(nCount));
    const double e = ScaleToFit(lo, hi, d);
    if (e != 1.0) {
      m_dZStep *= e;
      for (size_t k = 0; k < n; ++k)
        if (p[k] != marker) p[k] = ToLong((static_cast<double>(p[k]) - d) / e);
    } else {
      for (size_t k = 0; k < n; ++k)
        if (p[k] != marker) p[k] = static_cast<LONG>(static_cast<std::int64_t>(p[k]) - d);
    }
  }
  RecomputeZRangeExcluding(marker);
  ApplyUnitPreferences();
}

void CKXMatrix16::CompactZRange() {
  if (m_bNoUsableHeights) return;
  LONG* p = m_pSamples.get();

  LONG lo, hi;
  GetMinMax(lo, hi);
  double dSum;
  INT_PTR nCount;
  GetSumAndCount(dSum, nCount);

  int k = 0;
  while (hi > COMPACT_Z_MAX || lo < COMPACT_Z_MIN) {
    hi /= 2;
    lo /= 2;
    ++k;
  }
  if (k > 0) {
    const LONG nDivisor = static_cast<LONG>(1) << k;
    ForEachMeasuredIndex(*this, [&](size_t i) { p[i] /= nDivisor; });
    m_dZStep *= nDivisor;
    GetSumAndCount(dSum, nCount);
  }

  const LONG h = nCount > 0 ? RoundToLong(dSum / static_cast<double>(nCount)) : 0;
  const double dStepBefore = m_dZStep;
  double m = ScaleToFit(lo, hi, h);
  // A scale that is nearly 1 would change the heights by scaling the step alone: keep 1.
  if (IsNearlyEqual(m, 1.0)) m = 1.0;
  if (m != 1.0) m_dZStep *= m;

  if (h != 0 || m != 1.0) {
    if (m == 1.0) {
      ForEachMeasuredIndex(*this, [&](size_t i) { p[i] = static_cast<LONG>(static_cast<std::int64_t>(p[i]) - h); });
    } else {
      ForEachMeasuredIndex(*this, [&](size_t i) { p[i] = ToLong((static_cast<double>(p[i]) - h) / m); });
    }
    // The offset takes what the samples lost, so that every height s * step / ratio + offset stays.
    if (m_dZRatio != 0.0) m_dZOffset += h * dStepBefore / m_dZRatio;
  }

  RecomputeZRange();
  ApplyUnitPreferences();
}

void CKXMatrix16::CopyRecentredFrom(const CKXMatrix<LONG>* pSource) {
  assert(pSource && pSource->m_nx == m_nx && pSource->m_ny == m_ny);
  if (!pSource || pSource->m_nx != m_nx || pSource->m_ny != m_ny) return;
  const LONG* s = pSource->GetSamples();
  LONG* p = m_pSamples.get();

  LONG lo = 0, hi = 0;
  double dSum = 0.0;
  size_t nCount = 0;
  ForEachMeasuredIndex(*pSource, [&](size_t i) {
    const LONG v = s[i];
    if (nCount == 0) {
      lo = hi = v;
    } else {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    dSum += v;
    ++nCount;
  });
  const LONG c = nCount > 0 ? RoundToLong(dSum / static_cast<double>(nCount)) : 0;
  const std::int64_t d = std::max<std::int64_t>(static_cast<std::int64_t>(hi) - c, static_cast<std::int64_t>(c) - lo);
  const std::int64_t q = d / 1073741823;  // 2^30 - 1
  int e = -1;
  for (std::int64_t v = q; v > 0; v >>= 1) ++e;  // integer part of log2(q); negative for 0

  if (e <= 0) {
    ForEachMeasuredIndex(*pSource,
                         [&](size_t i) { p[i] = static_cast<LONG>(static_cast<std::int64_t>(s[i]) - c); });
  } else {
    const std::int64_t nDivisor = std::int64_t{1} << e;
    ForEachMeasuredIndex(
        *pSource, [&](size_t i) { p[i] = static_cast<LONG>((static_cast<std::int64_t>(s[i]) - c) / nDivisor); });
    m_dZStep *= static_cast<double>(nDivisor);
  }

  if (pSource != this) SetMask(pSource->GetMask() ? new CMask(*pSource->GetMask()) : nullptr);
  RecomputeZRange();
}
