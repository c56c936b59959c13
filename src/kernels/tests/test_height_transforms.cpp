/*
 * Checks the kernels that negate heights, mirror samples and limit a surface to a band of heights,
 * comparing samples, mask cells and the Z range with values known beforehand. Inversion and
 * mirroring work in place, so the tests copy the samples first, or apply an operation twice and
 * expect the start again; thresholding hands its result out through a separate pointer. Cancels
 * are provoked by a CFakeBarGraph installed for one scope, after which the data must be as they
 * were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "BinaryMatrix.h"
#include "FakeBarGraph.h"
#include "HeightTransforms.h"
#include "KernelTestHelpers.h"
#include "SurfaceFixtures.h"
#include "ComputationContext.h"

using fixtures::PlaneSurface;
using fixtures::RandomSurface;

namespace {


std::unique_ptr<CKXMatrix16Series> SeriesOf(int n) {
  auto s = std::make_unique<CKXMatrix16Series>();
  // The third argument differs per member, so members do not share one set of samples. release()
  // ends the unique_ptr's ownership as the surface goes to the series.
  for (int i = 0; i < n; ++i) EXPECT_TRUE(s->InsertProfile(i, RandomSurface(6, 12, 40 + i, 300).release()));
  return s;
}

}  // namespace

TEST(InvertStudiableZ, TwiceGivesBackTheHeightsAndRange) {
  auto s = RandomSurface(7, 5, 2, 1000);
  // The negation of INT_MIN is 2147483648, one more than a 32-bit sample can hold.
  s->At(1, 1) = INT_MIN;  // saturates instead of wrapping
  s->RecomputeZRange();
  auto orig = std::make_unique<CKXMatrix16>(*s);
  ASSERT_EQ(InvertStudiableZ(s.get()), 1);
  EXPECT_EQ(s->At(1, 1), INT_MAX);
  EXPECT_EQ(s->At(3, 2), -orig->At(3, 2));
  EXPECT_EQ(s->GetZMin(), -orig->GetZMax());
  // Inverting the saturated INT_MAX would give -INT_MAX, never INT_MIN again. The cell therefore
  // takes a value with an exact negation, and orig gets the matching INT_MAX before both ranges
  // are recomputed.
  s->At(1, 1) = -INT_MAX;  // the one value that cannot come back
  orig->At(1, 1) = INT_MAX;
  orig->RecomputeZRange();
  s->RecomputeZRange();
  ASSERT_EQ(InvertStudiableZ(s.get()), 1);
  EXPECT_EQ(Samples(*s), Samples(*orig));
  EXPECT_EQ(s->GetZMin(), orig->GetZMin());
  EXPECT_EQ(s->GetZMax(), orig->GetZMax());
}

TEST(InvertStudiableZ, BinaryImageExchangesSetAndClearedAndRelabels) {
  CBinaryMatrix b(5, 1);
  const LONG in[] = {0, -1, 0, 0, -1};
  std::copy(in, in + 5, b.GetSamples());
  ASSERT_EQ(InvertStudiableZ(&b), 1);
  // The set cells 1 and 4 become 0. The cleared runs, cell 0 and cells 2 to 3, become grains 1 and
  // 2, so the maximum is the grain count.
  EXPECT_EQ(Samples(b), (std::vector<LONG>{1, 0, 2, 2, 0}));
  EXPECT_EQ(b.GetZMax(), 2);
}

TEST(InvertStudiableZ, OtherClassesAndCancelChangeNothing) {
  CKXMatrix16Series series;
  EXPECT_EQ(InvertStudiableZ(&series), 0);
  EXPECT_EQ(InvertStudiableZ(nullptr), 0);
  auto s = RandomSurface(8, 30, 3, 100);
  const auto before = Samples(*s);
  for (int nKernel = 0; nKernel < 2; ++nKernel) {
    // A fresh bar per pass lets each kernel be cancelled by its own reports; the second pass can
    // reuse the copy only because the first left the samples alone.
    CFakeBarGraph bar(2);
    k2test::CBarGraphScope scope(&bar);
    EXPECT_EQ(nKernel == 0 ? InvertStudiableZ(s.get()) : MirrorMatrixX(s.get(), nullptr), 0);
    EXPECT_EQ(Samples(*s), before);
    EXPECT_GE(bar.m_nResets, 1);
  }
}

TEST(MirrorMatrix, ProfilesAndSurfacesWithTheirMasks) {
  auto p = MakeProfile({1, 2, 3, 4});
  AddMask(*p)->Cell(0, 0) = MASK_NOT_MEASURED;
  // A profile has a single row, so mirroring in Y succeeds without moving anything.
  ASSERT_EQ(MirrorMatrixY(p.get(), nullptr), 1);
  EXPECT_EQ(Samples(*p), (std::vector<LONG>{1, 2, 3, 4}));
  ASSERT_EQ(MirrorMatrixX(p.get(), nullptr), 1);
  EXPECT_EQ(Samples(*p), (std::vector<LONG>{4, 3, 2, 1}));
  EXPECT_EQ(p->GetMask()->Cell(3, 0), MASK_NOT_MEASURED);
  EXPECT_EQ(p->GetMask()->Cell(0, 0), MASK_MEASURED);

  auto s = RandomSurface(5, 4, 8, 100);
  AddMask(*s)->Cell(1, 0) = MASK_NOT_MEASURED;
  const auto before = Samples(*s);
  ASSERT_EQ(MirrorMatrixY(s.get(), nullptr), 1);
  // Samples are stored row by row, so before[2] is column 2 of row 0, which lands on row 3 of 4.
  EXPECT_EQ(s->At(2, 3), before[2]);
  EXPECT_EQ(s->GetMask()->Cell(1, 3), MASK_NOT_MEASURED);
  ASSERT_EQ(MirrorMatrixY(s.get(), nullptr), 1);
  ASSERT_EQ(MirrorMatrixX(s.get(), nullptr), 1);
  ASSERT_EQ(MirrorMatrixX(s.get(), nullptr), 1);
  EXPECT_EQ(Samples(*s), before);
  EXPECT_EQ(s->GetMask()->Cell(1, 0), MASK_NOT_MEASURED);
}

TEST(SeriesTransforms, EveryMemberOrNone) {
  auto series = SeriesOf(3);
  std::vector<double> heights;
  for (int i = 0; i < 3; ++i) {
    const CKXMatrix16* m = series->GetMember(i);
    // The comparison is on real heights, offset included: negating the samples alone would fail
    // for a member with a nonzero offset.
    heights.push_back(m->At(2, 3) * m->m_dZStep / m->m_dZRatio + m->m_dZOffset);
  }
  ASSERT_EQ(InvertSeriesZ(series.get(), nullptr, CurrentComputationContext()), 1);
  for (int i = 0; i < 3; ++i) {
    const CKXMatrix16* m = series->GetMember(i);
    EXPECT_NEAR(m->At(2, 3) * m->m_dZStep / m->m_dZRatio + m->m_dZOffset, -heights[i], 1e-9);
  }
  // A cancel in the second member puts the first one back.
  std::vector<std::vector<LONG>> before;
  for (int i = 0; i < 3; ++i) before.push_back(Samples(*series->GetMember(i)));
  CFakeBarGraph bar(4);  // 12 rows, reports every 5: three reports per member
  {
    k2test::CBarGraphScope scope(&bar);
    EXPECT_EQ(MirrorSeriesY(series.get(), nullptr, CurrentComputationContext()), 0);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Samples(*series->GetMember(i)), before[i]);
  EXPECT_EQ(MirrorSeriesX(nullptr, nullptr, CurrentComputationContext()), 0);
}

TEST(ThresholdHeights, LevelsMasksAndClamping) {
  auto s = PlaneSurface(11, 3, 100, 0, 0);  // 0 .. 1000 along X
  AddMask(*s)->Cell(5, 1) = MASK_NOT_MEASURED;
  std::unique_ptr<CKXMatrix16> r;

  ASSERT_EQ(ThresholdHeights(s.get(), r, FALSE, FALSE, 1.0, 0.0, nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(r->GetMask()->CountValue(MASK_NOT_MEASURED), 1);

  // The levels are 750 and 250, upper one first: columns 3 to 7 (300 to 700) stay measured, the
  // rest are masked.
  ASSERT_EQ(ThresholdHeights(s.get(), r, FALSE, FALSE, 0.75, 0.25, nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(Samples(*r), Samples(*s));  // samples unchanged
  for (int x = 0; x < 11; ++x) {
    const bool bOut = x < 3 || x > 7;
    EXPECT_EQ(r->GetMask()->Cell(x, 0), bOut ? MASK_NOT_MEASURED : MASK_MEASURED) << x;
  }
  EXPECT_EQ(r->GetMask()->Cell(5, 1), MASK_NOT_MEASURED);  // stays non-measured

  // With the lower level 600 above the upper level 200, no height lies within both, so every point
  // is masked.
  ASSERT_EQ(ThresholdHeights(s.get(), r, FALSE, FALSE, 0.2, 0.6, nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(r->GetMask()->CountValue(MASK_MEASURED), 0);

  ASSERT_EQ(ThresholdHeights(s.get(), r, FALSE, TRUE, 0.2, 0.6, nullptr, CurrentComputationContext()), 1);
  // Crossed levels show the order of the tests: 300 exceeds the upper level and becomes 200,
  // without being raised afterwards, while 0 and 200 do not exceed it and rise to 600.
  EXPECT_EQ(r->At(0, 0), 600);
  EXPECT_EQ(r->At(2, 0), 600);
  EXPECT_EQ(r->At(3, 0), 200);

  // Thresholding then inverting a plane: the clamped plane upside down.
  ASSERT_EQ(ThresholdHeights(s.get(), r, FALSE, TRUE, 0.75, 0.25, nullptr, CurrentComputationContext()), 1);
  ASSERT_EQ(InvertStudiableZ(r.get()), 1);
  for (int x = 0; x < 11; ++x) EXPECT_EQ(r->At(x, 2), -std::clamp(100 * x, 250, 750)) << x;
  EXPECT_EQ(r->GetZMin(), -750);
  EXPECT_EQ(r->GetZMax(), -250);
}

TEST(ThresholdHeights, RefusalsAndCancel) {
  auto s = RandomSurface(10, 30, 1, 100);
  std::unique_ptr<CKXMatrix16> r;
  EXPECT_EQ(ThresholdHeights(nullptr, r, TRUE, TRUE, 1, 0, nullptr, CurrentComputationContext()), 0);
  EXPECT_EQ(ThresholdHeights(s.get(), r, TRUE, TRUE, std::nan(""), 0, nullptr, CurrentComputationContext()), 0);
  CFakeBarGraph bar(3);
  k2test::CBarGraphScope scope(&bar);
  EXPECT_EQ(ThresholdHeights(s.get(), r, TRUE, FALSE, 0.5, 0.1, nullptr, CurrentComputationContext()), 0);
  // The pointer was empty from the start, so null here means that neither the refusals nor the
  // cancel handed out a result.
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(s->GetMask(), nullptr);
}
