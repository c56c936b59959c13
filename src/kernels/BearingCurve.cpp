/*
 * Relates heights to the share of a surface's points lying at or above them, in two ways.
 * ComputeAbbottCurve sorts the measured points into N equal depth classes below the top and writes
 * their shares and running total as profiles, which AbbottCurvePositionOfRatio can read backwards.
 * CMaterialRatio uses no classes: its constructor keeps the distinct heights in falling order with
 * cumulative counts and sums, and its queries are binary searches in these arrays. Masked points
 * are left out in both, and queries without data return MEASURE_NO_VALUE.
 */
#include "BearingCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Mask.h"
#include "ParallelFor.h"
#include "SmallMeasurements.h"
#include "Saturated.h"

namespace {

// Halves go away from zero, 2.5 to 3 and -2.5 to -3; the extra 1e-9 catches a quotient that
// rounding error left just under a half.
LONG RoundHalfAway(double x) {
  return SaturatedLong(x >= 0 ? x + 0.500000001 : x - 0.500000001);
}

void SetCurveAxes(CKXMatrix16& c, const CKXMatrix16& source, double dZStep, int N) {
  c.SetLengthUnit(AXIS_Z, u"%");
  c.SetStepUnit(AXIS_Z, u"%");
  c.SetUnitRatio(AXIS_Z, 1.0);
  c.SetStep(AXIS_Z, dZStep);
  c.SetLengthUnit(AXIS_X, source.m_strZLengthUnit);
  c.SetStepUnit(AXIS_X, source.m_strZStepUnit);
  c.SetUnitRatio(AXIS_X, source.m_dZRatio);
  const double range = static_cast<double>(source.GetZMax()) - source.GetZMin();
  // N samples span N - 1 steps: a range of 1000 over 101 samples gives 10 height steps each. A
  // flat source has range 0 and takes the second term, so that the step does not vanish.
  c.SetStep(AXIS_X, std::max(source.m_dZStep * range / (N - 1), source.m_dZStep / (N - 1)));
}

}  // namespace

BOOL ComputeAbbottCurve(CKXMatrix16* pDensity, const CKXMatrix16* pSource, CKXMatrix16* pCurve) {
  if (pDensity == nullptr || pSource == nullptr || pCurve == nullptr) return FALSE;
  const int N = pDensity->m_nx;
  // Checked before anything is written: the spacing divides by N - 1, and both profiles are filled
  // with the same index.
  if (N < 2 || pCurve->m_nx != N) return FALSE;
  std::fill_n(pDensity->GetSamples(), pDensity->GetSampleCount(), 0);
  std::fill_n(pCurve->GetSamples(), pCurve->GetSampleCount(), 0);
  const LONG zmax = pSource->GetZMax();
  // The height covered by one class, in sample units; a flat source counts as range 1 to avoid
  // dividing by zero.
  const double w = std::max(1.0, static_cast<double>(zmax) - pSource->GetZMin()) / (N - 1);
  // Counts per block of rows, added in block order: integers, so the same whatever the threads.
  const int nx = pSource->m_nx, ny = pSource->m_ny;
  // About 2^18 points per block, so 256 rows when nx is 1024; the inner maximum guards against
  // zero columns, the outer one gives very wide rows a block each.
  const int nBlock = std::max(1, (1 << 18) / std::max(1, nx));
  const int nBlocks = qpar::BlockCount(ny, nBlock);
  // Each block writes its own slot alone, so the threads need no lock.
  std::vector<std::vector<long long>> partial(static_cast<size_t>(nBlocks));
  std::vector<long long> measured(static_cast<size_t>(nBlocks), 0);
  const CMask* pMask = pSource->GetMask();
  const double dTop = static_cast<double>(zmax);
  // A point belongs to the first class whose depth reaches it, so that curve sample i is the ratio
  // of the points at or above the level i * w below the top, not half a class deeper.
  auto classOf = [&](LONG v) {
    // With w = 10, depth 0 falls in class 0, depth 10 in class 1 and depth 10.5 in class 2. The
    // 1e-9 keeps a depth lying on a class limit from slipping into the next class by rounding
    // error.
    return static_cast<int>(std::clamp<double>(std::ceil((dTop - v) / w - 1e-9), 0, N - 1));
  };
  // Where the heights take fewer values than there are points, the class of each value is found
  // once (the same expression, so the same classes) and looked up.
  const LONG zmin = pSource->GetZMin();
  // Taken in 64 bits, since the difference of two LONG heights can exceed a LONG.
  const long long nValues = static_cast<long long>(zmax) - zmin + 1;
  // Classes in 16 bits where they fit: half the table stays in the nearer caches.
  std::vector<uint16_t> table;
  // The table must have class numbers that fit 16 bits, at most 2^22 entries, and four points or
  // more per entry to repay filling it: a million points allow 250000 values.
  if (N <= 65536 && nValues > 0 && nValues <= (1 << 22) && nValues * 4 <= static_cast<long long>(nx) * ny) {
    table.resize(static_cast<size_t>(nValues));
    for (long long k = 0; k < nValues; ++k)
      table[static_cast<size_t>(k)] = static_cast<uint16_t>(classOf(static_cast<LONG>(zmin + k)));
  }
  qpar::ParallelForBlocks(ny, nBlock, [&](int b, int j0, int j1) {
    // Four interleaved sets of counts: neighbouring points mostly share a class, and one set
    // would make each count wait for the one before.
    // A block holds at most max(2^18, nx) points: 32-bit counts do.
    std::vector<uint32_t> four(4 * static_cast<size_t>(N), 0);
    long long m = 0;
    for (int j = j0; j < j1; ++j) {
      const LONG* row = pSource->GetSamples() + static_cast<size_t>(j) * nx;
      const BYTE* cells = pMask ? pMask->GetCells() + pMask->CellIndex(0, j) : nullptr;
      if (!cells && !table.empty()) {
        const uint16_t* t = table.data();
        const uint64_t nTable = table.size();
        for (int i = 0; i < nx; ++i) {
          const LONG v = row[i];
          // A height below zmin wraps to a huge unsigned offset, so one comparison catches both
          // ends; such a height goes to classOf, which clamps it.
          const uint64_t off = static_cast<uint64_t>(static_cast<long long>(v) - zmin);
          const int k = off < nTable ? t[off] : classOf(v);
          ++four[static_cast<size_t>(k) * 4 + (i & 3)];
        }
        m += nx;
        continue;
      }
      for (int i = 0; i < nx; ++i) {
        if (cells && cells[i] != MASK_MEASURED) continue;
        const LONG v = row[i];
        const bool bInTable = !table.empty() && v >= zmin && v <= zmax;
        const int k = bInTable ? table[static_cast<size_t>(static_cast<long long>(v) - zmin)] : classOf(v);
        ++four[static_cast<size_t>(k) * 4 + (i & 3)];
        ++m;
      }
    }
    std::vector<long long>& cls = partial[static_cast<size_t>(b)];
    cls.resize(static_cast<size_t>(N));
    // Widening the first term makes the whole sum 64-bit, so four large 32-bit counts cannot wrap.
    for (size_t k = 0; k < static_cast<size_t>(N); ++k) cls[k] = static_cast<long long>(four[4 * k]) + four[4 * k + 1] + four[4 * k + 2] + four[4 * k + 3];
    measured[static_cast<size_t>(b)] = m;
  });
  std::vector<long long> classes(N, 0);
  long long M = 0;
  for (int b = 0; b < nBlocks; ++b) {
    for (int i = 0; i < N; ++i) classes[i] += partial[static_cast<size_t>(b)][static_cast<size_t>(i)];
    M += measured[static_cast<size_t>(b)];
  }
  if (M > 0) {
    long long cumulated = 0;
    // If one point of four lies in the first class, the curve holds 250 and the density 2500, both
    // 25 % with the steps 0.1 and 0.01 set below. Clamping puts each measured point in some class,
    // so the last curve sample is 1000.
    for (int i = 0; i < N; ++i) {
      cumulated += classes[i];
      pCurve->GetSamples()[i] = RoundHalfAway(1000.0 * cumulated / M);
      pDensity->GetSamples()[i] = RoundHalfAway(10000.0 * classes[i] / M);
    }
  }
  // The axes are set even when no point was measured; the samples then stay zero and the result is
  // FALSE.
  SetCurveAxes(*pCurve, *pSource, 0.1, N);
  SetCurveAxes(*pDensity, *pSource, 0.01, N);
  pDensity->RecomputeZRange();
  pCurve->SetZRange(0, 1000);
  return M > 0;
}

// Gives the position as a fraction of the curve's length, 0 at the highest level. The search
// relies on samples that never fall, as a cumulative curve has.
double AbbottCurvePositionOfRatio(const CKXMatrix16* pCurve, double dRatioPercent) {
  if (pCurve == nullptr || pCurve->m_nx < 2) return MEASURE_NO_VALUE;
  const LONG* s = pCurve->GetSamples();
  // Percent to the curve's tenths of a percent.
  const double a = 10.0 * dRatioPercent;
  const int c = pCurve->m_nx - 1;
  int k = 0;
  while (k < c && s[k] < a) ++k;
  // For samples 0, 200, 500, 500, 1000 and a ratio of 50 %, k is 2 and e is 3, giving 2.5 / 4 =
  // 0.625.
  if (s[k] == a) {  // on a run of samples equal to the ratio, its middle
    int e = k;
    while (e < c && s[e + 1] == a) ++e;
    return (k + e) * 0.5 / c;
  }
  // In the same curve 30 % lies between 200 and 500: (2 - 200 / 300) / 4 = 0.333. A ratio under
  // the first sample has no predecessor, so the difference is zero and the position is 0.
  const double d = k >= 1 ? s[k - 1] : s[k];
  if (std::fabs(s[k] - d) > 1e-10) return (k - (s[k] - a) / (s[k] - d)) / c;
  return static_cast<double>(k) / c;
}

CMaterialRatio::CMaterialRatio(const CKXMatrix16* pSource) {
  if (pSource == nullptr) return;
  const CMask* pMask = pSource->GetMask();
  const int nx = pSource->m_nx, ny = pSource->m_ny;
  // Both the range scan and the counting go through this one filter, so they see the same points
  // and the histogram index stays within its bounds.
  auto forEachUsed = [&](auto f) {
    for (int j = 0; j < ny; ++j) {
      const LONG* row = pSource->GetSamples() + static_cast<size_t>(j) * nx;
      for (int i = 0; i < nx; ++i)
        if (pMask == nullptr || pMask->IsMeasured(i, j)) f(row[i]);
    }
  };
  LONG lo = 0, hi = 0;
  long long n = 0;
  if (pMask == nullptr) {
    // Every sample used: one plain pass that takes vector lanes.
    const size_t nAll = static_cast<size_t>(nx) * static_cast<size_t>(std::max(0, ny));
    const LONG* z = pSource->GetSamples();
    if (nAll > 0) {
      lo = hi = z[0];
      for (size_t k = 1; k < nAll; ++k) {
        lo = std::min(lo, z[k]);
        hi = std::max(hi, z[k]);
      }
    }
    n = static_cast<long long>(nAll);
  } else {
    forEachUsed([&](LONG v) {
      if (n == 0 || v < lo) lo = v;
      if (n == 0 || v > hi) hi = v;
      ++n;
    });
  }
  if (n == 0) return;
  std::vector<std::pair<LONG, long long>> counts;  // distinct heights from the highest, with their counts
  const long long span = static_cast<long long>(hi) - lo + 1;
  // A histogram is used while it has at most 2^24 bins and eight per point; sparser heights are
  // sorted instead. Bins count down from hi, so both ways deliver the heights in falling order.
  if (span <= (1 << 24) && span <= 8 * n) {
    std::vector<long long> histogram(static_cast<size_t>(span), 0);
    forEachUsed([&](LONG v) { ++histogram[static_cast<size_t>(static_cast<long long>(hi) - v)]; });
    counts.reserve(static_cast<size_t>(span - std::count(histogram.begin(), histogram.end(), 0LL)));
    for (long long k = 0; k < span; ++k)
      if (histogram[static_cast<size_t>(k)]) counts.emplace_back(static_cast<LONG>(hi - k), histogram[static_cast<size_t>(k)]);
  } else {
    std::vector<LONG> all;
    all.reserve(static_cast<size_t>(n));
    forEachUsed([&](LONG v) { all.push_back(v); });
    std::sort(all.begin(), all.end(), std::greater<LONG>());
    for (size_t k = 0; k < all.size(); ++k)
      if (counts.empty() || counts.back().first != all[k]) counts.emplace_back(all[k], 1);
      else ++counts.back().second;
  }
  m_values.reserve(counts.size());
  m_atOrAbove.reserve(counts.size());
  m_sumAtOrAbove.reserve(counts.size());
  long long c = 0;
  double sum = 0;
  // Heights 5, 5, 3 become values 5, 3 with counts 2, 3 and sums 10, 13; entry i covers the points
  // at or above value i.
  for (const auto& [v, k] : counts) {
    c += k;
    sum += static_cast<double>(v) * static_cast<double>(k);
    m_values.push_back(v);
    m_atOrAbove.push_back(c);
    m_sumAtOrAbove.push_back(sum);
  }
  m_nCount = c;
  m_dSum = sum;
}

// The k-th highest point, duplicates counted: for 5, 5, 3 the second is 5 and the third 3. Callers
// must have ruled out an empty set, as the clamp needs an upper bound of at least 1.
double CMaterialRatio::Ordered(long long k) const {
  k = std::clamp<long long>(k, 1, m_nCount);
  const size_t i = static_cast<size_t>(std::lower_bound(m_atOrAbove.begin(), m_atOrAbove.end(), k) - m_atOrAbove.begin());
  return m_values[std::min(i, m_values.size() - 1)];
}

// The height reached by the fraction p of the points, from the highest down. For 5, 5, 3 and p =
// 0.9, t is 2.7, so the result lies 0.7 of the way from the second to the third: 3.6.
double CMaterialRatio::LevelAt(double p) const {
  if (m_nCount == 0 || std::isnan(p)) return MEASURE_NO_VALUE;
  const double t = std::clamp(p, 0.0, 1.0) * static_cast<double>(m_nCount);
  if (t <= 1) return Ordered(1);
  // Capped so that point k + 1 exists; at p = 1 the weight becomes 1 and the lowest height
  // results.
  const long long k = std::min<long long>(SaturatedLongLong(t), m_nCount - 1);
  const double a = Ordered(k), b = Ordered(k + 1);
  return a + (t - static_cast<double>(k)) * (b - a);
}

// Returns how many points lie at or above c, or strictly above it with bStrict, and optionally the
// sum of their heights; both are 0 when none do.
long long CMaterialRatio::CountAbove(double c, bool bStrict, double* pSum) const {
  // The distinct heights fall from the first: those at or above c (above c) lead.
  const auto it = bStrict ? std::partition_point(m_values.begin(), m_values.end(), [&](LONG v) { return v > c; })
                          : std::partition_point(m_values.begin(), m_values.end(), [&](LONG v) { return v >= c; });
  const size_t i = static_cast<size_t>(it - m_values.begin());
  if (pSum) *pSum = i ? m_sumAtOrAbove[i - 1] : 0.0;
  return i ? m_atOrAbove[i - 1] : 0;
}

// For 5, 5, 3 and c = 4, two points lie above and c is halfway to the third, so the ratio is 2.5 /
// 3; LevelAt of that ratio gives 4 again.
double CMaterialRatio::RatioAt(double c) const {
  if (m_nCount == 0 || std::isnan(c)) return MEASURE_NO_VALUE;
  const long long k = CountAbove(c, false, nullptr);
  if (k == 0) return 0.0;
  if (k >= m_nCount) return 1.0;
  // Between the k-th and the (k+1)-th highest heights, as LevelAt interpolates them.
  const double a = Ordered(k), b = Ordered(k + 1);
  const double f = a > b ? (a - c) / (a - b) : 0.0;
  return (static_cast<double>(k) + f) / static_cast<double>(m_nCount);
}

// The excess over c averaged over all points, not just the higher ones: for 5, 5, 3 and c = 4 it
// is (10 - 8) / 3.
double CMaterialRatio::MaterialAbove(double c) const {
  if (m_nCount == 0 || std::isnan(c)) return MEASURE_NO_VALUE;
  double sum = 0;
  const long long k = CountAbove(c, true, &sum);
  return (sum - static_cast<double>(k) * c) / static_cast<double>(m_nCount);
}

// The counterpart for the points below c, whose sum is the total less the part at or above: for 5,
// 5, 3 and c = 4 it is (4 - 3) / 3.
double CMaterialRatio::VoidBelow(double c) const {
  if (m_nCount == 0 || std::isnan(c)) return MEASURE_NO_VALUE;
  double sum = 0;
  const long long k = CountAbove(c, false, &sum);
  return (static_cast<double>(m_nCount - k) * c - (m_dSum - sum)) / static_cast<double>(m_nCount);
}
