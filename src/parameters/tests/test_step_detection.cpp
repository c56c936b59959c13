/*
 * Checks step detection on synthetic grooves whose depth and edges are known to the point.
 * BuildStepZones marks low and high zones in a mask; later calls widen these, narrow them to one
 * step, or use them to level the profile and measure heights. The mask and the step count pass
 * from call to call and are changed in place, so the order of calls matters. Profiles have X steps
 * of 1 µm and Z steps of 1 nm, so 1000 samples of depth read as 1 µm.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ComputationSettings.h"
#include "NoValue.h"
#include "ParameterTestProfiles.h"
#include "SpacingKernels.h"
#include "StepDetection.h"
#include "registry_fixture.h"

namespace {

std::vector<int> Zones(const CMask& m) {
  std::vector<int> v(m.GetNx());
  for (int i = 0; i < m.GetNx(); ++i) v[i] = m.Cell(i, 0);
  return v;
}

// Grooves [from, to) of depth d samples on a plateau at 0, plus seeded noise.
std::unique_ptr<CKXMatrix16> Grooves(int nx, const std::vector<std::pair<int, int>>& grooves, double d, int noise) {
  // The fixed seed repeats the same noise on each run. With noise 0 nothing is drawn and the
  // groove edges and depths are exact.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> u(-noise, noise);
  return MakeTestProfile(nx, 1.0, 1.0, [&](int i) {
    double z = noise ? u(rng) : 0;
    for (auto [a, b] : grooves)
      if (i >= a && i < b) z -= d;
    return z;
  });
}

class StepDetection : public RegistryTest {};

TEST_F(StepDetection, GrooveWithNoiseGivesItsDepth) {
  auto p = Grooves(1000, {{400, 600}}, 5000, 30);  // 5 µm deep
  double h = 0;
  ASSERT_TRUE(ComputeAutomaticStepHeight(p.get(), h, ParameterComputationContext()));
  // The tolerance of 10 nm is tighter than the 30 nm noise, so the height has to come from
  // averaging over the zones, not from single points.
  EXPECT_NEAR(5.0, h, 0.01);
  EXPECT_NEAR(0.005, AutomaticStepHeightMm(p.get(), ParameterComputationContext()), 1e-5);
}

TEST_F(StepDetection, FlatProfileFindsNoStep) {
  auto flat = MakeTestProfile(500, 1, 1, [](int) { return 12.0; });
  std::unique_ptr<CMask> zones;
  LONG level = 0;
  // Starts at -1 so that the expected 0 must have been written by the call.
  int nbSteps = -1;
  BuildStepZones(flat.get(), level, zones, nbSteps, FALSE, 0.2, 1.0);
  EXPECT_EQ(0, nbSteps);
  ASSERT_TRUE(zones);
  EXPECT_TRUE(zones->IsUniform(0));
  double h = 0;
  EXPECT_FALSE(ComputeAutomaticStepHeight(flat.get(), h, ParameterComputationContext()));
  EXPECT_EQ(NO_VALUE, AutomaticStepHeightMm(flat.get(), ParameterComputationContext()));
}

TEST_F(StepDetection, MarginsAndDiscrimination) {
  // a 101-point groove loses 20 points at each end; a 5-point one (below 1 %) disappears
  auto p = Grooves(1000, {{300, 401}, {700, 705}}, 1000, 0);
  std::unique_ptr<CMask> zones;
  LONG level = 0;
  int nbSteps = 0;
  BuildStepZones(p.get(), level, zones, nbSteps, FALSE, 0.2, 1.0);
  EXPECT_EQ(1, nbSteps);
  // A margin of 0.2 x 101 points is 20 at each end, which leaves 320 to 380 of the groove 300 to
  // 400. The 5-point groove lies under 1 % of 1000 points; its middle belongs to no zone instead
  // of joining the plateau.
  const std::vector<int> z = Zones(*zones);
  EXPECT_EQ(0, z[319]);
  EXPECT_EQ(STEP_ZONE_LOW, z[320]);
  EXPECT_EQ(STEP_ZONE_LOW, z[380]);
  EXPECT_EQ(0, z[381]);
  EXPECT_EQ(0, z[702]);
  EXPECT_EQ(STEP_ZONE_HIGH, z[500]);

  // automatic margins grow the groove back over its flat bottom; half-zone margins keep the zones
  AdjustMarginsAutomatically(*zones, p.get(), 0.2, 1, ParameterComputationContext());
  const std::vector<int> widened = Zones(*zones);
  EXPECT_EQ(STEP_ZONE_LOW, widened[300]);
  EXPECT_EQ(STEP_ZONE_LOW, widened[400]);
  EXPECT_NE(STEP_ZONE_LOW, widened[401]);
  // Runs on the mask already widened above, so the comparison is with the widened zones and not
  // with the first ones.
  AdjustMarginsAutomatically(*zones, p.get(), 0.5, 1, ParameterComputationContext());
  EXPECT_EQ(widened, Zones(*zones));
}

TEST_F(StepDetection, IsoMethodKeepsTheSecondOfThreeGrooves) {
  auto p = Grooves(1200, {{100, 250}, {500, 650}, {900, 1050}}, 2000, 0);
  std::unique_ptr<CMask> zones;
  LONG level = 0;
  int nbSteps = 0;
  BuildStepZones(p.get(), level, zones, nbSteps, FALSE, 0.2, 1.0);
  ASSERT_EQ(3, nbSteps);
  KeepCentralStep(*zones, p.get(), level, nbSteps, FALSE);
  EXPECT_EQ(1, nbSteps);
  const std::vector<int> z = Zones(*zones);
  // The scan covers the whole profile, so the bounds below also rule out low points left in the
  // outer grooves.
  int first = -1, last = -1;
  for (int i = 0; i < 1200; ++i)
    if (z[i] == STEP_ZONE_LOW) {
      if (first < 0) first = i;
      last = i;
    }
  // A 20 % margin alone would leave 530 to 619, outside these bounds; the central third, about 550
  // to 599, fits within them.
  EXPECT_GT(first, 500 + 40);  // the central third of the second groove
  EXPECT_LT(last, 650 - 40);
  EXPECT_EQ(STEP_ZONE_HIGH, z[400]);  // reference zones a third of the step away on either side
  EXPECT_EQ(STEP_ZONE_HIGH, z[750]);
  EXPECT_EQ(0, z[480]);
  EXPECT_EQ(0, z[150]);
  EXPECT_EQ(0, z[950]);
}

TEST_F(StepDetection, ReferenceLevellingAndResults) {
  // a groove of 3 µm on a tilted plateau
  auto p = MakeTestProfile(1000, 1.0, 1.0, [](int i) { return 2.0 * i - (i >= 400 && i < 600 ? 3000 : 0); });
  CStepWorkingProfile working(p.get());
  std::unique_ptr<CMask> zones;
  LONG level = 0;
  int nbSteps = 0;
  double ref = 0;
  // The first pass finds zones on the tilted profile and levels on them; the second finds them
  // again on the levelled one. Get() is called anew each time because levelling puts another
  // matrix behind it.
  for (int pass = 0; pass < 2; ++pass) {
    BuildStepZones(working.Get(), level, zones, nbSteps, FALSE, 0.2, 1.0);
    auto reference = BuildReferenceMask(STEP_METHOD_AUTOMATIC, FALSE, zones.get(), working.Get(), nullptr, 0);
    LevelOnReference(STEP_METHOD_AUTOMATIC, reference.get(), working, TRUE, 1, ref);
  }
  ASSERT_EQ(1, nbSteps);
  EXPECT_NE(p.get(), working.Get());
  TStepResults r;
  ComputeAutomaticStepResults(working.Get(), *zones, nbSteps, 100, FALSE, ref, r);
  ASSERT_EQ(2u, r.stepMeanHeights.size());
  EXPECT_NEAR(3.0, r.stepMeanHeights[0], 0.01);
  EXPECT_NEAR(3.0, r.stepHeights[0], 0.01);
  EXPECT_NEAR(3.0, r.totalHeightVPV[0], 0.01);
  EXPECT_NEAR(3.0, r.totalHeightVP[0], 0.01);
  EXPECT_EQ(NO_VALUE, r.stepMeanHeights[1]);
  // The groove covers 400 to 599, and a 20 % margin takes 40 points from each end.
  EXPECT_EQ(499, r.stepPositions[0]);  // middle of 440..559

  // manual couple over the groove against reference bars on the left plateau, Z origin at 0
  TStepBar bars[2] = {{0.45, TRUE}, {0.55, TRUE}};
  // Positions are in mm, so the first pair spans points 100 to 300 on the left plateau. The second
  // pair is switched off by its flags.
  TStepBar refBars[4] = {{0.1, TRUE}, {0.3, TRUE}, {0, FALSE}, {0, FALSE}};
  auto refMask = BuildReferenceMask(STEP_METHOD_MANUAL, FALSE, zones.get(), working.Get(), refBars, 4);
  ASSERT_TRUE(refMask);
  EXPECT_EQ(MASK_MEASURED, refMask->Cell(200, 0));
  EXPECT_EQ(MASK_NOT_MEASURED, refMask->Cell(500, 0));
  TStepResults m;
  ComputeManualStepResults(working.Get(), bars, 2, refBars, 4, 1, 1, ref, m);
  ASSERT_EQ(6u, m.stepMeanHeights.size());
  EXPECT_NEAR(3.0, m.stepMeanHeights[0], 0.01);
  // The width is the distance between the two bars, 0.55 - 0.45 mm, not the 0.2 mm of the groove.
  EXPECT_NEAR(0.1, m.stepWidths[0], 0.002);
  EXPECT_EQ(NO_VALUE, m.stepMeanHeights[1]);
  EXPECT_EQ(NO_VALUE, m.totalHeightVP[0]);
}

}  // namespace
