#include <gtest/gtest.h>

#include <cmath>

#include "ComputationSettings.h"
#include "FilterEngine.h"
#include "NoValue.h"
#include "ParameterTestProfiles.h"
#include "StepCursorSets.h"
#include "registry_fixture.h"

namespace {

class CursorSets : public RegistryTest {};

TEST_F(CursorSets, StepRampValuesAndFilterOutputs) {
  // 0 up to 300 µm, a ramp to 2 µm at 400 µm, then flat to 1 mm (X steps of 1 µm, Z of 1 nm)
  auto p = MakeTestProfile(1001, 1.0, 1.0, [](int i) { return i < 300 ? 0.0 : i < 400 ? 20.0 * (i - 300) : 2000.0; });
  std::unique_ptr<CKXMatrix16> rough, wave;
  ASSERT_TRUE(FilterStepProfile(p.get(), 1, 0.08, TRUE, rough, wave, ParameterComputationContext()));
  ASSERT_TRUE(rough && wave);
  TStepBar bars[8] = {{0.05, TRUE}, {0.25, TRUE}, {0.45, TRUE}, {0.95, TRUE},
                      {0.5, TRUE},  {0.6, TRUE},  {0.6, TRUE},  {0.7, TRUE}};
  TCursorSetValues v;
  v[15].assign(2, 7.0);
  ComputeCursorSetResults(p.get(), bars, 8, rough.get(), wave.get(), FALSE, v);
  ASSERT_EQ(2u, v[0].size());
  EXPECT_NEAR(0.15, v[0][0], 1e-9);  // left zone middle, mm
  EXPECT_NEAR(0.0, v[1][0], 1e-9);
  EXPECT_NEAR(0.7, v[2][0], 1e-9);
  EXPECT_NEAR(2.0, v[3][0], 1e-9);   // µm
  EXPECT_NEAR(2.0, v[4][0], 1e-9);
  EXPECT_NEAR(2.0, v[5][0], 1e-9);   // TIR over the transition
  EXPECT_NEAR(std::atan2(0.002, 0.2) * 57.29577951308232, v[7][0], 1e-6);
  EXPECT_NEAR(0.55, v[16][0], 1e-9);
  EXPECT_GT(v[14][0], 1.0);          // developed length of the whole profile, a hair above 1 mm
  EXPECT_NEAR(2.0, v[22][0], 0.1);   // the waviness follows the step
  EXPECT_NEAR(0.0, v[19][0], 0.1);   // the roughness does not
  EXPECT_EQ(7.0, v[15][1]);          // value 16 is left as it was
  // second set: inner bars on one point, transition of a single point
  EXPECT_EQ(NO_VALUE, v[7][1]);
  EXPECT_EQ(NO_VALUE, v[6][1]);

  ComputeCursorSetResults(p.get(), bars, 4, rough.get(), wave.get(), TRUE, v);
  EXPECT_EQ(NO_VALUE, v[1][0]);
  EXPECT_NEAR(0.15, v[0][0], 1e-9);
}

TEST_F(CursorSets, CutoffFittedToTheProfile) {
  auto p = MakeTestProfile(1001, 1.0, 1.0, [](int) { return 0.0; });  // 1 mm
  double cutoff = 5.0;
  TStepCutoffChoice c;
  FitCutoffToProfile(p.get(), cutoff, c, ParameterComputationContext());
  EXPECT_NEAR(0.002, c.dMinCutoffMm, 1e-12);
  EXPECT_NEAR(0.5, c.dMaxCutoffMm, 1e-12);
  ASSERT_LT(c.nCutoffIndex, 5);  // too long: the last usable suggestion
  EXPECT_TRUE(c.suggestions[c.nCutoffIndex].bUsable);
  EXPECT_LE(cutoff, 0.5);
  const int k = c.nCutoffIndex;
  TStepCutoffChoice again;
  FitCutoffToProfile(p.get(), cutoff, again, ParameterComputationContext());
  EXPECT_EQ(k, again.nCutoffIndex);
  double free = 0.1234;
  FitCutoffToProfile(p.get(), free, again, ParameterComputationContext());
  EXPECT_EQ(5, again.nCutoffIndex);
  EXPECT_EQ(0.1234, free);
}

TEST(StudyFilterTypes, MapToFilterCodes) {
  const int codes[] = {2, 2, 4, 3, 5, 7, 9, 2};
  for (int t = 0; t <= 7; ++t) EXPECT_EQ(codes[t], StudyFilterTypeToCode(t)) << t;
}

}  // namespace
