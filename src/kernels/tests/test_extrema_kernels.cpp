#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "BearingCurve.h"
#include "LocalExtrema.h"
#include "SharedKernels.h"
#include "SurfaceFixtures.h"
#include "ComputationContext.h"

TEST(SharedKernels, NearestResampling) {
  auto s = fixtures::Metric(MakeSurface(6, 4, [](int x, int y) { return 10 * y + x; }));
  CMask* pMask = AddMask(*s);
  pMask->Cell(2, 1) = MASK_NOT_MEASURED;
  auto same = ResampleNearestMatrix16(s.get(), 6, 4, FALSE, nullptr, CurrentComputationContext());
  ASSERT_TRUE(same);
  EXPECT_EQ(Samples(*same), Samples(*s));
  EXPECT_EQ(same->m_dXStep, s->m_dXStep);
  auto half = ResampleNearestMatrix16(s.get(), 3, 4, FALSE, nullptr, CurrentComputationContext());
  ASSERT_TRUE(half);
  EXPECT_EQ(half->At(1, 1), 12);  // every second column from column 0
  EXPECT_EQ(half->At(2, 3), 34);
  EXPECT_EQ(half->GetMask()->Cell(1, 1), MASK_NOT_MEASURED);
  EXPECT_DOUBLE_EQ(half->m_dXStep, 2 * s->m_dXStep);

  auto placeholder = fixtures::Metric(MakeSurface(4, 4, [](int, int) { return 0; }));
  placeholder->SetNoUsableHeights(TRUE);
  auto p = ResampleNearestMatrix16(placeholder.get(), 2, 2, TRUE, nullptr, CurrentComputationContext());
  ASSERT_TRUE(p && p->GetMask());
  EXPECT_TRUE(p->HasNoUsableHeights());
  EXPECT_EQ(p->GetMask()->Cell(1, 1), MASK_NOT_MEASURED);
  EXPECT_FALSE(ResampleNearestMatrix16(s.get(), 0, 2, TRUE, nullptr, CurrentComputationContext()));
}

TEST(SharedKernels, LocalExtremumClassification) {
  auto plateau = MakeSurface(3, 3, [](int, int) { return 5; });
  EXPECT_EQ(ClassifyLocalExtremum(plateau.get(), 1, 1, 0), 1);
  auto pit = MakeSurface(3, 3, [](int x, int y) { return x == 1 && y == 1 ? 0 : 10; });
  EXPECT_EQ(ClassifyLocalExtremum(pit.get(), 1, 1, 0), -1);
  EXPECT_EQ(ClassifyLocalExtremum(pit.get(), 1, 1, 11), 0);  // not deep enough
  auto slope = MakeSurface(3, 3, [](int x, int) { return x; });
  EXPECT_EQ(ClassifyLocalExtremum(slope.get(), 1, 1, 0), 0);
  // A masked neighbour does not count.
  auto bump = MakeSurface(3, 3, [](int x, int y) { return x == 2 && y == 2 ? 50 : (x == 1 && y == 1 ? 20 : 0); });
  EXPECT_EQ(ClassifyLocalExtremum(bump.get(), 1, 1, 0), 0);
  AddMask(*bump)->Cell(2, 2) = MASK_NOT_MEASURED;
  EXPECT_EQ(ClassifyLocalExtremum(bump.get(), 1, 1, 0), 1);
}

TEST(SharedKernels, BearingCurveAndMidLevel) {
  // Two equal plateaus: the modes at the top and bottom class.
  auto s = fixtures::Metric(MakeSurface(20, 10, [](int x, int) { return x < 10 ? 0 : 1000; }));
  CKXMatrix16 density(1001, 1), curve(1001, 1);
  ComputeAbbottCurve(&density, s.get(), &curve);
  EXPECT_EQ(curve.GetSamples()[0], 500);
  EXPECT_EQ(curve.GetSamples()[999], 500);
  EXPECT_EQ(curve.GetSamples()[1000], 1000);
  EXPECT_EQ(density.GetSamples()[0], 5000);
  // 50 % holds from class 0 to 999: the middle of that flat stretch.
  EXPECT_NEAR(AbbottCurvePositionOfRatio(&curve, 50.0), 999 * 0.5 / 1000.0, 1e-12);
  EXPECT_NEAR(AbbottCurvePositionOfRatio(&curve, 75.0), (1000 - 0.5) / 1000.0, 1e-12);
  EXPECT_NEAR(DistributionMidLevel(s.get()), 0.5, 0.001);
  EXPECT_EQ(DistributionMidLevel(nullptr), 0.0);
}

// Heights with fewer values than points are classed through a table: a 2 x 2 tiling of a surface
// that has more values than points has the same proportions, so the same curve to the bit.
TEST(SharedKernels, BearingCurveClassesByTableAndByDivision) {
  auto value = [](int x, int y) { return static_cast<LONG>((x * 37 + y * 11 + x * y) % 400); };
  auto one = fixtures::Metric(MakeSurface(40, 25, value));
  auto tiled = fixtures::Metric(MakeSurface(80, 50, [&](int x, int y) { return value(x % 40, y % 25); }));
  ASSERT_EQ(one->GetZMax() - one->GetZMin(), tiled->GetZMax() - tiled->GetZMin());
  CKXMatrix16 d1(1001, 1), c1(1001, 1), d4(1001, 1), c4(1001, 1);
  ASSERT_TRUE(ComputeAbbottCurve(&d1, one.get(), &c1));
  ASSERT_TRUE(ComputeAbbottCurve(&d4, tiled.get(), &c4));
  for (int i = 0; i < 1001; ++i) {
    ASSERT_EQ(c1.GetSamples()[i], c4.GetSamples()[i]) << i;
    ASSERT_EQ(d1.GetSamples()[i], d4.GetSamples()[i]) << i;
  }
}

TEST(SharedKernels, DominantSpectralPeaks) {
  // One strong and one weak wave along X.
  auto s = fixtures::Metric(MakeSurface(64, 64, [](int x, int) {
    return static_cast<LONG>(1000 * std::sin(2 * std::numbers::pi * x * 8 / 64) +
                             300 * std::sin(2 * std::numbers::pi * x * 20 / 64));
  }));
  TSpectralPeak peaks[5];
  ASSERT_EQ(FindDominantSpectralPeaks(s.get(), peaks, CurrentComputationContext()), 1);
  const double lx = s->GetXLengthMm();
  // fx is the column of the centred image over the length: the 8-cycle wave sits at columns 24 and
  // 40 (the first found first), the weaker 20-cycle wave after both.
  EXPECT_NEAR(peaks[0].dFx * lx, 24.0, 1e-9);
  EXPECT_NEAR(peaks[1].dFx * lx, 40.0, 1e-9);
  EXPECT_NEAR(peaks[0].dFy, 0.0, 1e-9);
  EXPECT_NEAR(peaks[0].dAmplitude, peaks[1].dAmplitude, 1e-9 + 1e-3 * peaks[0].dAmplitude);
  EXPECT_GT(peaks[1].dAmplitude, 1.5 * peaks[2].dAmplitude);
  EXPECT_EQ(FindDominantSpectralPeaks(nullptr, peaks, CurrentComputationContext()), 0);
}

TEST(LocalExtrema, PeaksMergeWithinFivePoints) {
  auto twoPeaks = [](int gap) {
    return MakeSurface(20, 9, [gap](int x, int y) {
      if (y == 4 && x == 5) return 100;
      if (y == 4 && x == 5 + gap) return 120;
      return (x + y) % 2 ? -10 : -11;
    });
  };
  std::vector<TExtremumRecord> peaks, valleys;
  FindLocalExtrema(twoPeaks(4).get(), peaks, valleys);
  int nHigh = 0;
  for (const TExtremumRecord& r : peaks)
    if (r.y == 4 && (r.x == 5 || r.x == 9)) {
      ++nHigh;
      EXPECT_EQ(r.x, 9);
    }
  EXPECT_EQ(nHigh, 1);
  FindLocalExtrema(twoPeaks(5).get(), peaks, valleys);
  nHigh = 0;
  for (const TExtremumRecord& r : peaks)
    if (r.y == 4 && (r.x == 5 || r.x == 10)) ++nHigh;
  EXPECT_EQ(nHigh, 2);
}

TEST(LocalExtrema, RegionsGrowAndMeetOnABoundary) {
  // Two pits along X: regions grow upward from each and meet at the ridge in the middle.
  auto s = MakeSurface(21, 5, [](int x, int) { return 100 * std::min(std::abs(x - 4), std::abs(x - 16)); });
  std::vector<TExtremumRecord> records(2);
  records[0].nNumber = 1, records[0].x = 4, records[0].y = 2;
  records[1].nNumber = 2, records[1].x = 16, records[1].y = 2;
  std::unique_ptr<CKXMatrix16> labels, first, second;
  GrowRegionsFromExtrema(s.get(), labels, first, second, records, TRUE, 3);
  ASSERT_TRUE(labels && first && second);
  EXPECT_EQ(labels->At(0, 0), 1);
  EXPECT_EQ(labels->At(20, 4), 2);
  EXPECT_EQ(labels->At(10, 2), REGION_BOUNDARY);
  EXPECT_EQ(second->At(10, 2), s->GetZMin());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 21; ++x) EXPECT_NE(labels->At(x, y), 0);
  EXPECT_EQ(records[0].nPointCount + records[1].nPointCount, 21 * 5 - 2);

  std::unique_ptr<CKXMatrix16> none;
  std::vector<TExtremumRecord> empty;
  GrowRegionsFromExtrema(s.get(), none, first, second, empty, TRUE, 0);
  EXPECT_FALSE(none);
}
