// The values between two bars and the coordinates of single points, against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "DistanceMeasures.h"
#include "Mask.h"
#include "NoValue.h"
#include "ParameterTestProfiles.h"
#include "ProxyBarGraph.h"
#include "ZAxisDisplayPrefs.h"

namespace {

constexpr double kDeg = 57.29577951308232;

struct TPair {
  double v[DISTANCE_VALUE_COUNT];
};

// All thirteen values of a pair, the fits included.
TPair Measure(const CKXMatrix16& p, double a, double b, BOOL bFits = TRUE) {
  CZAxisDisplayPrefs display;
  InitZAxisDisplayPrefs(&p, display);
  TPair r;
  ComputePairDistances(p, display, {a, TRUE}, {b, TRUE}, r.v);
  if (bFits) {
    CMask mask(p.GetNx(), 1);
    FitPairDistances(p, {a, TRUE}, {b, TRUE}, mask, CProxyBarGraph(nullptr), r.v);
  }
  return r;
}

double DisplayOf(const CKXMatrix16& p, LONG raw) {
  CZAxisDisplayPrefs display;
  InitZAxisDisplayPrefs(&p, display);
  return display.RawToDisplayValue(&p, raw);
}

// X in mm sampled every µm, Z in µm from nm samples (1 nm, or the step given).
TEST(DistanceMeasures, ClosedForms) {
  // z = 0.001 x: 1 nm per µm of X, a rise of 1 µm per mm.
  auto line = MakeTestProfile(2001, 1.0, 1.0, [](int i) { return i; });
  TPair r = Measure(*line, 0.25, 0.75);
  EXPECT_NEAR(1.0, r.v[DISTANCE_HORIZONTAL], 1e-12);
  EXPECT_NEAR(1.0, r.v[DISTANCE_HEIGHT], 1e-9);
  EXPECT_NEAR(std::sqrt(1 + 1e-6), r.v[DISTANCE_OBLIQUE], 1e-12);
  EXPECT_NEAR(1.0, r.v[DISTANCE_SLOPE], 1e-9);
  EXPECT_NEAR(std::atan(0.001) * kDeg, r.v[DISTANCE_ANGLE], 1e-9);
  EXPECT_NEAR(1.0, r.v[DISTANCE_LS_SLOPE], 1e-6);
  EXPECT_NEAR(r.v[DISTANCE_ANGLE], r.v[DISTANCE_LS_ANGLE], 1e-6);
  EXPECT_NEAR(0.5, r.v[DISTANCE_LEFT_X], 1e-12);
  EXPECT_NEAR(1.5, r.v[DISTANCE_RIGHT_X], 1e-12);
  EXPECT_NEAR(DisplayOf(*line, 500), r.v[DISTANCE_LEFT_Z], 1e-12);
  EXPECT_NEAR(DisplayOf(*line, 1500), r.v[DISTANCE_RIGHT_Z], 1e-12);
  EXPECT_NEAR(DisplayOf(*line, 1000), r.v[DISTANCE_MEAN_HEIGHT], 1e-12);

  // A horizontal segment: no slope, no angle, the oblique distance is the horizontal one.
  auto flat = MakeTestProfile(2001, 1.0, 1.0, [](int i) { return i < 1000 ? 300 : i; });
  r = Measure(*flat, 0.1, 0.4);
  EXPECT_EQ(0.0, r.v[DISTANCE_SLOPE]);
  EXPECT_EQ(0.0, r.v[DISTANCE_ANGLE]);
  EXPECT_EQ(r.v[DISTANCE_HORIZONTAL], r.v[DISTANCE_OBLIQUE]);

  // A slope of 0.0009 µm/mm (0.9 nm per mm, in steps of 0.01 nm) shows as none.
  auto gentle = MakeTestProfile(2001, 1.0, 0.01, [](int i) { return 0.09 * i; });
  r = Measure(*gentle, 0.0, 1.0);
  EXPECT_NEAR(0.0018, r.v[DISTANCE_HEIGHT], 1e-6);
  EXPECT_EQ(0.0, r.v[DISTANCE_SLOPE]);
  EXPECT_EQ(0.0, r.v[DISTANCE_ANGLE]);

  // A circular arc of radius 5 mm.
  auto arc = MakeTestProfile(2001, 1.0, 1.0, [](int i) {
    const double x = (i - 1000) * 0.001;
    return (std::sqrt(25.0 - x * x) - 5.0) * 1e6;
  });
  r = Measure(*arc, 0.0, 1.0);
  EXPECT_NEAR(5.0, r.v[DISTANCE_RADIUS], 0.005);
  EXPECT_NEAR(0.0, r.v[DISTANCE_LS_SLOPE], 1e-6);

  // A sine's pair a period apart: no height difference, the mean at the sine's zero.
  auto sine = MakeSine(4001, 1000, 5000);
  r = Measure(*sine, 0.25, 0.5, FALSE);
  EXPECT_NEAR(0.0, r.v[DISTANCE_HEIGHT], 1e-12);
  EXPECT_NEAR(DisplayOf(*sine, 0), r.v[DISTANCE_MEAN_HEIGHT], 0.001);
  EXPECT_EQ(NO_VALUE, r.v[DISTANCE_RADIUS]);
}

// Each row: a profile of 11 points (value 10 x index, one point 1000), the bars, and what must read
// "no value" or must not.
TEST(DistanceMeasures, MissingValuesAndTheBarsOwnSample) {
  const struct {
    const char* name;
    double a, b;
    int unmeasured;  // -1: no mask
    bool heightMissing, slopeMissing, meanMissing, leftZMissing, rightZMissing, fitsMissing;
  } cases[] = {
      {"both measured", 0.0, 0.5, -1, false, false, false, false, false, false},
      // the bar at 0.5 stands on sample 5 of 11: the sample after it does not count
      {"next sample unmeasured", 0.0, 0.5, 6, false, false, false, false, false, false},
      {"right bar unmeasured", 0.0, 0.5, 5, true, true, false, false, true, false},
      {"left bar unmeasured", 0.0, 0.5, 0, true, true, false, true, false, false},
      {"right bar left of the left", 0.8, 0.2, -1, false, false, true, false, false, true},
      {"one sample", 0.3, 0.31, -1, false, true, false, false, false, true},
      {"one position", 0.3, 0.3, -1, false, true, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = MakeTestProfile(11, 1.0, 1.0, [](int i) { return i == 6 ? 1000 : 10 * i; });
    if (c.unmeasured >= 0) AddMeasuredMask(*p)->Cell(c.unmeasured, 0) = MASK_NOT_MEASURED;
    const TPair r = Measure(*p, c.a, c.b);
    EXPECT_NE(NO_VALUE, r.v[DISTANCE_HORIZONTAL]);
    EXPECT_NE(NO_VALUE, r.v[DISTANCE_LEFT_X]);
    EXPECT_NE(NO_VALUE, r.v[DISTANCE_RIGHT_X]);
    EXPECT_EQ(c.heightMissing, r.v[DISTANCE_HEIGHT] == NO_VALUE);
    EXPECT_EQ(c.heightMissing, r.v[DISTANCE_OBLIQUE] == NO_VALUE);
    EXPECT_EQ(c.slopeMissing, r.v[DISTANCE_SLOPE] == NO_VALUE);
    EXPECT_EQ(c.slopeMissing, r.v[DISTANCE_ANGLE] == NO_VALUE);
    EXPECT_EQ(c.meanMissing, r.v[DISTANCE_MEAN_HEIGHT] == NO_VALUE);
    EXPECT_EQ(c.leftZMissing, r.v[DISTANCE_LEFT_Z] == NO_VALUE);
    EXPECT_EQ(c.rightZMissing, r.v[DISTANCE_RIGHT_Z] == NO_VALUE);
    EXPECT_EQ(c.fitsMissing, r.v[DISTANCE_LS_SLOPE] == NO_VALUE);
    EXPECT_EQ(c.fitsMissing, r.v[DISTANCE_LS_ANGLE] == NO_VALUE);
    if (c.fitsMissing) {
      EXPECT_EQ(NO_VALUE, r.v[DISTANCE_RADIUS]);
    }
    // the mean never reaches past the right bar's own sample (the peak at 6)
    if (c.a == 0.0 && !c.meanMissing) {
      CZAxisDisplayPrefs display;
      InitZAxisDisplayPrefs(p.get(), display);
      const bool five = c.unmeasured < 0 || c.unmeasured > 5;
      const LONG mean = five ? (0 + 10 + 20 + 30 + 40 + 50) / 6 : (10 + 20 + 30 + 40 + 50) / 5;
      EXPECT_DOUBLE_EQ(display.RawToDisplayValue(p.get(), c.unmeasured == 5 ? 20 : mean), r.v[DISTANCE_MEAN_HEIGHT]);
    }
  }
}

TEST(DistanceMeasures, AbscissasFollowTheShownOffsetAndPointsDoNot) {
  auto p = MakeTestProfile(101, 10.0, 1.0, [](int i) { return i * i; });
  p->SetAxisOffset(AXIS_X, 2.0);
  p->m_bXAbsolute = TRUE;
  const TPair r = Measure(*p, 0.5, 1.0, FALSE);
  EXPECT_NEAR(0.5, r.v[DISTANCE_HORIZONTAL], 1e-12);
  EXPECT_NEAR(2.0 + 0.5, r.v[DISTANCE_LEFT_X], 1e-12);
  EXPECT_NEAR(2.0 + 1.0, r.v[DISTANCE_RIGHT_X], 1e-12);

  CZAxisDisplayPrefs display;
  InitZAxisDisplayPrefs(p.get(), display);
  AddMeasuredMask(*p)->Cell(30, 0) = MASK_NOT_MEASURED;
  const struct {
    int index, expectedIndex;
    double x;
    bool zMissing;
  } points[] = {{0, 0, 0.0, false}, {100, 100, 1.0, false}, {30, 30, 0.3, true}, {-4, 0, 0.0, false}, {500, 100, 1.0, false}};
  for (const auto& c : points) {
    SCOPED_TRACE(c.index);
    const TProfilePoint pt = ProfilePointAt(*p, display, c.index);
    EXPECT_EQ(c.expectedIndex, pt.nIndex);
    EXPECT_NEAR(c.x, pt.dX, 1e-12);
    if (c.zMissing)
      EXPECT_EQ(NO_VALUE, pt.dZ);
    else
      EXPECT_DOUBLE_EQ(display.RawToDisplayValue(p.get(), c.expectedIndex * c.expectedIndex), pt.dZ);
  }
}

}  // namespace
