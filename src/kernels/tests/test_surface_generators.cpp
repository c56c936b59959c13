/*
 * Runs the surface generators and modifiers on small zeroed matrices and compares chosen points
 * with the same formulas written out independently. A test builds a matrix with known X and Y
 * steps, calls the generator, checks its return value of 1, then reads heights through a helper
 * that undoes the Z offset. Refused parameters must return 0. Random generators take fixed seeds,
 * so their results can be repeated or matched against a separately seeded deviate source.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KernelTestUtils.h"
#include "SurfaceFixtures.h"
#include "SurfaceGenerators.h"
#include "Utilities.h"
#include "ComputationContext.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A matrix as the generator operator makes it: metric units, X step XLength * 1000 / (nx - 1) um.
std::unique_ptr<CKXMatrix16> NewMatrix(int nx, int ny, double dXLengthMm, double dYLengthMm) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  std::fill(m->GetSamples(), m->GetSamples() + m->GetSampleCount(), 0);
  m->RecomputeZRange();
  // nx must be at least 2, since the X step divides by nx - 1. A profile has no Y extent, so its Y
  // step is simply 1.
  fixtures::SetMetricUnits(*m, dXLengthMm * 1000 / (nx - 1), ny > 1 ? dYLengthMm * 1000 / (ny - 1) : 1.0, 1.0);
  return m;
}

// The height in Z steps before the range was compacted.
double Raw(const CKXMatrix16& m, int x, int y) {
  // The offset is turned into Z steps before it is added: an offset of 2 with a ratio of 1000 and
  // a step of 4 adds 500 steps. Comparing At() directly would fail as soon as a generator moves
  // part of the height into the offset.
  return m.At(x, y) + m.m_dZOffset * m.m_dZRatio / m.m_dZStep;
}

}  // namespace

TEST(SurfaceGenerators, WavesFollowTheirFormulas) {
  auto m = NewMatrix(11, 11, 1.0, 1.0);  // steps of 0.1 mm
  ASSERT_EQ(GenerateCircularSine(m.get(), 0.5, 2.0, 1.0, CurrentComputationContext()), 1);
  EXPECT_EQ(m->m_dZStep, 1.0);
  for (auto [j, i] : {std::pair{5, 5}, {7, 5}, {0, 3}, {10, 10}}) {
    // Distances are taken from the centre point (5, 5), where the height is 1000. Point (7, 5) is
    // 0.2 mm away, 0.4 of a period, which gives 1000 * cos(0.8 pi) = -809.
    const double u = (j - 5) * 0.1, v = (i - 5) * 0.1;
    EXPECT_NEAR(Raw(*m, j, i), RoundToLong(1000 * std::cos(2 * kPi * std::sqrt(u * u + v * v) / 0.5)), 1e-6);
  }

  auto s = NewMatrix(20, 3, 1.9, 0.2);
  ASSERT_EQ(GenerateSineX(s.get(), 0.7, 2.001, 1.0, CurrentComputationContext()), 1);  // m = 2001, an integer half of 1000
  for (int j : {0, 3, 13}) {
    // Here the phase starts at column 0, not at the centre, and row 2 must repeat row 0 because
    // the wave depends on X alone.
    const double z = RoundToLong(1000 * std::cos(2 * kPi * j * 0.1 / 0.7));
    EXPECT_NEAR(Raw(*s, j, 0), z, 1e-6);
    EXPECT_EQ(s->At(j, 2), s->At(j, 0));
  }

  auto o = NewMatrix(11, 11, 1.0, 1.0);
  ASSERT_EQ(GenerateOrientedSine(o.get(), 0.5, 2.0, 1.0, 30.0, CurrentComputationContext()), 1);
  // The 30 degrees passed in enter the formula turned by 90. With cos(120) = -0.5, moving one
  // column changes the distance along the wave by -0.05 mm.
  const double a = 120 * kPi / 180;
  for (auto [j, i] : {std::pair{0, 0}, {3, 7}, {9, 2}})
    EXPECT_NEAR(Raw(*o, j, i), RoundToLong(1000 * std::cos(2 * kPi * (0.1 * std::cos(a) * j - 0.1 * std::sin(a) * i) / 0.5)), 1e-6);

  auto xy = NewMatrix(11, 11, 1.0, 1.0);
  ASSERT_EQ(GenerateSineXPlusSineY(xy.get(), 0.4, 1.0, 0.8, 3.0, CurrentComputationContext()), 1);
  // The Z step scales with the summed heights, 1 + 3 = 4. Half of that, 2, times 8000 keeps the
  // sum of both sines within 16000 steps either side of zero.
  EXPECT_DOUBLE_EQ(xy->m_dZStep, 4.0 * GENERATOR_K2);
  for (auto [j, i] : {std::pair{1, 2}, {8, 9}})
    EXPECT_NEAR(Raw(*xy, j, i),
                RoundToLong((0.5 * std::sin(2 * kPi * (j - 5) * 0.1 / 0.4) + 1.5 * std::sin(2 * kPi * (i - 5) * 0.1 / 0.8)) * 8000), 1e-6);

  EXPECT_EQ(GenerateSineX(s.get(), 0.0, 1.0, 1.0, CurrentComputationContext()), 0);  // no period
  EXPECT_EQ(GenerateCircularSine(s.get(), 1.0, 1.0, 0.0, CurrentComputationContext()), 0);  // no Z spacing
  EXPECT_EQ(GenerateSineXPlusSineY(s.get(), 1.0, 1.0, 1.0, -1.0, CurrentComputationContext()), 0);
  EXPECT_EQ(GenerateSineX(nullptr, 1.0, 1.0, 1.0, CurrentComputationContext()), 0);
}

TEST(SurfaceGenerators, RectangleTriangleAndSlope) {
  auto r = NewMatrix(30, 2, 2.9, 0.1);  // steps of 0.1 mm: p = 10, h = 5
  ASSERT_EQ(GenerateRectangleX(r.get(), 1.0, 0.5, 1.0, CurrentComputationContext()), 1);
  int high = 0;
  for (int j = 0; j < 10; ++j) high += Raw(*r, j, 0) > 0;
  EXPECT_EQ(high, 6);  // h + 1 high, p - h - 1 low
  // Columns 0 to 5 are high and 6 to 9 low, so these two points straddle the edge. Reading row 1
  // also shows that the pattern is repeated along Y.
  EXPECT_NEAR(Raw(*r, 5, 1), 16384, 1e-6);
  EXPECT_NEAR(Raw(*r, 6, 1), -16384, 1e-6);
  EXPECT_EQ(GenerateRectangleX(r.get(), 0.01, 0.5, 1.0, CurrentComputationContext()), 0);  // a period of no point

  auto t = NewMatrix(30, 1, 2.9, 0);
  ASSERT_EQ(GenerateTriangleX(t.get(), 1.0, 1.0, CurrentComputationContext()), 1);  // e = 11, f = 5
  // The profile falls from 16384 at column 0 to about -13404 at column 5, then climbs again from
  // column 6. Column 14 folds back to 14 % 11 = 3 and must match column 3.
  const double g = 32767.0 / 5.5;
  for (int j : {0, 3, 5, 6, 10, 14})
    EXPECT_NEAR(Raw(*t, j, 0), RoundToLong(j % 11 > 5 ? g * (j % 11 - 5) - 16384 : 16384 - g * (j % 11)), 1e-6);

  auto s = NewMatrix(100, 1, 1.0, 0);
  ASSERT_EQ(GenerateSlopeX(s.get(), 2.0, FALSE, 0, 0, CurrentComputationContext()), 1);
  // 327.67 is 32767 steps spread over 100 columns, with zero at column 50. The ends are therefore
  // not symmetric: 50 columns lie to the left and 49 to the right.
  EXPECT_NEAR(Raw(*s, 0, 0), RoundToLong(-327.67 * 50), 1e-6);
  EXPECT_NEAR(Raw(*s, 99, 0), RoundToLong(327.67 * 49), 1e-6);

  // A new matrix is needed because the previous call has already written heights and a Z scale
  // into this one.
  s = NewMatrix(100, 1, 1.0, 0);
  ASSERT_EQ(GenerateSlopeX(s.get(), 2.0, TRUE, 20.0, 1.0, CurrentComputationContext()), 1);
  const double T = 0.002 / 1.0, sz = 2.0 * GENERATOR_K1 * 1e-6;
  for (int j : {0, 40, 99}) {
    const double G = (j - 50) * (1.0 / 99);
    const double Q = -40 - 2 * T + 2 * T * T * G;
    // R is the smaller root of (1 + T * T) R^2 + Q R + G (T * T * G - 2 T) = 0. Q is close to -40,
    // so subtracting the square root picks the root near 0; the other one lies near 40.
    const double R = (-Q - std::sqrt(Q * Q - 4 * (1 + T * T) * G * (T * T * G - 2 * T))) / (2 * (1 + T * T));
    EXPECT_NEAR(Raw(*s, j, 0), RoundToLong(T * (G + R) / sz), 1e-6);
  }
}

TEST(SurfaceGenerators, SphereCap) {
  auto tooLong = NewMatrix(301, 1, 3.0, 0);
  // A profile 3 mm long exceeds the 2 mm diameter and is refused as a whole, unlike the square
  // surface below, whose sides fit and whose corners are only masked.
  EXPECT_EQ(GenerateSphere(tooLong.get(), 1.0, CurrentComputationContext()), 0);
  auto p = NewMatrix(201, 1, 2.0, 0);  // the cap is a half circle of height 1 mm
  ASSERT_EQ(GenerateSphere(p.get(), 1.0, CurrentComputationContext()), 1);
  EXPECT_EQ(p->GetStepUnit(AXIS_Z), CString(u"\u00B5m"));
  EXPECT_EQ(p->GetLengthUnit(AXIS_Z), CString(u"mm"));
  EXPECT_NEAR(p->GetStepMm(AXIS_Z) * 32767, 1.0, 1e-12);
  EXPECT_NEAR(Raw(*p, 100, 0), 32767, 1e-6);
  EXPECT_NEAR(Raw(*p, 0, 0), 0, 1e-6);
  // Column 50 is 0.5 mm from the centre of a 1 mm radius, so the height is sqrt(1 - 0.25) of the
  // full 32767 steps, about 28377.
  EXPECT_NEAR(Raw(*p, 50, 0), RoundToLong(std::sqrt(0.75) * 32767), 1e-6);
  // The corners of a square surface lie outside the sphere: non-measured.
  auto s = NewMatrix(21, 21, 2.0, 2.0);
  ASSERT_EQ(GenerateSphere(s.get(), 1.0, CurrentComputationContext()), 1);
  ASSERT_TRUE(s->GetMask());
  EXPECT_EQ(s->GetMask()->Cell(0, 0), MASK_NOT_MEASURED);
  EXPECT_EQ(s->GetMask()->Cell(10, 10), MASK_MEASURED);
  EXPECT_NEAR(Raw(*s, 10, 10), 32767, 1e-6);
}

TEST(SurfaceGenerators, Holes) {
  // 40 % of 10 points: columns and rows 3..6.
  struct TCase {
    // The four generators share this signature, so a single loop can run the table with the same
    // sizes and depth.
    int (*pfn)(CKXMatrix16*, double, double, double, const CComputationContext&);
    int x, y;
    double dExpected;
  };
  // Offsets of column 6 and row 6 from the centre (5, 5), scaled by 4 and by 3. In the elliptical
  // case the factor 16 / 9 rescales the column offset to 1 / 3, giving sqrt(1 - 1 / 9 - 1 / 9). In
  // the pyramid, 1.6 * 0.25 leaves 0.6 of the depth one column from the centre.
  const double s6 = 1.0 / 4, t6 = 1.0 / 3;
  const TCase cases[] = {
      {GenerateRectangularVolume, 3, 6, -32768},
      {GenerateRectangularVolume, 2, 5, 0},
      {GenerateCylindricalVolume, 4, 6, -std::trunc(std::sqrt(1 - t6 * t6) * 32767)},
      {GenerateCylindricalVolume, 7, 5, 0},
      {GenerateEllipticalVolume, 5, 5, -32767},
      {GenerateEllipticalVolume, 6, 6, std::trunc(std::sqrt(1 - s6 * s6 * 16 / 9 - t6 * t6) * -32767)},
      {GeneratePyramidalVolume, 5, 5, -32767},
      {GeneratePyramidalVolume, 6, 5, double(RoundToLong(-(1 - 1.6 * 0.25) * 32767))},
      {GeneratePyramidalVolume, 5, 3, double(RoundToLong(-(1 - 1.6 * 0.5) * 32767))},
      {GeneratePyramidalVolume, 3, 5, double(RoundToLong(-(1 - 1.6 * 0.5) * 32767))},
  };
  for (const TCase& c : cases) {
    auto m = NewMatrix(10, 10, 1.0, 1.0);
    ASSERT_EQ(c.pfn(m.get(), 40, 40, 3.0, CurrentComputationContext()), 1);
    EXPECT_DOUBLE_EQ(m->m_dZStep, 3.0 * GENERATOR_K1);
    EXPECT_NEAR(Raw(*m, c.x, c.y), c.dExpected, 1e-6) << c.x << "," << c.y;
  }
  auto m = NewMatrix(10, 10, 1.0, 1.0);
  // A size of 0 % or 100 % is refused; the accepted cases above use 40 %.
  EXPECT_EQ(GenerateRectangularVolume(m.get(), 0, 40, 1.0, CurrentComputationContext()), 0);
  EXPECT_EQ(GenerateEllipticalVolume(m.get(), 40, 100, 1.0, CurrentComputationContext()), 0);
}

TEST(SurfaceGenerators, RandomHeightsFollowTheirSeed) {
  auto g = NewMatrix(64, 64, 1.0, 1.0);
  ASSERT_EQ(GenerateGaussianRandom(g.get(), 1.0, CurrentComputationContext(), 7u), 1);
  // Two consecutive points are the two deviates of one polar draw.
  CGaussianDeviates d(7u);
  // The declarators are evaluated left to right, so the draws match point order. Swapping them
  // would compare the wrong points.
  const double first = d.GaussianRandomValue(), second = d.GaussianRandomValue();
  EXPECT_NEAR(Raw(*g, 0, 0), RoundToLong(first * 10000), 1e-6);
  EXPECT_NEAR(Raw(*g, 1, 0), RoundToLong(second * 10000), 1e-6);
  double sum = 0, sum2 = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const double v = Raw(*g, x, y);
      sum += v;
      sum2 += v * v;
    }
  // With 4096 points and a deviation of 10000 the mean has a standard error of about 156, so 500
  // leaves a margin of three. The fixed seed keeps the outcome repeatable.
  EXPECT_NEAR(sum / 4096, 0, 500);
  EXPECT_NEAR(std::sqrt(sum2 / 4096), 10000, 500);
  auto again = NewMatrix(64, 64, 1.0, 1.0);
  GenerateGaussianRandom(again.get(), 1.0, CurrentComputationContext(), 7u);
  EXPECT_EQ(Samples(*again), Samples(*g));

  auto l = NewMatrix(64, 64, 1.0, 1.0);
  ASSERT_EQ(GenerateLinearRandom(l.get(), 1.0, CurrentComputationContext(), 3u), 1);
  EXPECT_DOUBLE_EQ(l->m_dZStep, GENERATOR_K2);
  CGaussianDeviates e(3u);
  EXPECT_NEAR(Raw(*l, 0, 0), RoundToLong(e.Draw() / 32767.0 * 32000), 1e-6);
  // 4096 uniform draws should nearly fill the 32000-step range, while the upper limit shows that
  // none leaves it.
  EXPECT_GE(l->GetZMax() - l->GetZMin(), 30000);
  EXPECT_LE(l->GetZMax() - l->GetZMin(), 32000);
}

TEST(SurfaceGenerators, BcrPatternAndFormula) {
  auto b = NewMatrix(16, 16, 3.0, 3.0);
  ASSERT_EQ(GenerateBcrTestPattern(b.get(), 1.0, CurrentComputationContext()), 1);
  for (auto [j, i] : {std::pair{0, 0}, {5, 11}, {15, 15}}) {
    // Coordinates start at the corner point, with 3 mm / 15 = 0.2 mm between points.
    const double x = j * 0.2, y = i * 0.2;
    EXPECT_NEAR(Raw(*b, j, i),
                RoundToLong(16000 * (std::cos(12.5 * kPi * (std::cos(y * kPi / 3) + std::sin(x * kPi / 3))) +
                                     std::cos(12.5 * kPi * (std::sin(x * kPi / 12) + std::cos(y * kPi / 12))))),
                1e-6);
  }

  // z = x + 2y (mm) with Z steps of 1 nm; x and y about the centre.
  auto f = NewMatrix(5, 4, 0.4, 0.3);
  ASSERT_EQ(GenerateSurfaceFromFormula(f.get(), u"x+2y", CurrentComputationContext()), 1);
  for (auto [j, i] : {std::pair{0, 0}, {4, 3}, {2, 1}}) {
    // Positions divide by the point count, not by the count minus one, so they are not symmetric:
    // x runs from -0.2 to 0.12. At (4, 3) the height is 0.12 + 2 * 0.075 = 0.27 mm, or 270000
    // steps.
    const double x = (j / 5.0 - 0.5) * 0.4, y = (i / 4.0 - 0.5) * 0.3;
    EXPECT_NEAR(Raw(*f, j, i), RoundToLong((x + 2 * y) / 1e-6), 1e-6);
  }
  // On a profile y is 0 at every point; a domain error is a non-measured point.
  auto p = NewMatrix(5, 1, 0.4, 0);
  ASSERT_EQ(GenerateSurfaceFromFormula(p.get(), u"sqrt(x)+y*1000", CurrentComputationContext()), 1);
  ASSERT_TRUE(p->GetMask());
  // Column 0 has x = -0.2, where the square root is undefined; column 4 has x = 0.12.
  EXPECT_EQ(p->GetMask()->Cell(0, 0), MASK_NOT_MEASURED);
  EXPECT_EQ(p->GetMask()->Cell(4, 0), MASK_MEASURED);
  EXPECT_NEAR(Raw(*p, 4, 0) - Raw(*p, 3, 0), RoundToLong(std::sqrt(0.12) / 1e-6) - RoundToLong(std::sqrt(0.04) / 1e-6), 1e-6);
  // "random" draws in point order from a generator of the given seed.
  auto r1 = NewMatrix(8, 8, 1.0, 1.0), r2 = NewMatrix(8, 8, 1.0, 1.0);
  ASSERT_EQ(GenerateSurfaceFromFormula(r1.get(), u"random(0.001)", CurrentComputationContext(), 9u), 1);
  ASSERT_EQ(GenerateSurfaceFromFormula(r2.get(), u"random(0.001)", CurrentComputationContext(), 9u), 1);
  EXPECT_EQ(Samples(*r1), Samples(*r2));
  EXPECT_GT(r1->GetZMax(), r1->GetZMin());
  // A formula that does not parse leaves the matrix as it was, with the error text.
  auto n = NewMatrix(3, 1, 1.0, 0);
  // A recognisable value, so that a write made before the parse fails would show.
  n->GetSamples()[1] = 77;
  CString strError;
  EXPECT_EQ(GenerateSurfaceFromFormula(n.get(), u"sin(x", CurrentComputationContext(), std::nullopt, &strError), 0);
  EXPECT_EQ(n->GetSamples()[1], 77);
  EXPECT_NE(strError.Find(u"character 4"), -1);
}

TEST(SurfaceGenerators, SlopeAndOutlierModifiers) {
  auto p = NewMatrix(11, 1, 1.0, 0);  // flat, Z step 1 nm, steps of 0.1 mm
  ASSERT_EQ(AddSlopeX(p.get(), 1.0, CurrentComputationContext()), 1);  // 1 um over the length: 100 nm per point, the step kept
  EXPECT_EQ(p->m_dZStep, 1.0);
  // Differences between neighbours do not depend on where the slope has its zero: 1000 nm over 10
  // intervals is 100 each.
  for (int j = 1; j < 11; ++j) EXPECT_NEAR(Raw(*p, j, 0) - Raw(*p, j - 1, 0), 100, 1e-6);

  auto q = NewMatrix(11, 1, 1.0, 0);
  ASSERT_EQ(AddSlopeX(q.get(), 100.0, CurrentComputationContext()), 1);  // 100 um: the step widens so that 32767 steps hold it
  EXPECT_NEAR(q->GetStepMm(AXIS_Z) * 32767, 0.1, 1e-12);
  EXPECT_NEAR(Raw(*q, 10, 0) - Raw(*q, 0, 0), 32767, 1e-6);

  auto o = MakeSurface(20, 20, [](int x, int y) { return (x + y) % 2 ? 10 : -10; });
  ASSERT_EQ(AddOutliers(o.get(), 5, CurrentComputationContext(), 11u), 1);
  int outliers = 0;
  // Untouched points have magnitude 10, so a height beyond 15 can only come from an outlier. The
  // accepted range of 1 to 5 allows for outliers that share a point or stay too small to count.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) outliers += std::fabs(Raw(*o, x, y)) > 15;
  EXPECT_GE(outliers, 1);
  EXPECT_LE(outliers, 5);
}
