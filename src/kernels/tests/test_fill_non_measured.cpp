#include <gtest/gtest.h>

#include <cmath>

#include "FillNonMeasured.h"
#include "KXMatrix16Series.h"
#include "KernelTestUtils.h"
#include "afxres.h"
#include "ComputationContext.h"

namespace {

std::unique_ptr<CKXMatrix16> Filled(const CKXMatrix16& m, BOOL bDilate = FALSE) {
  return FillNonMeasuredPointsMatrix(&m, bDilate);
}

void Hole(CMask* pMask, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) pMask->Cell(x, y) = MASK_NOT_MEASURED;
}

}  // namespace

TEST(FillNonMeasuredProfile, LinearDataWithInnerGapIsRestored) {
  // z = 1000 + 7 x, gap of 8 points: the control points continue both slopes on one line.
  auto p = MakeSurface(60, 1, [](int x, int) { return 1000 + 7 * x; });
  CMask* pMask = AddMask(*p);
  Hole(pMask, 20, 0, 27, 0);
  auto out = Filled(*p);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetMask(), nullptr);
  // Each point takes the curve's height at a position up to half a step away: half a slope.
  for (int x = 0; x < 60; ++x) EXPECT_NEAR(out->At(x, 0), 1000 + 7 * x, 0.5 * 7 + 1) << x;
  for (int x = 0; x < 20; ++x) EXPECT_EQ(out->At(x, 0), p->At(x, 0));  // measured points exactly
}

TEST(FillNonMeasuredProfile, GapsAtTheEndsContinueTheMeasuredSide) {
  // Heights far from 0: an unmeasured end must not pull the curve toward sample 0.
  auto p = MakeSurface(40, 1, [](int, int) { return 500000; });
  CMask* pMask = AddMask(*p);
  Hole(pMask, 0, 0, 4, 0);
  Hole(pMask, 30, 0, 39, 0);
  auto out = Filled(*p);
  for (int x = 0; x < 40; ++x) EXPECT_NEAR(out->At(x, 0), 500000, 1) << x;

  // A lone last point after a measured one is filled too.
  auto q = MakeProfile({10, 20, 30, 40, 50, 60});
  q->SetZRange(10, 60);
  AddMask(*q)->Cell(5, 0) = MASK_NOT_MEASURED;
  out = Filled(*q);
  EXPECT_EQ(out->At(5, 0), 50);
}

TEST(FillNonMeasuredProfile, SteepSlopesArePulledBackIntoTheRange) {
  // A steep rise before the gap and a flat part after: the curve stays within 10 % of the range
  // beyond the two end values.
  auto p = MakeSurface(100, 1, [](int x, int) { return x < 30 ? 1000 * x : 30000; });
  CMask* pMask = AddMask(*p);
  Hole(pMask, 30, 0, 60, 0);
  auto out = Filled(*p);
  const double v = (p->GetZMax() - p->GetZMin()) * 0.1;
  for (int x = 30; x <= 60; ++x) {
    EXPECT_LE(out->At(x, 0), 30000 + v) << x;
    EXPECT_GE(out->At(x, 0), 29000 - v) << x;
  }
}

TEST(FillNonMeasuredSurface, PlanesAreFilledAndMeasuredPointsKept) {
  struct Case {
    int nx, ny;
    double a, b;
  };
  for (Case c : {Case{40, 40, 0, 0}, Case{40, 40, 10, 20}, Case{50, 30, -15, 5}}) {
    auto s = MakeSurface(c.nx, c.ny, [&](int x, int y) { return static_cast<LONG>(5000 + c.a * x + c.b * y); });
    CMask* pMask = AddMask(*s);
    Hole(pMask, 15, 12, 20, 17);  // 6 x 6 inside
    Hole(pMask, 0, 0, 2, 1);      // at a corner
    Hole(pMask, c.nx - 1, 5, c.nx - 1, 9);  // on the right edge
    auto out = Filled(*s);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetMask(), nullptr);
    for (int y = 0; y < c.ny; ++y)
      for (int x = 0; x < c.nx; ++x) {
        const double plane = 5000 + c.a * x + c.b * y;
        if (pMask->Cell(x, y) == MASK_MEASURED) {
          ASSERT_EQ(out->At(x, y), s->At(x, y));
        } else {
          // Smooth steps deviate from a line by at most 10 % of the rise across the gap; the corner
          // hole starts from the mean of its nearest row and column values.
          const bool bCorner = x <= 2 && y <= 1;
          const double tol = bCorner ? 1 + 3 * std::abs(c.a) + 2 * std::abs(c.b) : 1 + 0.1 * 8 * (std::abs(c.a) + std::abs(c.b));
          EXPECT_NEAR(out->At(x, y), plane, tol) << c.nx << "x" << c.ny << " at " << x << "," << y;
        }
      }
  }
}

TEST(FillNonMeasuredSurface, AnIsolatedCornerOfANonSquareSurface) {
  auto s = MakeSurface(12, 7, [](int x, int y) { return 100 + x + y; });
  AddMask(*s)->Cell(11, 6) = MASK_NOT_MEASURED;
  auto out = Filled(*s);
  ASSERT_NE(out, nullptr);
  EXPECT_GE(out->At(11, 6), s->GetZMin());
  EXPECT_LE(out->At(11, 6), s->GetZMax());
  EXPECT_EQ(out->At(11, 6), 116);  // the mean of its row and column neighbours
}

TEST(FillNonMeasuredSurface, DilationRefillsTheBorderOfAHole) {
  auto s = MakeSurface(20, 20, [](int, int) { return 300; });
  CMask* pMask = AddMask(*s);
  Hole(pMask, 9, 9, 10, 10);
  s->At(8, 8) = 5000;  // a spike touching the hole diagonally
  s->At(3, 3) = 5000;  // and one far from it
  s->RecomputeZRange();
  auto plain = Filled(*s, FALSE);
  EXPECT_EQ(plain->At(8, 8), 5000);
  auto dilated = Filled(*s, TRUE);
  EXPECT_LT(dilated->At(8, 8), 5000);
  EXPECT_EQ(dilated->At(3, 3), 5000);
  EXPECT_EQ(dilated->At(0, 0), 300);
}

TEST(FillNonMeasuredPoints, KindsSeriesAndUnmaskedClones) {
  auto s = MakeSurface(6, 5, [](int x, int y) { return x * y; });
  auto clone = FillNonMeasuredPoints(s.get(), FALSE);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(Samples(*dynamic_cast<CKXMatrix16*>(clone.get())), Samples(*s));

  CKXMatrix16Series series(2);
  auto m0 = MakeSurface(10, 1, [](int x, int) { return 10 * x; });
  AddMask(*m0)->Cell(4, 0) = MASK_NOT_MEASURED;
  series.SetMember(0, m0.release());
  series.SetMember(1, MakeSurface(10, 1, [](int x, int) { return x; }).release());
  auto filled = FillNonMeasuredPoints(&series, FALSE);
  auto* pFilled = dynamic_cast<CKXMatrix16Series*>(filled.get());
  ASSERT_NE(pFilled, nullptr);
  ASSERT_EQ(pFilled->GetMemberArraySize(), 2);
  EXPECT_EQ(pFilled->GetMember(0)->GetMask(), nullptr);
  EXPECT_NEAR(pFilled->GetMember(0)->At(4, 0), 40, 0.5 * 10 + 1);
  EXPECT_EQ(FillNonMeasuredPoints(nullptr, FALSE), nullptr);
}

TEST(NonMeasuredPointsToBinaryAndCopySamplesAndMask, Basics) {
  auto s = MakeSurface(3, 2, [](int x, int) { return x; });
  AddMask(*s)->Cell(1, 1) = MASK_NOT_MEASURED;
  auto b = NonMeasuredPointsToBinary(s.get(), 2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->m_nx, 7);
  EXPECT_EQ(b->m_ny, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(b->At(x, y), x == 3 && y == 3 ? BINARY_SET : BINARY_CLEARED);

  auto target = MakeSurface(3, 2, [](int, int) { return 0; });
  target->SetNoUsableHeights(TRUE);
  CopySamplesAndMask(target.get(), s.get(), CurrentComputationContext());
  ASSERT_NE(target->GetMask(), nullptr);
  EXPECT_EQ(target->GetMask()->Cell(1, 1), MASK_NOT_MEASURED);
  auto full = MakeSurface(3, 2, [](int x, int y) { return 1000 * x + y; });
  AddMask(*full);  // uniform: dropped
  CopySamplesAndMask(target.get(), full.get(), CurrentComputationContext());
  EXPECT_EQ(target->GetMask(), nullptr);
  EXPECT_FALSE(target->HasNoUsableHeights());
  EXPECT_EQ(target->At(2, 1) - target->At(0, 0), 2001);  // heights kept through the compaction
}

