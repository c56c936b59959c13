// Re-centring and compaction of the Z range of integer samples.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ComputationContext.h"
#include "KXMatrix16.h"
#include "Utilities.h"
#include "KernelClones.h"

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
  return SaturatedLong(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

}  // namespace

void CKXMatrix16::RecentreZ(LONG marker, const CComputationContext& context) {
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
  ApplyUnitPreferences(context);
}

// ---- statistics of runs of samples ------------------------------------------------------------------

namespace {

// Lowest, highest and exact sum of n >= 1 samples. Written so that the compiler vectorises it: the
// sum is kept as the sums of the upper and lower 16 bits in 32-bit integers, which cannot overflow
// over runs of 2^15 samples (std::min and std::max would keep it from vectorising too).
Q_CLONED_KERNEL_V4 void RunStats(const LONG* __restrict p, size_t n, LONG& lo, LONG& hi, int64_t& nSum) {
  constexpr size_t kRun = size_t(1) << 15;
  LONG a = p[0], b = p[0];
  int64_t s = 0;
  for (size_t k0 = 0; k0 < n; k0 += kRun) {
    const LONG* q = p + k0;
    const size_t m = std::min(kRun, n - k0);
    uint32_t nLow = 0;
    int32_t nHigh = 0;
    for (size_t k = 0; k < m; ++k) {
      const LONG v = q[k];
      a = v < a ? v : a;
      b = v > b ? v : b;
      nLow += static_cast<uint32_t>(v) & 0xFFFFu;
      nHigh += v >> 16;
    }
    s += static_cast<int64_t>(nHigh) * 65536 + nLow;
  }
  lo = a;
  hi = b;
  nSum = s;
}

// The same over the samples whose cell is measured, without branching on the cells; nCount is how
// many there were (lo and hi are left alone when none).
Q_CLONED_KERNEL_V4 void MeasuredRunStats(const LONG* __restrict p, const BYTE* __restrict cells, size_t n, LONG& lo,
                                     LONG& hi, int64_t& nSum, size_t& nCount) {
  constexpr size_t kRun = size_t(1) << 15;
  LONG a = std::numeric_limits<LONG>::max(), b = std::numeric_limits<LONG>::min();
  int64_t s = 0;
  size_t c = 0;
  for (size_t k0 = 0; k0 < n; k0 += kRun) {
    const LONG* q = p + k0;
    const BYTE* m = cells + k0;
    const size_t r = std::min(kRun, n - k0);
    uint32_t nLow = 0;
    int32_t nHigh = 0;
    uint32_t nIn = 0;
    for (size_t k = 0; k < r; ++k) {
      // A sample not measured counts as one that changes nothing: selects, not branches.
      const LONG in = -static_cast<LONG>(m[k] == MASK_MEASURED);
      const LONG v = q[k] & in;
      const LONG vLo = v | (std::numeric_limits<LONG>::max() & ~in);
      const LONG vHi = v | (std::numeric_limits<LONG>::min() & ~in);
      a = vLo < a ? vLo : a;
      b = vHi > b ? vHi : b;
      nLow += static_cast<uint32_t>(v) & 0xFFFFu;
      nHigh += v >> 16;
      nIn -= static_cast<uint32_t>(in);
    }
    s += static_cast<int64_t>(nHigh) * 65536 + nLow;
    c += nIn;
  }
  if (c > 0) {
    lo = a;
    hi = b;
  }
  nSum = s;
  nCount = c;
}

Q_CLONED_KERNEL_V4 void SubtractFromAll(LONG* __restrict p, size_t n, LONG h) {
  // What the conversion of the 64-bit difference to 32 bits gives, in 32-bit arithmetic.
  for (size_t k = 0; k < n; ++k) p[k] = static_cast<LONG>(static_cast<uint32_t>(p[k]) - static_cast<uint32_t>(h));
}

// The same for the samples of a row whose cell is measured.
Q_CLONED_KERNEL_V4 void SubtractFromMeasured(LONG* __restrict p, const BYTE* __restrict cells, size_t n, LONG h) {
  for (size_t k = 0; k < n; ++k)
    p[k] = cells[k] == MASK_MEASURED ? static_cast<LONG>(static_cast<uint32_t>(p[k]) - static_cast<uint32_t>(h)) : p[k];
}

}  // namespace

void TSampleStats::Add(const LONG* p, size_t n) {
  if (n == 0) return;
  LONG a, b;
  int64_t s;
  RunStats(p, n, a, b, s);
  lo = nCount == 0 ? a : std::min(lo, a);
  hi = nCount == 0 ? b : std::max(hi, b);
  nSum += s;
  nCount += n;
}

void TSampleStats::Add(const TSampleStats& other) {
  if (other.nCount == 0) return;
  lo = nCount == 0 ? other.lo : std::min(lo, other.lo);
  hi = nCount == 0 ? other.hi : std::max(hi, other.hi);
  nSum += other.nSum;
  nCount += other.nCount;
}

void TSampleStats::AddMeasured(const LONG* p, const BYTE* pCells, size_t n) {
  TSampleStats run;
  MeasuredRunStats(p, pCells, n, run.lo, run.hi, run.nSum, run.nCount);
  Add(run);
}

// ---- compaction --------------------------------------------------------------------------------------

void CKXMatrix16::CompactZRange(const CComputationContext& context) {
  if (m_bNoUsableHeights) return;
  TSampleStats stats;
  const CMask* pMask = GetMask();
  if (!pMask) {
    stats.Add(m_pSamples.get(), GetSampleCount());
  } else {
    for (int j = 0; j < m_ny; ++j)
      stats.AddMeasured(m_pSamples.get() + static_cast<size_t>(j) * m_nx, pMask->GetCells() + pMask->CellIndex(0, j),
                        static_cast<size_t>(m_nx));
  }
  CompactZRangeOfStats(stats, context);
}

void CKXMatrix16::CompactZRangeOfStats(const TSampleStats& stats, const CComputationContext& context) {
  if (m_bNoUsableHeights) return;
  LONG* p = m_pSamples.get();

  LONG lo = stats.nCount ? stats.lo : 0;
  LONG hi = stats.nCount ? stats.hi : 0;
  // The sum as adding the samples one by one in doubles gives it: the exact sum whenever every
  // partial sum is below 2^53, else found that way.
  auto sumAndCount = [&](LONG a, LONG b, int64_t nExact, size_t n, double& dSum, INT_PTR& nCount) {
    const double dMaxAbs = std::max(std::fabs(static_cast<double>(a)), std::fabs(static_cast<double>(b)));
    if (static_cast<double>(n) * dMaxAbs <= 9007199254740992.0) {
      dSum = static_cast<double>(nExact);
      nCount = static_cast<INT_PTR>(n);
    } else {
      GetSumAndCount(dSum, nCount);
    }
  };
  double dSum;
  INT_PTR nCount;
  sumAndCount(lo, hi, stats.nSum, stats.nCount, dSum, nCount);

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

  // Each sample's new value; it never decreases as the sample grows, so the new range is that of the
  // old lowest and highest (halving by truncation keeps them the lowest and highest too).
  auto shifted = [h](LONG v) { return static_cast<LONG>(static_cast<std::int64_t>(v) - h); };
  auto scaled = [h, m](LONG v) { return ToLong((static_cast<double>(v) - h) / m); };
  if (h != 0 || m != 1.0) {
    if (m == 1.0) {
      if (GetMask() == nullptr) SubtractFromAll(p, GetSampleCount(), h);
      else
        for (int j = 0; j < m_ny; ++j)
          SubtractFromMeasured(p + static_cast<size_t>(j) * m_nx, GetMask()->GetCells() + GetMask()->CellIndex(0, j),
                               static_cast<size_t>(m_nx), h);
      lo = shifted(lo);
      hi = shifted(hi);
    } else {
      ForEachMeasuredIndex(*this, [&](size_t i) { p[i] = scaled(p[i]); });
      lo = scaled(lo);
      hi = scaled(hi);
    }
    // The offset takes what the samples lost, so that every height s * step / ratio + offset stays.
    if (m_dZRatio != 0.0) m_dZOffset += h * dStepBefore / m_dZRatio;
  }

  // As RecomputeZRange leaves it.
  if (lo == hi) lo = hi = 0;
  SetZRange(lo, hi);
  ApplyUnitPreferences(context);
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
