// The stress computation: Stoney's factor in closed form, the maps of a cap, flat and signed maps, the
// column bands, the radial stretches across a zone and the lines crossing a shape.
#include <gtest/gtest.h>

#include "DiscKernels.h"
#include "EllipticSnake.h"
#include "NoValue.h"
#include "RectangularSnake.h"
#include "StressMaps.h"
#include "stress_fixture.h"

using namespace stress_test;

namespace {
// A stress map of w x ny samples v(i, j), step 1, offset 0.
std::unique_ptr<CDiscMatrix> StressOf(int w, int ny, const std::function<LONG(int, int)>& v) {
  auto m = std::make_unique<CDiscMatrix>(w, ny);
  m->SetMatrixAxesAndLengths(u"mm", u"rad", u"MPa", 100, 6, FALSE, 1.0);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < w; ++i) m->At(i, j) = v(i, j);
  m->RecomputeZRange();
  return m;
}
double Value(const CDiscMatrix& m, int i, int j) { return m.m_dZStep * m.At(i, j) + m.m_dZOffset; }
}  // namespace

TEST(StressFactor, StoneyInClosedFormAndItsUnits) {
  const double k = StoneyStressFactor(0.5, 0.001, 2.29e12, u"MPa");
  EXPECT_NEAR(9.5417e9, k, 0.0001e9);
  EXPECT_NEAR(500.0 * 500.0 / 1.0 * 2.29e12 / 6 * 1e-7, k, 1e-3);
  // any other unit text stays in dynes/cm²
  EXPECT_DOUBLE_EQ(k * 1e7, StoneyStressFactor(0.5, 0.001, 2.29e12, u"dynes/cm\u00B2"));
  EXPECT_DOUBLE_EQ(k * 1e7, StoneyStressFactor(0.5, 0.001, 2.29e12, u"mpa"));
}

TEST_F(StressTest, CapGivesStoneysStressAndItsRadiusInEitherUnit) {
  std::unique_ptr<CDiscMatrix> disc(Cap(1e9));
  struct Case {
    const WCHAR* unit;
    double scale;
  };
  for (const Case& c : {Case{u"MPa", 1.0}, Case{u"dynes/cm\u00B2", 1e7}}) {
    SCOPED_TRACE(CString(c.unit).ToUtf8());
    const double k = StoneyStressFactor(0.5, 0.001, 2.29e12, c.unit);
    std::unique_ptr<CDiscMatrix> stress, radius;
    ASSERT_TRUE(BuildStressMaps(*disc, 5, k, c.unit, stress, radius, nullptr));
    ASSERT_EQ(disc->m_nx - 2, stress->m_nx);
    ASSERT_EQ(disc->m_ny, stress->m_ny);
    EXPECT_EQ(CString(c.unit), stress->GetLengthUnit(AXIS_Z));
    EXPECT_EQ(CString(u"\u00B5m"), radius->GetLengthUnit(AXIS_Z));
    for (int j : {0, 17, 35})
      for (int i : {0, 50, stress->m_nx - 1}) {
        EXPECT_NEAR(9.5417 * c.scale, Value(*stress, i, j), 0.01 * c.scale) << i << " " << j;
        EXPECT_NEAR(1e9, Value(*radius, i, j), 0.005e9) << i << " " << j;
      }
    const TStressBands b = ComputeStressBands(*stress);
    EXPECT_NEAR(9.5417 * c.scale, b.dAverage, 0.01 * c.scale);
    EXPECT_NEAR(9.5417 * c.scale, b.dMaximum, 0.01 * c.scale);
    EXPECT_NEAR(1e9, k / b.dAverage, 0.005e9);
  }
}

TEST_F(StressTest, FlatMapHasNoStressAndFiniteMaps) {
  std::unique_ptr<CDiscMatrix> disc(NewDisc(40, 12, [](double, double) { return 3.0; }));
  std::unique_ptr<CDiscMatrix> stress, radius;
  ASSERT_TRUE(BuildStressMaps(*disc, 5, 1e9, u"MPa", stress, radius, nullptr));
  EXPECT_GT(stress->m_dZStep, 0);
  EXPECT_TRUE(std::isfinite(stress->m_dZStep));
  EXPECT_TRUE(std::isfinite(radius->m_dZStep));
  EXPECT_GT(radius->m_dZStep, 0);
  for (int i : {0, 20, 37}) EXPECT_NEAR(0.0, Value(*stress, i, 5), 1e-6) << i;
  const TStressBands b = ComputeStressBands(*stress);
  EXPECT_NEAR(0.0, b.dAverage, 1e-6);
}

TEST(StressBands, MaximumKeepsItsSignAndTheBandsTheirColumns) {
  // 40 columns: average band 2..37, centre band 13..25; the largest magnitude is -30 in the band,
  // 50 lies outside it
  auto m = StressOf(40, 3, [](int i, int j) -> LONG {
    if (i == 39) return 50;
    if (i == 20 && j == 1) return -30;
    return i < 20 ? 10 : 4;
  });
  const TStressBands b = ComputeStressBands(*m);
  EXPECT_EQ(-30.0, b.dMaximum);
  double avg = 0, centre = 0;
  for (int j = 0; j < 3; ++j) {
    for (int i = 2; i < 38; ++i) avg += Value(*m, i, j);
    for (int i = 13; i < 26; ++i) centre += Value(*m, i, j);
  }
  EXPECT_DOUBLE_EQ(avg / (36 * 3), b.dAverage);
  EXPECT_DOUBLE_EQ(centre / (13 * 3), b.dCentre);
  EXPECT_GT(b.dAverage, 0);  // tensile on average, compressive at its maximum
}

TEST(DiscRadii, LinesCrossARectangleOnlyWhereTheyReachIt) {
  auto disc = StressOf(50, 4, [](int, int) -> LONG { return 0; });
  disc->SetMatrixAxesAndLengths(u"mm", u"rad", u"MPa", 100, 3 * kPi / 2, FALSE, 1.0);
  // right half of the disc, a band around its horizontal diameter
  const RECT limits{0, 0, 400, 400};
  CRectangularSnake zone(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  zone.SetDefaultPoints();
  const CRealPoint corners[2] = {{0.75, 0.45}, {1.0, 0.55}};
  zone.SetDefiningPoints(corners);
  std::vector<TDiscRadiusCrossing> rows;
  ASSERT_EQ(1, IntersectDiscRadiiWithSnake(disc.get(), &zone, rows));
  ASSERT_EQ(4u, rows.size());
  // line 0 runs from the centre to the right: it enters the rectangle half way and leaves at the rim
  EXPECT_TRUE(rows[0].bIntersects);
  EXPECT_NEAR(0.5, std::min(rows[0].dP1, rows[0].dP2), 1e-9);
  EXPECT_NEAR(1.0, std::max(rows[0].dP1, rows[0].dP2), 1e-9);
  for (size_t k : {1u, 2u, 3u}) EXPECT_FALSE(rows[k].bIntersects) << k;
  // no shape, or a disc that is no meridian disc
  EXPECT_EQ(0, IntersectDiscRadiiWithSnake(disc.get(), nullptr, rows));
  disc->SetMatrixAxesAndLengths(u"mm", u"mm", u"MPa", 100, 6, FALSE, 1.0);
  EXPECT_EQ(0, IntersectDiscRadiiWithSnake(disc.get(), &zone, rows));
  EXPECT_TRUE(rows.empty());
}

TEST_F(StressTest, ZoneStretchesShorterThanTheLimitOrTwentyPointsCountAsTheyShould) {
  // a tilt of 1 µm per mm plus a bump in the middle of every line: the deflection is the bump
  std::unique_ptr<CDiscMatrix> disc(NewDisc(201, 8, [](double r, double) {
    return r + (std::fabs(r - 75) < 5 ? 2.0 : 0.0);
  }));
  std::unique_ptr<CDiscMatrix> stress, radius;
  ASSERT_TRUE(BuildStressMaps(*disc, 5, 1e9, u"MPa", stress, radius, nullptr));
  const RECT limits{0, 0, 400, 400};
  CRectangularSnake band(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  band.SetDefaultPoints();
  // only line 0 reaches it: the others leave the centre away from it
  const CRealPoint wide[2] = {{0.6, 0.45}, {1.0, 0.55}};
  band.SetDefiningPoints(wide);
  double deflection = 0, s = 0;
  int count = 0;
  MeasureStressZone(*disc, *stress, band, 0.02, deflection, s, count);
  ASSERT_EQ(1, count);  // line 0 only
  EXPECT_NEAR(2.0e-3, deflection, 0.05e-3);  // mm
  // every stretch under the limit is skipped
  MeasureStressZone(*disc, *stress, band, 0.99, deflection, s, count);
  EXPECT_EQ(0, count);
  EXPECT_EQ(0.0, deflection);
  // fewer than 20 points: nothing to level on, deflection 0, the stress still measured
  double d = 0, st = 0;
  MeasureStressLinePortion(60, *disc, *stress, 0, 45, d, st);
  EXPECT_EQ(0.0, d);
  EXPECT_NE(0.0, st);
  // equal ends take one column more
  d = st = 0;
  MeasureStressLinePortion(200, *disc, *stress, 0, 200, d, st);
  EXPECT_TRUE(std::isfinite(st));
}
