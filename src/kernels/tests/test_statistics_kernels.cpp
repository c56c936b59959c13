/*
 * Checks mean peak and valley heights, then percentiles, against results worked out by hand. The
 * height tests build small integer profiles, set the Z scale where the expected value depends on
 * it, and read the outputs back through one struct. The percentile tests run a table of inputs
 * through a calculator, then look at the merged nodes behind its answers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "KernelTestUtils.h"
#include "MeanHeights.h"
#include "NoValue.h"
#include "PercentileCalculator.h"
#include "Utilities.h"

namespace {

struct THeights {
  double total, valley, peak, meanPeak, meanValley;
};

THeights Heights(const CKXMatrix16* p) {
  // Zeroed first, so an output the call does not write reads as 0 and not as an indeterminate
  // value.
  THeights h{};
  ComputeMeanPeakAndValleyHeights(p, &h.total, &h.valley, &h.peak, &h.meanPeak, &h.meanValley);
  return h;
}

}  // namespace

TEST(MeanHeights, ClosedFormsAndMaskedPoints) {
  auto p = MakeProfile({2, -2, 4, -4});
  p->m_dZStep = 1;
  p->m_dZRatio = 1;
  THeights h = Heights(p.get());
  // Peak and valley divide by the full count, (2 + 4) / 4 = 1.5, while the mean peak divides by
  // the points on its own side, 6 / 2 = 3.
  EXPECT_DOUBLE_EQ(h.total, 3);
  EXPECT_DOUBLE_EQ(h.valley, 1.5);
  EXPECT_DOUBLE_EQ(h.peak, 1.5);
  EXPECT_DOUBLE_EQ(h.meanPeak, 3);
  EXPECT_DOUBLE_EQ(h.meanValley, 3);

  // A masked point counts in nx only; 0 is a valley point of depth 0; means truncate to whole steps.
  auto q = MakeProfile({3, 0, 4, -100, -5});
  q->m_dZStep = 2;
  q->m_dZRatio = 1;
  AddMask(*q)->Cell(3, 0) = MASK_NOT_MEASURED;
  h = Heights(q.get());
  EXPECT_DOUBLE_EQ(h.peak, 7.0 / 5 * 2);
  EXPECT_DOUBLE_EQ(h.valley, 5.0 / 5 * 2);
  EXPECT_DOUBLE_EQ(h.meanPeak, 3 * 2);    // 7 / 2 truncated
  EXPECT_DOUBLE_EQ(h.meanValley, 2 * 2);  // 5 / 2 truncated
}

TEST(MeanHeights, SineHasTwoOverPiOfItsAmplitudeOnEachSide) {
  const int n = 100000;
  auto p = std::make_unique<CKXMatrix16>(n, 1);
  // The half-step phase keeps samples off the zero crossings, and 100 whole periods put equal
  // counts on both sides.
  for (int i = 0; i < n; ++i) p->GetSamples()[i] = RoundToLong(1e6 * std::sin(2 * std::numbers::pi * (i + 0.5) / 1000.0));
  p->m_dZStep = 1;
  p->m_dZRatio = 1;
  const THeights h = Heights(p.get());
  EXPECT_NEAR(h.total, 2e6 / std::numbers::pi, 5.0);
  EXPECT_NEAR(h.peak, 1e6 / std::numbers::pi, 5.0);
  EXPECT_NEAR(h.meanPeak, 2e6 / std::numbers::pi, 5.0);
  EXPECT_NEAR(h.meanValley, 2e6 / std::numbers::pi, 5.0);
}

TEST(MeanHeights, NoSideOrNoProfileGivesNoValue) {
  THeights h = Heights(nullptr);
  EXPECT_EQ(h.total, NO_VALUE);
  EXPECT_EQ(h.valley, NO_VALUE);
  EXPECT_EQ(h.peak, NO_VALUE);
  auto p = MakeProfile({1, 2, 3});
  h = Heights(p.get());
  EXPECT_EQ(h.meanValley, NO_VALUE);  // no point at or below zero
  EXPECT_NE(h.meanPeak, NO_VALUE);
  auto v = MakeProfile({-1, -2});
  EXPECT_EQ(Heights(v.get()).meanPeak, NO_VALUE);
}

TEST(Percentiles, KnownSets) {
  struct TCase {
    std::vector<double> values;
    BOOL bSkip;
    double q;
    int nExpected;
    double dExpected;
  };
  // A value sits at its cumulative share, with linear interpolation between neighbours: 2 is at
  // 0.5 and 3 at 0.75, so 0.6 gives 2 + 0.1 / 0.25 = 2.4. Below the first share the lowest value
  // is returned; a share of 1.0, or fewer than two distinct values, gives no result.
  const std::vector<TCase> cases = {
      {{4, 2, 3, 1}, TRUE, 0.25, 1, 1.0},
      {{4, 2, 3, 1}, TRUE, 0.5, 1, 2.0},
      {{4, 2, 3, 1}, TRUE, 0.75, 1, 3.0},
      {{4, 2, 3, 1}, TRUE, 0.6, 1, 2.4},
      {{4, 2, 3, 1}, TRUE, 0.1, 1, 1.0},
      {{4, 2, 3, 1}, TRUE, 1.0, 0, 0.0},
      {{1, 1, 3}, TRUE, 0.5, 1, 1.0},
      {{1, 1, 3}, TRUE, 0.8, 1, 1.8},
      {{5, 5, 5}, TRUE, 0.5, 0, 0.0},
      {{-8888, -8888}, TRUE, 0.5, 0, 0.0},
      {{-8888, 10, 20}, FALSE, 0.8, 1, 14.0},  // -8888 kept as a value
      {{10, 20, std::nan("")}, TRUE, 0.75, 1, 15.0},
  };
  for (const TCase& c : cases) {
    CPercentileCalculator calc(c.values.data(), static_cast<INT_PTR>(c.values.size()), c.bSkip);
    // No case expects -1, so it shows that the output stays untouched when 0 is returned.
    double v = -1;
    EXPECT_EQ(calc.GetPercentile(c.q, v), c.nExpected) << c.q;
    if (c.nExpected) EXPECT_NEAR(v, c.dExpected, 1e-9) << c.q;
    else EXPECT_EQ(v, -1);
  }
}

TEST(Percentiles, NodesMergeDuplicatesInOrder) {
  const double values[] = {3, 1, 3, 2, 1, 3};
  CPercentileCalculator calc(values, 6, TRUE);
  const auto& nodes = calc.GetNodes();
  ASSERT_EQ(nodes.GetSize(), 3);
  EXPECT_EQ(nodes[0].m_dValue, 1);
  EXPECT_EQ(nodes[0].m_nCount, 2);
  EXPECT_EQ(nodes[2].m_nCount, 3);
  // Shares are 2 / 6, 3 / 6 and 6 / 6.
  EXPECT_NEAR(nodes[1].m_dCumulative, 0.5, 1e-15);
  EXPECT_NEAR(nodes[2].m_dCumulative, 1.0, 1e-15);
}
