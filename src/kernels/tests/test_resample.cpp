/*
 * Checks the resampling of profiles, surfaces and discs to another number of points or to a shared
 * step. Sources are mostly planes, for which linear interpolation must give back the plane itself,
 * so each expected height can be computed. Results come back through owning pointers passed by
 * reference, and several tests reuse or prefill them to see whether a call replaces, clears or
 * leaves them. For the functions that match two inputs, a null output after success means that the
 * input already fits and is to be used as it is.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FakeBarGraph.h"
#include "KernelTestUtils.h"
#include "Resample.h"
#include "SharedKernels.h"
#include "ComputationContext.h"

namespace {

// A plane sampled on nx x ny points over 0..(n-1) steps of 1 um, heights z = a x + b y (x, y in
// points), Z step 1 nm.
std::unique_ptr<CKXMatrix16> Plane(int nx, int ny, double a, double b) {
  // Heights are rounded to whole nanometres, so slopes that are not integers follow the plane only
  // to within half a unit.
  auto p = MakeSurface(nx, ny, [&](int x, int y) { return static_cast<LONG>(std::lround(a * x + b * y)); });
  p->SetStepUnit(AXIS_X, u"\u00B5m");
  p->SetStepUnit(AXIS_Y, u"\u00B5m");
  p->SetStepUnit(AXIS_Z, u"nm");
  return p;
}

// Goes through the Z step and offset because rescaling changes both: raw samples of two matrices
// can differ while their heights agree.
double HeightMm(const CKXMatrix16& m, int x, int y) {
  return m.At(x, y) * m.GetStepMm(AXIS_Z) + m.GetAxisOffsetMm(AXIS_Z);
}

}  // namespace

TEST(ResampleMatrix16, SameSizeWithoutRescaleIsACopy) {
  auto s = Plane(6, 4, 30, 7);
  AddMask(*s)->Cell(2, 2) = MASK_NOT_MEASURED;
  std::unique_ptr<CKXMatrix16> out;
  // The numbers after out are the new size and the count of Z levels; the second and third flags
  // turn on Z rescaling and compacting. Compacting is on here and must still leave the samples
  // unchanged.
  ASSERT_EQ(ResampleMatrix16(s.get(), out, 6, 4, 0, FALSE, FALSE, TRUE, nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(Samples(*out), Samples(*s));
  ASSERT_NE(out->GetMask(), nullptr);
  EXPECT_TRUE(out->GetMask()->IsEqual(s->GetMask()));
}

TEST(ResampleMatrix16, BilinearOnLinearDataKeepsTheHeights) {
  auto s = Plane(11, 6, 1000, -300);
  struct Case {
    int nx, ny;
  };
  // Finer on both axes, coarser on both, then one axis at a time with the other left at its size.
  for (Case c : {Case{21, 11}, Case{6, 3}, Case{41, 6}, Case{11, 16}}) {
    std::unique_ptr<CKXMatrix16> out;
    ASSERT_EQ(ResampleMatrix16(s.get(), out, c.nx, c.ny, 0, FALSE, FALSE, FALSE, nullptr, CurrentComputationContext()), 1);
    ASSERT_EQ(out->m_nx, c.nx);
    ASSERT_EQ(out->m_ny, c.ny);
    // The extent is kept.
    EXPECT_NEAR(out->GetXLengthMm(), s->GetXLengthMm(), 1e-12);
    EXPECT_NEAR(out->GetYLengthMm(), s->GetYLengthMm(), 1e-12);
    for (int j = 0; j < c.ny; ++j)
      for (int i = 0; i < c.nx; ++i) {
        // The first and last points stay in place, so the 10 source steps are shared among nx - 1
        // output steps: with 21 columns, i = 1 falls at x = 0.5. The tolerance of 0.5 is the
        // rounding to an integer sample.
        const double x = i * 10.0 / (c.nx - 1), y = j * 5.0 / (c.ny - 1);
        EXPECT_NEAR(out->At(i, j), 1000 * x - 300 * y, 0.5 + 1e-9) << i << "," << j;
      }
    // The last column maps exactly onto the last source column.
    EXPECT_EQ(out->At(c.nx - 1, 0), s->At(10, 0));
  }
}

TEST(ResampleMatrix16, SingleOutputRowIsRowZero) {
  auto s = Plane(5, 4, 10, 1000);
  std::unique_ptr<CKXMatrix16> out;
  // With one row, the ratio of steps along Y would divide by ny - 1 = 0. Row 0 is taken instead,
  // so the slope of 1000 per row must not show; 9 columns over 4 steps rise by 10 / 2 = 5 each.
  ASSERT_EQ(ResampleMatrix16(s.get(), out, 9, 1, 0, FALSE, FALSE, FALSE, nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(out->m_ny, 1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out->At(i, 0), 5 * i);
}

TEST(ResampleMatrix16, RescaleZQuantisesToTheLevelsAndKeepsHeights) {
  auto s = Plane(50, 1, 37, 0);  // 0 .. 1813
  std::unique_ptr<CKXMatrix16> out;
  // The range of 1813 nm is spread over 100 levels of about 18 nm. Heights may therefore be off by
  // one level, which is the tolerance used below.
  ASSERT_EQ(ResampleMatrix16(s.get(), out, 99, 1, 100, FALSE, TRUE, FALSE, nullptr, CurrentComputationContext()), 1);
  EXPECT_NEAR(out->GetZMax() - out->GetZMin(), 100, 1);
  for (int i = 0; i < 99; ++i) {
    const double x = i * 49.0 / 98;
    EXPECT_NEAR(HeightMm(*out, i, 0), 37 * x * 1e-6, 1813e-6 / 100) << i;
  }
  // Compacting keeps the heights as well.
  ASSERT_EQ(ResampleMatrix16(s.get(), out, 99, 1, 100, FALSE, TRUE, TRUE, nullptr, CurrentComputationContext()), 1);
  EXPECT_NEAR(HeightMm(*out, 98, 0), 1813e-6, 1813e-6 / 100);

  // A placeholder keeps its Z step and samples unscaled.
  s->SetNoUsableHeights(TRUE);
  ASSERT_EQ(ResampleMatrix16(s.get(), out, 50, 1, 10, FALSE, TRUE, FALSE, nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(out->GetStep(AXIS_Z), s->GetStep(AXIS_Z));
  EXPECT_EQ(Samples(*out), Samples(*s));
  // A flat profile resamples without failing.
  auto flat = Plane(10, 1, 0, 0);
  ASSERT_EQ(ResampleMatrix16(flat.get(), out, 20, 1, 0, FALSE, TRUE, TRUE, nullptr, CurrentComputationContext()), 1);
}

TEST(ResampleMatrix16, MaskedSourceGoesThroughTheAxisKernels) {
  auto s = Plane(9, 9, 100, 10);
  AddMask(*s)->Cell(4, 4) = MASK_NOT_MEASURED;
  std::unique_ptr<CKXMatrix16> out;
  ASSERT_EQ(ResampleMatrix16(s.get(), out, 17, 17, 0, FALSE, FALSE, FALSE, nullptr, CurrentComputationContext()), 1);
  ASSERT_NE(out->GetMask(), nullptr);
  // 17 points over 8 source steps are half a step apart, so output (8, 8) lies exactly on the hole
  // at (4, 4).
  EXPECT_EQ(out->GetMask()->Cell(8, 8), MASK_NOT_MEASURED);
  EXPECT_EQ(out->GetMask()->Cell(0, 0), MASK_MEASURED);
  EXPECT_EQ(out->At(0, 0), 0);
}

TEST(ResampleMatrix16, CancelAndBadArguments) {
  auto s = Plane(20, 40, 1, 1);
  // Prefilled so that the null check below proves that a cancelled call clears the output and
  // leaves no old result behind.
  std::unique_ptr<CKXMatrix16> out = std::make_unique<CKXMatrix16>(2, 2);
  CFakeBarGraph bar(2);
  EXPECT_EQ(ResampleMatrix16(s.get(), out, 30, 60, 0, TRUE, FALSE, FALSE, nullptr, CurrentComputationContext(), CProxyBarGraph(&bar)), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(bar.m_nTextId, 506u);
  EXPECT_EQ(ResampleMatrix16(nullptr, out, 3, 3, 0, FALSE, FALSE, FALSE, nullptr, CurrentComputationContext()), 0);
  EXPECT_EQ(ResampleMatrix16(s.get(), out, 0, 3, 0, FALSE, FALSE, FALSE, nullptr, CurrentComputationContext()), 0);
  // The out may own the source.
  out = Plane(5, 5, 2, 3);
  // Source and output are the same object here, so the source must stay alive until the new matrix
  // is complete. Output (8, 8) falls on source point (4, 4).
  ASSERT_EQ(ResampleMatrix16(out.get(), out, 9, 9, 0, FALSE, FALSE, FALSE, nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(out->At(8, 8), 2 * 4 + 3 * 4);
}

TEST(ResampleToCommonStep, NearlyEqualStepsKeepTheInputs) {
  auto a = Plane(100, 1, 3, 0), b = Plane(80, 1, 5, 0);
  // Only o1 starts filled: the call must reset it, or a caller would take the old matrix for a
  // resampled one. The lengths differ, 100 and 80 points, but only the steps count.
  std::unique_ptr<CKXMatrix16> o1 = std::make_unique<CKXMatrix16>(1, 1), o2;
  ASSERT_TRUE(ResampleToCommonStep(a.get(), b.get(), o1, o2, nullptr, CurrentComputationContext()));
  EXPECT_EQ(o1, nullptr);
  EXPECT_EQ(o2, nullptr);
  EXPECT_FALSE(ResampleToCommonStep(nullptr, b.get(), o1, o2, nullptr, CurrentComputationContext()));
}

TEST(ResampleToCommonStep, BringsBothToTheFinerSteps) {
  auto a = Plane(101, 1, 20, 0);  // step 1 um
  auto b = Plane(51, 1, 40, 0);
  // 50 steps of 2 um cover the same 100 um as the 100 steps of the first profile, so the finer
  // step brings it to 101 points.
  b->SetStep(AXIS_X, 2.0);  // 2 um, same length
  b->SetStep(AXIS_Z, 4.0);  // 4 nm
  std::unique_ptr<CKXMatrix16> o1, o2;
  ASSERT_TRUE(ResampleToCommonStep(a.get(), b.get(), o1, o2, nullptr, CurrentComputationContext()));
  EXPECT_EQ(o1, nullptr);  // a has both steps already
  ASSERT_NE(o2, nullptr);
  EXPECT_EQ(o2->m_nx, 101);
  EXPECT_NEAR(o2->GetStepMm(AXIS_X), 0.001, 1e-12);
  EXPECT_NEAR(o2->GetStepMm(AXIS_Z), 1e-6, 1e-12);
  // Points 100 and 50 are the same place, the end of both profiles: 2000 samples x 4 nm = 8000 nm.
  EXPECT_NEAR(HeightMm(*o2, 100, 0), HeightMm(*b, 50, 0), 2e-6);
}

TEST(ResampleToCommonStep, LongProfilesAreCappedInPoints) {
  auto a = MakeSurface(600000, 1, [](int x, int) { return x % 1000; });
  a->SetStepUnit(AXIS_X, u"\u00B5m");
  auto b = MakeSurface(1000, 1, [](int x, int) { return x; });
  b->SetStepUnit(AXIS_X, u"\u00B5m");
  b->SetStep(AXIS_X, 0.5);  // finer, but a (600 mm) would then need 1.2 million points
  std::unique_ptr<CKXMatrix16> o1, o2;
  ASSERT_TRUE(ResampleToCommonStep(a.get(), b.get(), o1, o2, nullptr, CurrentComputationContext()));
  // Either output may be null, in which case the input itself is the result to measure.
  const int n1 = o1 ? o1->m_nx : a->m_nx, n2 = o2 ? o2->m_nx : b->m_nx;
  EXPECT_LE(n1, 600001);
  EXPECT_LE(n2, 600001);
  const double s1 = o1 ? o1->GetStepMm(AXIS_X) : a->GetStepMm(AXIS_X);
  const double s2 = o2 ? o2->GetStepMm(AXIS_X) : b->GetStepMm(AXIS_X);
  // The common step grows to 600 mm / 600000; the counts are truncated, so the steps agree to a
  // point in the length of the shorter profile.
  EXPECT_NEAR(s1, 0.001, 1e-8);
  // The short profile is 499.5 um long, so losing a fraction of a step changes its step by about 1
  // in 500, within the 1 in 400 allowed.
  EXPECT_NEAR(s2, s1, s1 / 400);
}

TEST(ResampleSurfaceToMatch, KindsLimitsAndSteps) {
  auto p = Plane(10, 1, 1, 0), s = Plane(10, 10, 1, 1);
  std::unique_ptr<CKXMatrix16> oa = std::make_unique<CKXMatrix16>(1, 1), ob;
  // A profile against a surface is refused before the outputs are touched, whereas the refusal for
  // size further down clears both.
  EXPECT_EQ(ResampleSurfaceToMatch(p.get(), s.get(), oa, ob, FALSE, FALSE, nullptr, CurrentComputationContext()), 0);
  EXPECT_NE(oa, nullptr);  // untouched

  auto big = Plane(3000, 2, 1, 1);
  auto fine = Plane(10, 2, 1, 1);
  fine->SetStep(AXIS_X, 0.5);
  // At the finer step of 0.5 um the 3000 columns would become 6000, which is over the limit.
  EXPECT_EQ(ResampleSurfaceToMatch(big.get(), fine.get(), oa, ob, FALSE, FALSE, nullptr, CurrentComputationContext()), 0);  // 6000 points
  EXPECT_EQ(oa, nullptr);
  EXPECT_EQ(ob, nullptr);

  auto a = Plane(20, 10, 10, 100);
  auto b = Plane(10, 10, 10, 100);
  b->SetStep(AXIS_X, 2.0);
  b->SetStepUnit(AXIS_Y, u"mm");
  b->SetStep(AXIS_Y, 0.0005);
  // Each axis takes the finer of the two steps, whichever surface it comes from: 1 um in X from a,
  // 0.5 um in Y from b. So a goes from 10 to 20 rows and b from 10 to 20 columns.
  ASSERT_EQ(ResampleSurfaceToMatch(a.get(), b.get(), oa, ob, FALSE, FALSE, nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(oa->m_nx, 20);
  EXPECT_EQ(oa->m_ny, 20);
  EXPECT_EQ(ob->m_nx, 20);
  EXPECT_EQ(ob->m_ny, 10);
  EXPECT_NEAR(oa->GetStepMm(AXIS_Y), 0.0005, 1e-15);
  EXPECT_NEAR(oa->GetStepMm(AXIS_X), 0.001, 1e-15);
  EXPECT_NEAR(ob->GetStepMm(AXIS_X), 0.001, 1e-15);
  EXPECT_NEAR(ob->GetStepMm(AXIS_Y), 0.0005, 1e-15);
  EXPECT_EQ(ob->GetStepUnit(AXIS_Y), oa->GetStepUnit(AXIS_Y));
}

TEST(ResampleProfileForMotifs, ReachesTheMotifStep) {
  // Finer steps and one already equal to the target of 4 um must all give a new profile at that
  // step: 4000 steps of 3 um become 3000 of 4 um. The length may fall short by about one output
  // step.
  for (double dStepUm : {0.5, 1.0, 3.0, 4.0}) {
    auto p = Plane(4001, 1, 5, 0);
    p->SetStep(AXIS_X, dStepUm);
    auto out = ResampleProfileForMotifs(p.get(), nullptr, CurrentComputationContext());
    ASSERT_NE(out, nullptr) << dStepUm;
    EXPECT_NEAR(out->GetStepMm(AXIS_X), 0.004, 0.004 * 0.01) << dStepUm;
    EXPECT_NEAR(out->GetXLengthMm(), p->GetXLengthMm(), 0.0041) << dStepUm;
  }
  EXPECT_EQ(ResampleProfileForMotifs(nullptr, nullptr, CurrentComputationContext()), nullptr);
}

TEST(ResampleDisc, InterpolatesAnglesAndWrapsThroughTheCentre) {
  CDiscMatrix disc(8, 8);
  // Columns are radii and rows are angles: 8 rows of 45 degrees. The weights of 100 and 10 tell a
  // mistake in radius from one in angle.
  for (int a = 0; a < 8; ++a)
    for (int r = 0; r < 8; ++r) disc.At(r, a) = 100 * r + 10 * a;
  disc.SetStepUnit(AXIS_Y, u"\u00B0");
  disc.SetLengthUnit(AXIS_Y, u"\u00B0");
  disc.SetUnitRatio(AXIS_Y, 1.0);
  disc.SetStep(AXIS_Y, 45.0);
  disc.RecomputeZRange();
  ASSERT_EQ(disc.GetStudiableType(), STUDIABLE_DISC);

  std::unique_ptr<CDiscMatrix> out;
  ASSERT_EQ(ResampleDisc(&disc, out, 8, 16, nullptr, CurrentComputationContext()), 1);
  ASSERT_EQ(out->m_nx, 8);
  ASSERT_EQ(out->m_ny, 16);
  EXPECT_NEAR(out->GetStep(AXIS_Y), 22.5, 1e-9);
  // Output row t lies at source row t / 2, which gives 10 x t / 2 = 5 t. Row 14 falls on source
  // row 7, the last one, and row 15 lies beyond it.
  for (int t = 0; t < 15; ++t)
    for (int r = 0; r < 8; ++r) EXPECT_EQ(out->At(r, t), 100 * r + 5 * t) << r << "," << t;
  // Half-way past the last row: toward row 0 at the mirrored radius.
  for (int r = 0; r < 8; ++r) EXPECT_NEAR(out->At(r, 15), (100 * r + 70 + 100 * (7 - r)) / 2.0, 1) << r;

  ASSERT_EQ(ResampleDisc(&disc, out, 15, 8, nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(out->m_nx, 15);
  EXPECT_EQ(ResampleDisc(nullptr, out, 8, 8, nullptr, CurrentComputationContext()), 0);
  EXPECT_EQ(out, nullptr);
}

TEST(ResampleNearest, SameSizeAndHalving) {
  CKXMatrix16 m(4, 2);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) m.At(i, j) = i + 10 * j;
  m.SetZRange(0, 13);
  m.m_dXStep = 0.5;
  std::unique_ptr<CKXMatrix16> same(ResampleNearestMatrix16(&m, 4, 2, FALSE, nullptr, CurrentComputationContext()));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->At(3, 1), 13);
  EXPECT_DOUBLE_EQ(same->m_dXStep, 0.5);
  // Halving picks columns 0 and 2 without averaging. The step follows the ratio of point counts,
  // 0.5 x 4 / 2 = 1.0, and not the ratio of intervals as in ResampleMatrix16.
  std::unique_ptr<CKXMatrix16> half(ResampleNearestMatrix16(&m, 2, 2, FALSE, nullptr, CurrentComputationContext()));
  ASSERT_TRUE(half);
  EXPECT_EQ(half->At(0, 0), 0);
  EXPECT_EQ(half->At(1, 0), 2);
  EXPECT_DOUBLE_EQ(half->m_dXStep, 1.0);
}
