/*
 * Pins down the transform length chosen for a number of points and the range of cutoffs allowed
 * for a profile or surface. The limits come out in millimetres, from the steps, the extent and the
 * preferences handed in.
 */
#include <gtest/gtest.h>

#include "CutoffLimits.h"
#include "FilterPrefs.h"
#include "KernelTestUtils.h"
#include "ProfileAccess.h"

// A power of two P serves until n reaches 1.25 * P: 1279 still gives 1024, while 1280 gives 2048.
// The result never falls below 8, even for a negative n.
TEST(ChooseFftSize, PowersOfTwoByRange) {
  struct Case {
    int n, size;
  };
  for (Case c : {Case{-5, 8}, Case{0, 8}, Case{9, 8}, Case{10, 16}, Case{19, 16}, Case{20, 32}, Case{1279, 1024},
                 Case{1280, 2048}, Case{20479, 16384}, Case{20480, 32768}, Case{40959, 32768}, Case{40960, 65536},
                 Case{40961, 65536}, Case{81919, 65536}, Case{81920, 131072}, Case{10000000, 1 << 23}})
    EXPECT_EQ(ChooseFftSize(c.n), c.size) << c.n;
}

class CutoffLimitsTest : public RegistryTest {};

TEST_F(CutoffLimitsTest, ProfileAndSurfaceLimits) {
  CKXMatrix16 profile(1001, 1);
  profile.SetStepUnit(AXIS_X, u"\u00B5m");
  profile.SetStep(AXIS_X, 1.0);
  double dMin = -1, dMax = -1;
  GetCutoffLimits(&profile, ReadFilterPrefs(), dMin, dMax);
  // Seven steps of 1 µm make the lower limit, and half of the 1 mm length the upper.
  EXPECT_NEAR(dMin, 0.007, 1e-12);
  EXPECT_NEAR(dMax, 0.5, 1e-12);

  CKXMatrix16 surface(101, 51);
  surface.SetStepUnit(AXIS_X, u"mm");
  surface.SetStepUnit(AXIS_Y, u"mm");
  surface.SetStep(AXIS_X, 0.01);
  surface.SetStep(AXIS_Y, 0.02);
  // Both axes span 1 mm, 100 * 0.01 and 50 * 0.02, so the upper limit is 0.5 again.
  GetCutoffLimits(&surface, ReadFilterPrefs(), dMin, dMax);
  EXPECT_NEAR(dMin, 0.06, 1e-12);
  EXPECT_NEAR(dMax, 0.5, 1e-12);

  // The keys are crossed: a profile reads the one named for surfaces.
  ASSERT_TRUE(ShellWriteProfileInt(u"Filters", u"nMinPtCutoffSurface", 11));
  GetCutoffLimits(&profile, ReadFilterPrefs(), dMin, dMax);
  EXPECT_NEAR(dMin, 0.011, 1e-12);
  GetCutoffLimits(&surface, ReadFilterPrefs(), dMin, dMax);
  EXPECT_NEAR(dMin, 0.06, 1e-12);

  double a = 1, b = 2;
  // Without a studiable the outputs keep what the caller put in them.
  GetCutoffLimits(nullptr, ReadFilterPrefs(), a, b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
}
