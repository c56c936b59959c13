// Compaction from gathered statistics: seeded random surfaces (masked or not, narrow, shifted, wide
// enough to be halved or scaled, with sums beyond 2^53) compacted by CompactZRange, and by
// CompactZRangeOfStats from statistics gathered in pieces, against the compaction written out plainly:
// samples, Z range, step and offset bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "KXMatrix16.h"
#include "Mask.h"
#include "UnitNormalisation.h"
#include "Utilities.h"

namespace {

// The compaction as plainly as it can be written: every pass of its own, sums in doubles.
void PlainCompact(CKXMatrix16& m) {
  if (m.HasNoUsableHeights()) return;
  LONG* p = m.GetSamples();
  const CMask* pMask = m.GetMask();
  auto measured = [&](size_t k) {
    return pMask == nullptr || pMask->Cell(static_cast<int>(k % m.m_nx), static_cast<int>(k / m.m_nx)) == MASK_MEASURED;
  };
  const size_t n = m.GetSampleCount();
  auto minMax = [&](LONG& lo, LONG& hi) {
    bool bAny = false;
    lo = hi = 0;
    for (size_t k = 0; k < n; ++k)
      if (measured(k)) {
        lo = bAny ? std::min(lo, p[k]) : p[k];
        hi = bAny ? std::max(hi, p[k]) : p[k];
        bAny = true;
      }
  };
  auto sumAndCount = [&](double& dSum, size_t& nCount) {
    dSum = 0;
    nCount = 0;
    for (size_t k = 0; k < n; ++k)
      if (measured(k)) {
        dSum += p[k];
        ++nCount;
      }
  };
  LONG lo, hi;
  minMax(lo, hi);
  double dSum;
  size_t nCount;
  sumAndCount(dSum, nCount);
  // The fewest halvings (by truncating division) that bring the range within the compact one.
  int e = 0;
  for (; hi / (int64_t(1) << e) > COMPACT_Z_MAX || lo / (int64_t(1) << e) < COMPACT_Z_MIN; ++e) {
  }
  const LONG nDivisor = LONG(1) << e;
  lo /= nDivisor;
  hi /= nDivisor;
  if (e > 0) {
    for (size_t k = 0; k < n; ++k)
      if (measured(k)) p[k] /= nDivisor;
    m.m_dZStep *= nDivisor;
    sumAndCount(dSum, nCount);
  }
  const LONG h = nCount > 0 ? RoundToLong(dSum / static_cast<double>(nCount)) : 0;
  const double dStepBefore = m.m_dZStep;
  const double below = lo - static_cast<double>(h), above = hi - static_cast<double>(h);
  double s = below >= -268435456.0 && above <= 268435455.0 ? 1.0 : std::max(above / 268435455.0, -below / 268435456.0);
  if (IsNearlyEqual(s, 1.0)) s = 1.0;
  if (s != 1.0) m.m_dZStep *= s;
  if (h != 0 || s != 1.0) {
    for (size_t k = 0; k < n; ++k)
      if (measured(k))
        p[k] = s == 1.0 ? static_cast<LONG>(static_cast<int64_t>(p[k]) - h)
                        : static_cast<LONG>(std::clamp(std::trunc((static_cast<double>(p[k]) - h) / s), -2147483648.0,
                                                       2147483647.0));
    if (m.m_dZRatio != 0.0) m.m_dZOffset += h * dStepBefore / m.m_dZRatio;
  }
  m.RecomputeZRange();
}

struct TCase {
  const char* what;
  int nx, ny;
  LONG lo, hi;       // uniform samples in [lo, hi]
  double dMasked;    // share of cells not measured
  LONG nEveryNth;    // every nth sample set to lo (0: none), so that extremes sit anywhere
};

std::unique_ptr<CKXMatrix16> Make(const TCase& c, unsigned nSeed) {
  auto m = std::make_unique<CKXMatrix16>(c.nx, c.ny);
  m->m_dZStep = 0.7;
  m->m_dZRatio = 1000;
  m->m_dZOffset = 2.5;
  std::mt19937_64 random(nSeed);
  std::uniform_int_distribution<int64_t> value(c.lo, c.hi);
  std::bernoulli_distribution masked(c.dMasked);
  for (size_t k = 0; k < m->GetSampleCount(); ++k)
    m->GetSamples()[k] = c.nEveryNth && k % c.nEveryNth == 0 ? c.lo : static_cast<LONG>(value(random));
  if (c.dMasked > 0) {
    m->NewMask();
    m->GetMask()->Fill(MASK_MEASURED);
    for (int j = 0; j < c.ny; ++j)
      for (int i = 0; i < c.nx; ++i)
        if (masked(random)) m->GetMask()->Cell(i, j) = MASK_NOT_MEASURED;
  }
  m->RecomputeZRange();
  return m;
}

void ExpectSame(const CKXMatrix16& a, const CKXMatrix16& b, const char* what) {
  EXPECT_EQ(0, std::memcmp(a.GetSamples(), b.GetSamples(), a.GetSampleCount() * sizeof(LONG))) << what;
  EXPECT_EQ(a.GetZMin(), b.GetZMin()) << what;
  EXPECT_EQ(a.GetZMax(), b.GetZMax()) << what;
  EXPECT_EQ(std::memcmp(&a.m_dZStep, &b.m_dZStep, sizeof(double)), 0) << what << " step";
  EXPECT_EQ(std::memcmp(&a.m_dZOffset, &b.m_dZOffset, sizeof(double)), 0) << what << " offset";
}

class MatrixCompactStats : public ::testing::Test {
  CUnitNormalisationPause m_pause;
};

}  // namespace

TEST_F(MatrixCompactStats, GatheredStatisticsCompactAsThePlainPasses) {
  const TCase cases[] = {
      {"narrow around 0", 97, 61, -3000, 3000, 0, 0},
      {"shifted", 300, 200, 1000000, 1070000, 0, 0},
      {"across 16-bit boundaries", 1000, 70, -70000, 70000, 0, 0},
      {"halved", 200, 180, -2000000000, 2100000000, 0, 0},
      {"scaled: mean far from the middle", 150, 100, -268435456, 268435455, 0, 3},
      {"masked and shifted", 123, 77, 5000, 90000, 0.3, 0},
      {"masked and halved", 90, 90, -2147483647, 2147483647, 0.5, 0},
      {"a single value", 40, 30, 777, 777, 0, 0},
      {"nothing measured", 20, 10, 1, 100, 1.0, 0},
      {"one row longer than a run", 70000, 1, -5, 1000000, 0, 0},
      {"masked rows longer than a run", 70000, 3, -70000, 2000000000, 0.2, 0},
      // Long rows whose low 16 bits are near their largest: the 32-bit partial sums stay within
      // range only over runs of at most 2^16 samples. (Ranges that need halving take their sum
      // again after it, so only a range within the compact one shows the gathered sum.)
      {"long rows, every low half near 2^16", 140000, 2, 65520, 65535, 0, 0},
      {"masked long rows, every low half near 2^16", 140000, 2, 65520, 65535, 0.01, 0},
      // 4.5 million samples near 2^31: the partial sums in doubles go beyond 2^53.
      {"sum beyond 2^53", 3000, 1500, 2147000000, 2147483647, 0, 0},
  };
  unsigned nSeed = 11;
  for (const TCase& c : cases) {
    auto plain = Make(c, nSeed);
    auto whole = Make(c, nSeed);
    auto pieces = Make(c, nSeed);
    ++nSeed;
    PlainCompact(*plain);
    whole->CompactZRange(CurrentComputationContext());
    ExpectSame(*plain, *whole, c.what);

    // Gathered a row at a time, in runs of uneven length, and one sample at a time at the start.
    TSampleStats stats;
    const CMask* pMask = pieces->GetMask();
    for (int j = 0; j < c.ny; ++j) {
      const LONG* row = pieces->GetSamples() + static_cast<size_t>(j) * c.nx;
      if (pMask) {
        stats.AddMeasured(row, pMask->GetCells() + pMask->CellIndex(0, j), static_cast<size_t>(c.nx));
      } else if (j == 0) {
        for (int i = 0; i < std::min(c.nx, 5); ++i) stats.Add(row[i]);
        TSampleStats rest;
        for (int i = 5; i < c.nx; i += 333) rest.Add(row + i, static_cast<size_t>(std::min(333, c.nx - i)));
        stats.Add(rest);
      } else {
        stats.Add(row, static_cast<size_t>(c.nx));
      }
    }
    pieces->CompactZRangeOfStats(stats, CurrentComputationContext());
    ExpectSame(*plain, *pieces, c.what);
  }
}

TEST_F(MatrixCompactStats, NoUsableHeightsLeavesEverything) {
  const TCase c{"flagged", 30, 20, -2000000000, 2000000000, 0, 0};
  auto m = Make(c, 5);
  auto before = Make(c, 5);
  m->SetNoUsableHeights(1);
  TSampleStats stats;
  stats.Add(m->GetSamples(), m->GetSampleCount());
  m->CompactZRangeOfStats(stats, CurrentComputationContext());
  ExpectSame(*before, *m, c.what);
}
