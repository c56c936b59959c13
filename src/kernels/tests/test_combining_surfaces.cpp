/*
 * Tests the kernels that combine two or more studiables: correlation, shifted subtraction,
 * patching and profile joining. Most cases cut overlapping pieces from one known function, give
 * them to the kernel and compare the result with that function, so a piece placed one column off
 * shows up as a height error. Heights are read in micrometres through the result's own units,
 * because a kernel may change the Z step or offset. With the fixtures' 1 nm Z step, one sample
 * count is 0.001 um.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ComplexMatrix.h"
#include "ComputationContext.h"
#include "CrossCorrelation.h"
#include "Exceptions.h"
#include "NumbersPrefs.h"
#include "Patching.h"
#include "ProfileJoin.h"
#include "SurfaceFixtures.h"
#include "SurfaceSubtraction.h"

namespace {

// Smooth but non-periodic relief with one clear correlation peak.
LONG Relief(int x, int y) {
  // The modulo term makes neighbours jump: one step in x adds 131 % 97 = 34, so it rises by 34 *
  // 20 = 680 or, on wrapping, falls by 63 * 20 = 1260. A misplaced copy therefore cannot pass for
  // a match.
  return static_cast<LONG>(2000 * std::sin(x * 0.31) * std::cos(y * 0.23) + 900 * std::sin(0.05 * x * y + 1.0) +
                           (x * 131 + y * 71) % 97 * 20);
}

}  // namespace

TEST(CrossCorrelation, SelfCorrelationPeaksAtTheCentre) {
  CKXComplexMatrix a(16, 8), b(16, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      a.Re(x, y) = b.Re(x, y) = static_cast<float>(Relief(x, y));
      a.Im(x, y) = b.Im(x, y) = 0;
    }
  // The correlation is written over the first matrix, so the checks below read it from a. Zero
  // shift lands at the centre, column 16 / 2 = 8 and row 8 / 2 = 4.
  ASSERT_EQ(CrossCorrelateComplex(&a, &b, CProxyBarGraph(nullptr), 1.0, 1.0), 1);
  float best = a.Re(0, 0);
  int bx = 0, by = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      // Two real inputs have a real correlation; the imaginary part may hold only rounding, here
      // up to 1% of the central value.
      EXPECT_NEAR(a.Im(x, y), 0.0, 1e-2 * std::fabs(a.Re(8, 4)));
      if (a.Re(x, y) > best) best = a.Re(x, y), bx = x, by = y;
    }
  EXPECT_EQ(bx, 8);
  EXPECT_EQ(by, 4);

  // A size mismatch must be refused before anything is written, which the unchanged sample of a
  // shows.
  CKXComplexMatrix c(8, 8);
  const float before = a.Re(3, 3);
  EXPECT_EQ(CrossCorrelateComplex(&a, &c, CProxyBarGraph(nullptr), 1.0, 1.0), 0);
  EXPECT_EQ(a.Re(3, 3), before);
  EXPECT_EQ(CrossCorrelateComplex(&a, nullptr, CProxyBarGraph(nullptr), 1.0, 1.0), 0);
}

TEST(SurfaceSubtraction, ShiftedCopyGivesItsShiftAndNoDifference) {
  const int dx = 5, dy = -3;
  auto a = fixtures::Metric(MakeSurface(60, 40, Relief));
  // B's point (i, j) lies on A's point (i + dx, j + dy).
  auto b = fixtures::Metric(MakeSurface(60, 40, [&](int i, int j) { return Relief(i + dx, j + dy); }));
  double sx = 0, sy = 0;
  ASSERT_EQ(FindSurfaceShift(a.get(), b.get(), sx, sy, nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(sx, dx);
  EXPECT_EQ(sy, dy);
  std::unique_ptr<CKXMatrix16> usedA, usedB;
  // The shift leaves 60 - 5 = 55 columns and 40 - 3 = 37 rows in common. Both used surfaces come
  // back cropped to that overlap.
  auto d = SubtractSurfaces(a.get(), b.get(), usedA, usedB, dx, dy, TRUE, nullptr, CurrentComputationContext(), nullptr);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->m_nx, 55);
  EXPECT_EQ(d->m_ny, 37);
  // The tolerance is far below one 0.001 um step, so a difference of a single count fails.
  for (int j = 0; j < d->m_ny; j += 3)
    for (int i = 0; i < d->m_nx; i += 3) EXPECT_NEAR(fixtures::HeightUm(*d, i, j), 0.0, 1e-9);
  ASSERT_TRUE(usedA && usedB);
  EXPECT_EQ(usedA->m_nx, 55);
  EXPECT_EQ(usedB->m_ny, 37);

  // Starting from 1 proves that the search really writes the zero shift.
  double zx = 1, zy = 1;
  ASSERT_EQ(FindSurfaceShift(a.get(), a.get(), zx, zy, nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(zx, 0);
  EXPECT_EQ(zy, 0);
  EXPECT_EQ(FindSurfaceShift(nullptr, a.get(), zx, zy, nullptr, CurrentComputationContext()), 0);
  // Half a period either way (a peak on the first column) is no detected shift.
  auto c = fixtures::Metric(MakeSurface(16, 16, Relief));
  // The columns wrap round, so shifts of +8 and -8 in a width of 16 describe the same surface and
  // neither can be preferred.
  auto half = fixtures::Metric(MakeSurface(16, 16, [](int i, int j) { return Relief((i + 8) % 16, j); }));
  EXPECT_THROW(FindSurfaceShift(c.get(), half.get(), zx, zy, nullptr, CurrentComputationContext()), CUserException);
  // An overlap of one column aborts.
  EXPECT_THROW(SubtractSurfaces(a.get(), b.get(), usedA, usedB, 59, 0, TRUE, nullptr, CurrentComputationContext(), nullptr),
               CUserException);
  // Subtraction throws for a null surface, whereas the shift search above returns 0.
  EXPECT_THROW(SubtractSurfaces(nullptr, b.get(), usedA, usedB, 0, 0, TRUE, nullptr, CurrentComputationContext(), nullptr),
               CUserException);
}

TEST(SurfaceSubtraction, MasksAndWideRange) {
  auto a = fixtures::Metric(MakeSurface(10, 10, [](int x, int) { return 100 * x; }));
  auto b = fixtures::Metric(MakeSurface(10, 10, [](int, int y) { return 10 * y; }));
  CMask* ma = AddMask(*a);
  CMask* mb = AddMask(*b);
  ma->Cell(1, 1) = MASK_NOT_MEASURED;  // B only: minus B
  mb->Cell(2, 2) = MASK_NOT_MEASURED;  // A only: A
  ma->Cell(3, 3) = mb->Cell(3, 3) = MASK_NOT_MEASURED;
  std::unique_ptr<CKXMatrix16> ua, ub;
  auto d = SubtractShiftedSurfaces(a.get(), b.get(), ua, ub, 0, 0, FALSE, FALSE, CurrentComputationContext());
  ASSERT_TRUE(d);
  // Both surfaces are measured here: 100 * 4 - 10 * 5 = 350 counts of 1 nm, or 0.35 um.
  EXPECT_NEAR(fixtures::HeightUm(*d, 4, 5), 0.001 * (400 - 50), 1e-9);
  // A point missing from one surface counts as zero there. At (1, 1) only B exists, giving -10,
  // which is 360 counts below the reference point.
  EXPECT_NEAR(fixtures::HeightUm(*d, 1, 1) - fixtures::HeightUm(*d, 4, 5), 0.001 * (-10 - 350), 1e-9);
  EXPECT_NEAR(fixtures::HeightUm(*d, 2, 2) - fixtures::HeightUm(*d, 4, 5), 0.001 * (200 - 350), 1e-9);
  // Only a point missing from both surfaces stays a hole.
  EXPECT_EQ(d->GetMask()->Cell(3, 3), MASK_NOT_MEASURED);
  EXPECT_EQ(d->GetMask()->Cell(2, 2), MASK_MEASURED);

  // Differences beyond 32 bits: the Z step grows and no sample wraps.
  auto big = fixtures::Metric(MakeSurface(10, 10, [](int x, int) { return x < 5 ? 2000000000 : -2000000000; }));
  auto neg = fixtures::Metric(MakeSurface(10, 10, [](int x, int) { return x < 5 ? -2000000000 : 2000000000; }));
  auto w = SubtractShiftedSurfaces(big.get(), neg.get(), ua, ub, 0, 0, FALSE, TRUE, CurrentComputationContext());
  ASSERT_TRUE(w);
  // A difference of 4e9 counts against a 32-bit limit of about 2.147e9 needs a step at least 1.86
  // times larger; the test asks for more than 1.5.
  EXPECT_GT(w->GetStepMm(AXIS_Z), 1.5 * big->GetStepMm(AXIS_Z));
  // 4e9 counts of 1 nm are 4e6 um. The tolerance of 0.01 um leaves room for rounding to the
  // coarser step.
  EXPECT_NEAR(fixtures::HeightUm(*w, 0, 0), 4.0e6, 1e-2);
  EXPECT_NEAR(fixtures::HeightUm(*w, 9, 0), -4.0e6, 1e-2);

  auto other = fixtures::Metric(MakeSurface(10, 10, [](int, int) { return 0; }));
  // Different X step units give null, not an exception.
  other->SetStepUnit(AXIS_X, u"mm");
  EXPECT_FALSE(SubtractShiftedSurfaces(a.get(), other.get(), ua, ub, 0, 0, FALSE, FALSE, CurrentComputationContext()));
}

TEST(Patching, TwoHalvesOfAPlaneGiveThePlane) {
  auto plane = [](int x, int y) { return static_cast<LONG>(3 * x - 2 * y + 500); };
  // Columns 0..59 and 40..99 of one plane on a 1 um grid.
  auto left = fixtures::Metric(MakeSurface(60, 30, plane));
  auto right = fixtures::Metric(MakeSurface(60, 30, [&](int x, int y) { return plane(x + 40, y); }));
  // 0.040 mm is 40 steps of 1 um, which puts the right half at column 40 and the total at 40 + 60
  // = 100 columns.
  right->SetAxisOffset(AXIS_X, 0.040);  // mm
  int cols = 0, rows = 0;
  auto r = PatchSurfaces({left.get(), right.get()}, cols, rows, FALSE, 0, 0, FALSE, nullptr, CurrentComputationContext());
  ASSERT_TRUE(r);
  EXPECT_EQ(cols, 100);
  EXPECT_EQ(rows, 30);
  ASSERT_EQ(r->m_nx, 100);
  for (int y = 0; y < 30; y += 5)
    for (int x = 0; x < 100; x += 3) EXPECT_NEAR(fixtures::HeightUm(*r, x, y), 0.001 * plane(x, y), 1e-9);

  // One surface: a copy, its size as the natural size.
  auto one = PatchSurfaces({left.get()}, cols, rows, FALSE, 0, 0, FALSE, nullptr, CurrentComputationContext());
  ASSERT_TRUE(one);
  EXPECT_EQ(cols, 60);
  EXPECT_EQ(rows, 30);
  // An empty list gives null and also resets the reported size.
  EXPECT_FALSE(PatchSurfaces({}, cols, rows, FALSE, 0, 0, FALSE, nullptr, CurrentComputationContext()));
  EXPECT_EQ(cols, 0);
  EXPECT_FALSE(PatchSurfaces({left.get(), right.get()}, cols, rows, TRUE, 1, 1, FALSE, nullptr, CurrentComputationContext()));
}

TEST(Patching, GridOriginsGapsAndOverlapMeans) {
  // An offset on the grid gives that column whatever the rounding of the division.
  EXPECT_EQ(FirstIndexAtOrAfter(100.0), 100);
  // Deviations of 1e-8 snap to the whole number from both sides; a plain ceiling would turn
  // 100.00000001 into 101, as it rightly does 100.3.
  EXPECT_EQ(FirstIndexAtOrAfter(99.99999999), 100);
  EXPECT_EQ(FirstIndexAtOrAfter(100.00000001), 100);
  EXPECT_EQ(FirstIndexAtOrAfter(100.3), 101);
  // 0.01 mm steps and 1 mm apart.
  auto a = fixtures::Metric(MakeSurface(120, 4, [](int, int) { return 10; }));
  auto b = fixtures::Metric(MakeSurface(120, 4, [](int, int) { return 21; }));
  // Steps of 10 um put an offset of 1.0 mm at column 100. The result is 100 + 120 = 220 columns
  // wide, and both surfaces cover columns 100 to 119.
  for (auto* m : {a.get(), b.get()}) m->SetStep(AXIS_X, 10.0);
  b->SetAxisOffset(AXIS_X, 1.0);
  int cols = 0, rows = 0;
  auto r = PatchSurfaces({a.get(), b.get()}, cols, rows, FALSE, 0, 0, FALSE, nullptr, CurrentComputationContext());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->m_nx, 220);
  EXPECT_NEAR(fixtures::HeightUm(*r, 99, 1), 0.010, 1e-9);
  EXPECT_NEAR(fixtures::HeightUm(*r, 100, 1), 0.015, 1e-9);  // (10 + 21) / 2 truncated
  EXPECT_NEAR(fixtures::HeightUm(*r, 119, 1), 0.015, 1e-9);
  EXPECT_NEAR(fixtures::HeightUm(*r, 120, 1), 0.021, 1e-9);

  // Surfaces 10 columns apart leave a non-measured gap.
  b->SetAxisOffset(AXIS_X, 1.29);
  r = PatchSurfaces({a.get(), b.get()}, cols, rows, FALSE, 0, 0, FALSE, nullptr, CurrentComputationContext());
  ASSERT_TRUE(r && r->GetMask());
  // 1.29 mm is column 129, so the width is 129 + 120 = 249. The first surface ends at column 119,
  // and columns 120 to 128 belong to neither.
  EXPECT_EQ(r->m_nx, 249);
  EXPECT_EQ(r->GetMask()->Cell(119, 0), MASK_MEASURED);
  EXPECT_EQ(r->GetMask()->Cell(120, 0), MASK_NOT_MEASURED);
  EXPECT_EQ(r->GetMask()->Cell(128, 0), MASK_NOT_MEASURED);
  EXPECT_EQ(r->GetMask()->Cell(129, 0), MASK_MEASURED);
}

TEST(ProfileJoin, OverlappingHalvesGiveTheProfile) {
  auto profile = [](int x) { return static_cast<LONG>(1000 * std::sin(x * 0.05) + 3 * x); };
  auto p1 = fixtures::Metric(MakeSurface(1000, 1, [&](int x, int) { return profile(x); }));
  auto p2 = fixtures::Metric(MakeSurface(1000, 1, [&](int x, int) { return profile(x + 989); }));
  auto j = JoinTwoProfiles(p1.get(), p2.get(), FALSE, FALSE, 0.010, CurrentComputationContext());  // 10 steps: 11 points
  ASSERT_TRUE(j);
  // The 11 shared points are counted once: 1000 + 1000 - 11 = 1989. The second profile starts at
  // column 989, matching the x + 989 it was built with.
  ASSERT_EQ(j->m_nx, 1989);
  for (int x = 0; x < 1989; x += 7) EXPECT_NEAR(fixtures::HeightUm(*j, x, 0), 0.001 * profile(x), 1e-9);

  // Aligned: a raised second profile comes back onto the first.
  auto raised = fixtures::Metric(MakeSurface(1000, 1, [&](int x, int) { return profile(x + 989) + 5000; }));
  j = JoinTwoProfiles(p1.get(), raised.get(), FALSE, TRUE, 0.010, CurrentComputationContext());
  ASSERT_TRUE(j);
  // Comparing a height difference cancels any shift common to the whole result. Column 100 comes
  // from the first profile alone and column 1500 from the second, so a leftover of the 5000 counts
  // would show; two counts are allowed.
  EXPECT_NEAR(fixtures::HeightUm(*j, 1500, 0) - fixtures::HeightUm(*j, 100, 0), 0.001 * (profile(1500) - profile(100)),
              2e-3);

  // Absolute offsets: a profile with +1 um of offset is raised by 1 um.
  auto off = fixtures::Metric(MakeSurface(1000, 1, [&](int x, int) { return profile(x + 989); }));
  off->m_dZOffset = 1.0;  // um
  // Both profiles are marked absolute in Z, so the offset counts as a real height and must survive
  // the join.
  off->m_bZAbsolute = p1->m_bZAbsolute = TRUE;
  j = JoinTwoProfiles(p1.get(), off.get(), FALSE, FALSE, 0.010, CurrentComputationContext());
  ASSERT_TRUE(j);
  EXPECT_NEAR(fixtures::HeightUm(*j, 1500, 0) - 0.001 * profile(1500), 1.0, 1e-9);
  EXPECT_NEAR(fixtures::HeightUm(*j, 100, 0), 0.001 * profile(100), 1e-9);

  EXPECT_FALSE(JoinTwoProfiles(p1.get(), p2.get(), FALSE, FALSE, 0.0, CurrentComputationContext()));
  // An overlap of 5 mm is longer than the profiles, which span 999 steps or 0.999 mm; like a zero
  // overlap, it gives null.
  EXPECT_FALSE(JoinTwoProfiles(p1.get(), p2.get(), FALSE, FALSE, 5.0, CurrentComputationContext()));
  auto coarse = fixtures::Metric(MakeSurface(1000, 1, [&](int x, int) { return profile(x); }));
  // A step 2% larger than the first profile's is enough for a refusal.
  coarse->SetStep(AXIS_X, 1.02);
  EXPECT_FALSE(JoinTwoProfiles(p1.get(), coarse.get(), FALSE, FALSE, 0.010, CurrentComputationContext()));
  EXPECT_TRUE(JoinTwoProfiles(p1.get(), p2.get(), TRUE, FALSE, 0.010, CurrentComputationContext()));
}

// A stored Z offset is a file's value: one past every height (or no number) moves its profile as far as
// the heights reach, its own way, or (no number) not at all, and never wraps round to the other end.
TEST(ProfileJoin, HostileZOffsetsMoveTheirProfileTheirWayAndNoFurther) {
  auto profile = [](int x) { return static_cast<LONG>(1000 * std::sin(x * 0.05) + 3 * x); };
  struct Case {
    double dOffsetUm;
    const char* pszWhy;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // 1e19 is past 2^63, about 9.22e18, even before it is scaled to counts, and 1e300 is far beyond
  // any integer yet still finite. Infinity and NaN are separate cases.
  for (const Case& c : {Case{1e300, "far above"}, Case{-1e300, "far below"}, Case{1e19, "just past 64 bits"},
                        Case{-1e19, "just past 64 bits below"}, Case{inf, "infinite"}, Case{-inf, "infinite below"},
                        Case{nan, "no number"}}) {
    SCOPED_TRACE(c.pszWhy);
    auto p1 = fixtures::Metric(MakeSurface(1000, 1, [&](int x, int) { return profile(x); }));
    auto p2 = fixtures::Metric(MakeSurface(1000, 1, [&](int x, int) { return profile(x + 989); }));
    p2->m_dZOffset = c.dOffsetUm;
    p1->m_bZAbsolute = p2->m_bZAbsolute = TRUE;
    auto j = JoinTwoProfiles(p1.get(), p2.get(), FALSE, FALSE, 0.010, CurrentComputationContext());
    ASSERT_TRUE(j);
    ASSERT_EQ(j->m_nx, 1989);
    // Heights of 1 nm steps; a joined range past 2^28 steps is compacted by halving, a few nm at most.
    EXPECT_NEAR(fixtures::HeightUm(*j, 100, 0), 0.001 * profile(100), 0.01);
    // NaN is tested first because it compares false with everything and would otherwise fall
    // through to the minimum. With a 32-bit LONG the upper limit is 2147483647 counts, or
    // 2147483.647 um.
    const double dExpectedUm = std::isnan(c.dOffsetUm) ? 0.001 * profile(1500)
                               : c.dOffsetUm > 0       ? 0.001 * std::numeric_limits<LONG>::max()
                                                       : 0.001 * std::numeric_limits<LONG>::min();
    // Column 1500 lies past the first profile's end at 999, so it shows the second profile alone;
    // column 100 above shows that the first did not move.
    EXPECT_NEAR(fixtures::HeightUm(*j, 1500, 0), dExpectedUm, 0.01);
  }
}

TEST(ProfileJoin, AnOverlapOfNSharedPointsSpansNMinusOneSteps) {
  auto profile = [](int x) { return static_cast<LONG>(1000 * std::sin(x * 0.05) + 3 * x); };
  auto p1 = fixtures::Metric(MakeSurface(1000, 1, [&](int x, int) { return profile(x); }));
  // Overlaps as a user types them or offsets give them: decimals whose quotient by the step falls
  // just short of the whole number.
  struct Case {
    double dOverlapMm;
    int nShared;
  };
  // 0.051 mm is 51 steps, hence 52 points; cutting a quotient just under 51 down to 50 would lose
  // one. 0.0995 mm is 99.5 steps and must give 99 steps and 100 points, so a true half is not
  // rounded up.
  for (const Case& c : {Case{0.051, 52}, Case{0.087, 88}, Case{0.119, 120}, Case{0.199, 200}, Case{0.0995, 100}}) {
    SCOPED_TRACE(c.nShared);
    // The second profile starts at column 1000 - nShared, for example 948 for 52 shared points.
    auto p2 = fixtures::Metric(MakeSurface(1000, 1, [&](int x, int) { return profile(x + 1000 - c.nShared); }));
    auto j = JoinTwoProfiles(p1.get(), p2.get(), FALSE, FALSE, c.dOverlapMm, CurrentComputationContext());
    ASSERT_TRUE(j);
    // Shared points count once, so 52 of them give 2000 - 52 = 1948 columns.
    ASSERT_EQ(j->m_nx, 2000 - c.nShared);
    for (int x = 0; x < j->m_nx; x += 11) ASSERT_NEAR(fixtures::HeightUm(*j, x, 0), 0.001 * profile(x), 1e-9) << x;
  }
}
