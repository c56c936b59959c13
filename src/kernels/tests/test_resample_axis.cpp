/*
 * Tests resampling to a new row or column count, in-place division of samples and sub-mask
 * extraction on small grids whose results can be worked out by hand. Row resampling is checked
 * against computed values, and column resampling is then checked against it on transposed data.
 * Holes are set in the source mask before a call and looked up in the mask of the result.
 * Cancelling goes through a fake bar graph wrapped in a proxy, after which the call returns null
 * or 0.
 */
#include <gtest/gtest.h>

#include "FakeBarGraph.h"
#include "KernelTestUtils.h"
#include "ResampleAxis.h"
#include "Utilities.h"

TEST(ResampleRows, SameCountCopiesAndProfileStaysAProfile) {
  auto p = MakeProfile({3, -1, 4, 1, 5});
  auto out = ResampleRows(p.get(), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Samples(*out), Samples(*p));
  // The tests below read the mask of a result without a null check, so a result must carry one
  // even when its points are all measured.
  ASSERT_NE(out->GetMask(), nullptr);
  EXPECT_TRUE(out->GetMask()->IsUniform(MASK_MEASURED));
  EXPECT_EQ(ResampleRows(nullptr, 3), nullptr);
  EXPECT_EQ(ResampleRows(p.get(), 0), nullptr);
}

TEST(ResampleRows, ShrinkingAveragesMeasuredRowsOnly) {
  // 9 rows, every odd row non-measured; rows 0, 2, ... hold 100 * row + x.
  auto s = MakeSurface(3, 9, [](int x, int y) { return y % 2 ? 7777 : 100 * y + x; });
  CMask* pMask = AddMask(*s);
  for (int y = 1; y < 9; y += 2)
    for (int x = 0; x < 3; ++x) pMask->Cell(x, y) = MASK_NOT_MEASURED;
  // q = 8 / 4 = 2: new row m averages source rows 2m and 2m + 1 (the last row, 8, never counts).
  auto out = ResampleRows(s.get(), 4);
  ASSERT_NE(out, nullptr);
  for (int m = 0; m < 4; ++m)
    for (int x = 0; x < 3; ++x) {
      // New row 3 covers source rows 6 and 7; row 7 is masked, so its 7777 drops out and 600 + x
      // remains.
      EXPECT_EQ(out->At(x, m), 200 * m + x) << m;
      EXPECT_EQ(out->GetMask()->Cell(x, m), MASK_MEASURED);
    }
  // A band with no measured point is non-measured: 3 rows into 2, the first band is row 0 alone.
  auto t = MakeSurface(2, 3, [](int, int y) { return 10 * y; });
  // Here q = 2 / 2 = 1, so new row 1 is source row 1 alone, with the value 10.
  AddMask(*t)->Cell(1, 0) = MASK_NOT_MEASURED;
  out = ResampleRows(t.get(), 2);
  EXPECT_EQ(out->GetMask()->Cell(1, 0), MASK_NOT_MEASURED);
  EXPECT_EQ(out->GetMask()->Cell(0, 0), MASK_MEASURED);
  EXPECT_EQ(out->At(1, 1), 10);
}

TEST(ResampleRows, GrowingInterpolatesLinearDataAndRespectsHoles) {
  // Linear data: the interpolated rows lie on the line exactly (up to rounding).
  auto lin = MakeSurface(2, 5, [](int x, int y) { return 1000 * y + x; });
  auto out = ResampleRows(lin.get(), 16);
  ASSERT_NE(out, nullptr);
  // New row m lies at u = m * 4 / 16: row 5 is at 1.25 and gives 1250 + 1, and row 15 is at 3.75,
  // short of the last source row.
  for (int m = 0; m < 16; ++m) EXPECT_EQ(out->At(1, m), RoundToLong(1000.0 * m * 4 / 16) + 1) << m;

  // Doubling with a non-measured row 2 of 5: new rows whose nearest source row is 2 are
  // non-measured, their neighbours take the measured row's value unchanged.
  auto s = MakeSurface(1, 5, [](int, int y) { return 100 * y; });
  AddMask(*s)->Cell(0, 2) = MASK_NOT_MEASURED;
  out = ResampleRows(s.get(), 10);  // u = 0.4 m
  ASSERT_NE(out, nullptr);
  for (int m = 0; m < 10; ++m) {
    const double u = 0.4 * m;
    // New rows 4, 5 and 6 lie at 1.6, 2.0 and 2.4, which round to 2, so they are the holes.
    const bool bHole = RoundToLong(u) == 2;
    EXPECT_EQ(out->GetMask()->Cell(0, m), bHole ? MASK_NOT_MEASURED : MASK_MEASURED) << m;
    if (bHole) continue;
    const int b = static_cast<int>(u);
    // Row 3 (u = 1.2) takes 100 from source row 1 and row 7 (u = 2.8) takes 300 from source row 3;
    // row 8 (u = 3.2) has two measured neighbours and blends 0.8 * 300 + 0.2 * 400 = 320.
    const LONG expect = b == 2 ? 300 : b + 1 == 2 ? 100 : RoundToLong((1 - (u - b)) * 100 * b + (u - b) * 100 * (b + 1));
    EXPECT_EQ(out->At(0, m), expect) << m;
  }
}

TEST(ResampleColumns, MatchesRowsOnTheTransposedData) {
  auto s = MakeSurface(7, 3, [](int x, int y) { return x * x * 13 + y * 5; });
  CMask* pMask = AddMask(*s);
  pMask->Cell(3, 1) = MASK_NOT_MEASURED;
  auto t = MakeSurface(3, 7, [&](int x, int y) { return s->At(y, x); });
  AddMask(*t)->Cell(1, 3) = MASK_NOT_MEASURED;
  // From 7 source columns, 2 and 5 shrink, 7 keeps the count, and 11 and 20 grow.
  for (int n : {2, 5, 7, 11, 20}) {
    auto a = ResampleColumns(s.get(), n);
    auto b = ResampleRows(t.get(), n);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < n; ++x) {
        EXPECT_EQ(a->At(x, y), b->At(y, x)) << n;
        EXPECT_EQ(a->GetMask()->Cell(x, y), b->GetMask()->Cell(y, x)) << n;
      }
  }
}

TEST(ResampleRows, PlaceholderAndCancel) {
  auto s = MakeSurface(4, 4, [](int x, int) { return x; });
  s->SetNoUsableHeights(TRUE);
  auto out = ResampleRows(s.get(), 6);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->HasNoUsableHeights());
  // The flag passes to the result, and all 4 * 6 = 24 points of its mask are non-measured.
  EXPECT_EQ(out->GetMask()->CountValue(MASK_NOT_MEASURED), 24);

  s->SetNoUsableHeights(FALSE);
  CFakeBarGraph bar(3);
  EXPECT_EQ(ResampleRows(s.get(), 6, CProxyBarGraph(&bar)), nullptr);
  EXPECT_EQ(bar.m_nResets, 1);
}

TEST(DivideSamples, RoundsHalvesAwayAndLeavesInputOnCancel) {
  auto p = MakeProfile({5, -5, 7, 1, 3});
  ASSERT_EQ(DivideSamples(CProxyBarGraph(nullptr), 2.0, p.get()), 1);
  // The quotients 2.5, -2.5, 3.5, 0.5 and 1.5 move away from zero to the next whole number.
  EXPECT_EQ(Samples(*p), (std::vector<LONG>{3, -3, 4, 1, 2}));
  EXPECT_EQ(p->GetZMax(), 7);  // the Z range is left as it was
  EXPECT_EQ(DivideSamples(CProxyBarGraph(nullptr), 0.0, p.get()), 0);
  // With the flag set the call reports success but divides nothing; the samples below also show
  // that the zero divisor changed nothing.
  p->SetNoUsableHeights(TRUE);
  EXPECT_EQ(DivideSamples(CProxyBarGraph(nullptr), 3.0, p.get()), 1);
  EXPECT_EQ(Samples(*p), (std::vector<LONG>{3, -3, 4, 1, 2}));

  auto big = MakeSurface(100, 200, [](int x, int y) { return x + y; });
  const auto before = Samples(*big);
  CFakeBarGraph bar(2);
  EXPECT_EQ(DivideSamples(CProxyBarGraph(&bar), 4.0, big.get()), 0);
  // The division works in place, so a cancelled call must leave no part of the surface divided.
  EXPECT_EQ(Samples(*big), before);
}

TEST(ExtractSubMask, WholeMaskIncludesTheFarBorder) {
  CMask mask(4, 3);
  // A mask has a one-cell border, hence indices from -1 to nx and ny. The tens digit holds y + 1
  // and the units digit x + 1, so a misplaced cell shows up: Cell(4, 3) is 45.
  for (int y = -1; y <= 3; ++y)
    for (int x = -1; x <= 4; ++x) mask.Cell(x, y) = static_cast<BYTE>(10 * (y + 1) + (x + 1));
  auto sub = ExtractSubMask(&mask, 0, 0, 1, 1, nullptr);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetNx(), 5);
  EXPECT_EQ(sub->GetNy(), 4);
  EXPECT_EQ(sub->Cell(0, 0), mask.Cell(0, 0));
  EXPECT_EQ(sub->Cell(4, 3), mask.Cell(4, 3));  // the border corner after the last point
  EXPECT_EQ(sub->Cell(-1, -1), MASK_NOT_MEASURED);

  CMask profile(10, 1);
  profile.Fill(MASK_MEASURED);
  sub = ExtractSubMask(&profile, 0.5, 0, 1, 1, nullptr);
  ASSERT_NE(sub, nullptr);
  // A single-row mask stays one row high, whereas the 4 x 3 mask above gained a row and a column
  // from the far border.
  EXPECT_EQ(sub->GetNy(), 1);
  EXPECT_EQ(ExtractSubMask(nullptr, 0, 0, 1, 1, nullptr), nullptr);
}
