#include <gtest/gtest.h>

#include <cmath>

#include "ComputationSettings.h"
#include "FilteredParameterGroup.h"
#include "NoValue.h"
#include "ParameterTestProfiles.h"

TEST(MeanCrossingSpacing, UpCrossingsFromTheStart) {
  // Below 0 until index 10, above until 20, below until 30, above after: up-crossings at 10 and 30,
  // so 30 / 2 = 15 steps of 1 um = 0.015 mm.
  auto p = MakeTestProfile(40, 1.0, 1.0, [](int i) { return (i < 10 || (i >= 20 && i < 30)) ? -5.0 : 5.0; });
  double d = 0;
  MeanCrossingSpacing(p.get(), d);
  EXPECT_NEAR(d, 0.015, 1e-12);
  // Zero samples change nothing: a run of zeros between negatives is no crossing.
  auto z = MakeTestProfile(40, 1.0, 1.0, [](int i) { return i < 10 ? -5.0 : i < 20 ? 0.0 : i < 30 ? -5.0 : 5.0; });
  MeanCrossingSpacing(z.get(), d);
  EXPECT_NEAR(d, 0.030, 1e-12);
}

TEST(MeanCrossingSpacing, NoUpCrossingHasNoValue) {
  double d = 0;
  auto p = MakeTestProfile(50, 1.0, 1.0, [](int i) { return 3.0 + i % 4; });
  MeanCrossingSpacing(p.get(), d);
  EXPECT_EQ(d, NO_VALUE);
  MeanCrossingSpacing(nullptr, d);
  EXPECT_EQ(d, NO_VALUE);
}

TEST(MeanCrossingSpacing, NonMeasuredPointsAreSkipped) {
  // The non-measured points hold a positive spike inside a negative run: no crossing there.
  auto p = MakeTestProfile(40, 1.0, 1.0, [](int i) { return i < 20 ? -5.0 : 5.0; });
  p->GetSamples()[8] = 100;
  CMask* pMask = AddMeasuredMask(*p);
  pMask->Cell(8, 0) = MASK_NOT_MEASURED;
  double d = 0;
  MeanCrossingSpacing(p.get(), d);
  EXPECT_NEAR(d, 0.020, 1e-12);
}

TEST(FilteredParameterGroup, SineThroughTheGroup) {
  // a = 1 um, wavelength 0.1 mm over 12 mm: the roughness keeps the sine, the waviness loses it.
  auto p = MakeSine(12001, 100, 1000);
  double v[7];
  for (double& d : v) d = NO_VALUE;
  ComputeFilteredParameterGroup(p.get(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], ParameterComputationContext());
  const double ra = 2.0 / M_PI;
  EXPECT_NEAR(v[0], ra, 0.005);  // Rg
  EXPECT_LT(v[2], 0.1 * ra);      // Ts
  EXPECT_NEAR(v[3], ra, 0.01);   // Ra1
  EXPECT_NEAR(v[5], ra, 0.01);   // Ra2
  EXPECT_NEAR(v[4], 100, 2);     // Np1: ten times 10 peaks per mm
  EXPECT_NEAR(v[6], 100, 2);
  EXPECT_EQ(v[4], std::round(v[4]));
}

TEST(FilteredParameterGroup, FailedFilteringLeavesOutputs) {
  // 0.5 mm is shorter than every cut-off: only Rg comes back.
  auto p = MakeSine(501, 100, 1000);
  double v[7] = {1, 2, 3, 4, 5, 6, 7};
  ComputeFilteredParameterGroup(p.get(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], ParameterComputationContext());
  EXPECT_NEAR(v[0], 2.0 / M_PI, 0.01);
  for (int i = 1; i < 7; ++i) EXPECT_EQ(v[i], i + 1.0) << i;
}
