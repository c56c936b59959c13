/*
 * Checks the transmission curves a filter shape computes per frequency bin, then their effect on
 * spectra. The first half builds one-dimensional shapes and reads them bin by bin; the second half
 * sends profiles and surfaces through ApplyFilterShape. Both rest on one relation between the
 * cut-off argument and the bin kc where a Gaussian transmits one half: kc = n / (nCut - 1), so n =
 * 64 with nCut = 9 gives 8. Bins above n / 2 mirror the lower ones. Waviness and roughness are
 * selected by a flag and add up to one for the Gaussian and the spline.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "ComplexMatrix.h"
#include "FilterShape.h"
#include "FakeBarGraph.h"
#include "Registry.h"
#include "RegistryHelpers.h"
#include "registry_fixture.h"

namespace {

// Gaussian mean-line transmission at i bins with the cut-off on bin kc.
double Gauss(double i, double kc) { return std::pow(2.0, -(i / kc) * (i / kc)); }

// A separate suite name is needed because GoogleTest does not let TEST and TEST_F share one suite.
class FilterShapeRegistryTest : public RegistryTest {};

}  // namespace

TEST(FilterShape, GaussianOnEightBins) {
  CKXFilterShape s(8);
  s.MakeGaussian(3, TRUE);  // kc = 4
  EXPECT_EQ(s.GetKind(), FILTER_SHAPE_GAUSSIAN);
  // Bins 5 to 7 repeat bins 3 to 1, since bin i and bin 8 - i hold the same frequency.
  const double expect[8] = {1, std::pow(2, -1 / 16.0), std::pow(2, -1 / 4.0), std::pow(2, -9 / 16.0), 0.5,
                            std::pow(2, -9 / 16.0), std::pow(2, -1 / 4.0), std::pow(2, -1 / 16.0)};
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(s.Re(i, 0), static_cast<float>(expect[i])) << i;
    EXPECT_EQ(s.Im(i, 0), 0.0f);
  }
  s.MakeGaussian(3, FALSE);
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(s.Re(i, 0), static_cast<float>(1 - expect[i])) << i;
}

TEST(FilterShape, TransmissionAtTheCutoffBin) {
  const int n = 64, nCut = 9;  // kc = 8
  CKXFilterShape s(n);
  s.MakeGaussian(nCut, TRUE);
  EXPECT_FLOAT_EQ(s.Re(8, 0), 0.5f);
  s.MakeRCPhaseCorrected(nCut, FALSE);
  EXPECT_FLOAT_EQ(s.Re(8, 0), 0.75f);
  EXPECT_EQ(s.Im(8, 0), 0.0f);
  s.MakeRC(nCut, FALSE);
  // The RC shape is complex, so its transmission is the modulus; the real part alone would miss
  // the share moved into the phase.
  EXPECT_NEAR(std::hypot(s.Re(8, 0), s.Im(8, 0)), 0.75, 1e-6);
  EXPECT_LT(s.Im(8, 0), 0.0f);  // the roughness stage leads
  // The tension may change the slope of the curve but must leave the cut-off bin at one half.
  for (double beta : {0.0, 0.5, 0.9}) {
    s.MakeSpline(nCut, TRUE, beta);
    EXPECT_NEAR(s.Re(8, 0), 0.5, 1e-6) << beta;
  }
}

TEST(FilterShape, RCIsConjugateSymmetricAndOthersAreEven) {
  const int n = 32;
  CKXFilterShape rc(n);
  rc.MakeRC(5, TRUE);
  EXPECT_EQ(rc.Re(0, 0), 1.0f);
  for (int i = 1; i < n; ++i) {
    if (i == n / 2) continue;  // computed by the formula, its own mirror
    EXPECT_EQ(rc.Re(n - i, 0), rc.Re(i, 0)) << i;
    EXPECT_EQ(rc.Im(n - i, 0), -rc.Im(i, 0)) << i;
  }
  EXPECT_GT(rc.Im(1, 0), 0.0f);
  CKXFilterShape sp(n);
  sp.MakeSpline(5, FALSE, 0.25);
  EXPECT_EQ(sp.Re(0, 0), 0.0f);
  for (int i = 1; i < n; ++i) EXPECT_EQ(sp.Re(n - i, 0), sp.Re(i, 0)) << i;
}

TEST(FilterShape, GaussianBeyondTheExponentLimitIsExact) {
  // kc = 2: at bin 16 the exponent is ln2 * 64 > 40.
  CKXFilterShape s(32);
  s.MakeGaussian(17, TRUE);
  // 2^-64 is about 5e-20, which a float can still hold, so an exact zero shows that the exponent
  // limit was applied, not underflow.
  EXPECT_EQ(s.Re(16, 0), 0.0f);
  s.MakeGaussian(17, FALSE);
  EXPECT_EQ(s.Re(16, 0), 1.0f);
}

TEST(FilterShape, DegenerateCutoffsGiveFiniteValues) {
  // By kc = n / (nCut - 1) with n = 16 these give -4, -16, a zero divisor and 16.
  for (int nCut : {-3, 0, 1, 2}) {
    CKXFilterShape s(16);
    // The number here only picks the Make method below; it is not a FILTER_SHAPE_ value.
    for (int kind = 0; kind < 4; ++kind) {
      for (BOOL bWaviness : {TRUE, FALSE}) {
        if (kind == 0) s.MakeGaussian(nCut, bWaviness);
        if (kind == 1) s.MakeRCPhaseCorrected(nCut, bWaviness);
        if (kind == 2) s.MakeRC(nCut, bWaviness);
        if (kind == 3) s.MakeSpline(nCut, bWaviness, 0.0);
        for (int i = 0; i < 16; ++i) {
          EXPECT_TRUE(std::isfinite(s.Re(i, 0)) && std::isfinite(s.Im(i, 0))) << nCut << " " << kind << " " << i;
        }
      }
    }
  }
  // A negative cut-off: every Gaussian bin takes bin 0's value.
  CKXFilterShape g(8);
  g.MakeGaussian(0, TRUE);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g.Re(i, 0), 1.0f);
}

// The shape reads no setting: a tension in the user profile changes nothing, the tension given does.
TEST_F(FilterShapeRegistryTest, SplineTensionIsTheOneGiven) {
  CKXFilterShape cubic(64), a(64), b(64);
  cubic.MakeSpline(9, TRUE, 0.0);
  EXPECT_EQ(cubic.GetKind(), FILTER_SHAPE_SPLINE);
  // Written after cubic was built and before a, so a shape that consulted the profile would make a
  // differ from cubic.
  ASSERT_TRUE(CRegistryHelpers::WriteUserRegistryDouble(u"General\\Filters\\Spline", u"beta", 0.625));
  a.MakeSpline(9, TRUE, 0.0);
  b.MakeSpline(9, TRUE, 0.625);
  bool bDiffersFromCubic = false;
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(a.Re(i, 0), cubic.Re(i, 0)) << i;
    bDiffersFromCubic |= b.Re(i, 0) != cubic.Re(i, 0);
  }
  EXPECT_TRUE(bDiffersFromCubic);
  const auto shape = MakeFilterShape(FILTER_SHAPE_SPLINE, 64, 9, TRUE, 0.625);
  ASSERT_TRUE(shape);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(shape->Re(i, 0), b.Re(i, 0)) << i;
}

// ---- filtering a spectrum ------------------------------------------------------------------------

namespace {

// A profile cos(2 pi k x / n) filtered through forward transform, shape, inverse transform and
// division by n: returns the amplitude of the result.
double FilteredCosineAmplitude(int n, int k, int nKind, int nCut, BOOL bWaviness) {
  CKXComplexMatrix m(n, 1);
  for (int x = 0; x < n; ++x) m.Re(x, 0) = static_cast<float>(std::cos(2 * M_PI * k * x / n));
  EXPECT_TRUE(m.Transform(1));
  EXPECT_TRUE(m.ApplyFilterShape(nKind, nCut, nCut, bWaviness, 0.0));
  EXPECT_TRUE(m.Transform(0));
  double dMax = 0;
  // The forward and inverse transforms together scale by n. The largest sample equals the
  // amplitude only because the shapes used here are real: the peak stays at x = 0, which is a
  // sample point.
  for (int x = 0; x < n; ++x) dMax = std::max(dMax, std::abs(static_cast<double>(m.Re(x, 0)) / n));
  return dMax;
}

}  // namespace

TEST(ApplyFilterShape, GaussianProfileTransmissionOfSinusoids) {
  const int n = 1024, nCut = 65;  // kc = 16 bins
  struct Case {
    int k;
    double waviness;
  };
  // With kc = 16 the expected waviness is 0.5 at bin 16, 2^-0.25 = 0.841 at bin 8, 2^-4 = 0.0625
  // at bin 32 and 2^-(1/16) = 0.958 at bin 4.
  for (Case c : {Case{16, 0.5}, Case{8, Gauss(8, 16)}, Case{32, Gauss(32, 16)}, Case{4, Gauss(4, 16)}}) {
    EXPECT_NEAR(FilteredCosineAmplitude(n, c.k, FILTER_SHAPE_GAUSSIAN, nCut, TRUE), c.waviness, 1e-5) << c.k;
    EXPECT_NEAR(FilteredCosineAmplitude(n, c.k, FILTER_SHAPE_GAUSSIAN, nCut, FALSE), 1 - c.waviness, 1e-5) << c.k;
  }
}

TEST(ApplyFilterShape, RCChangesThePhaseAndTheCorrectedOneDoesNot) {
  const int n = 64;
  for (int nKind : {FILTER_SHAPE_RC, FILTER_SHAPE_RC_PHASE_CORRECTED}) {
    CKXComplexMatrix m(n, 1);
    // With ones everywhere the filtered spectrum is the shape itself, so an imaginary part can
    // only come from the filter.
    for (int i = 0; i < n; ++i) m.Re(i, 0) = 1.0f;  // a real, even spectrum
    ASSERT_TRUE(m.ApplyFilterShape(nKind, 9, 9, FALSE, 0.0));
    bool bImaginary = false;
    for (int i = 1; i < n; ++i) bImaginary |= m.Im(i, 0) != 0.0f;
    EXPECT_EQ(bImaginary, nKind == FILTER_SHAPE_RC);
  }
  CKXComplexMatrix m(8, 1);
  EXPECT_FALSE(m.ApplyFilterShape(5, 3, 3, TRUE, 0.0));
}

TEST(ApplyFilterShape, SurfaceUsesSeparableMeanLinesAndTheyComplementTheRoughness) {
  const int nx = 32, ny = 16;
  CKXComplexMatrix spectrum(nx, ny);
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> d(-1, 1);
  for (size_t i = 0; i < 2 * spectrum.GetCount(); ++i) spectrum.GetData()[i] = d(rng);

  CKXComplexMatrix gauss(spectrum);
  ASSERT_TRUE(gauss.ApplyFilterShape(FILTER_SHAPE_GAUSSIAN, 5, 3, TRUE, 0.0));
  for (int nKind : {FILTER_SHAPE_RC, FILTER_SHAPE_RC_PHASE_CORRECTED}) {
    CKXComplexMatrix m(spectrum);
    ASSERT_TRUE(m.ApplyFilterShape(nKind, 5, 3, TRUE, 0.0));
    // Compared bit for bit: on a surface both RC kinds must give the Gaussian result, not merely a
    // close one.
    EXPECT_EQ(0, std::memcmp(m.GetData(), gauss.GetData(), 2 * m.GetCount() * sizeof(float))) << nKind;
  }
  // The waviness factor is Hx * Hy.
  CKXFilterShape hx(nx), hy(ny);
  hx.MakeGaussian(5, TRUE);
  hy.MakeGaussian(3, TRUE);
  // Both axes have kc = 8 (32 / 4 and 16 / 2), so the factor is 2^-(9/64) * 2^-(4/64) = 0.869.
  EXPECT_NEAR(gauss.Re(3, 2), spectrum.Re(3, 2) * hx.Re(3, 0) * hy.Re(2, 0), 1e-6);

  for (int nKind : {FILTER_SHAPE_GAUSSIAN, FILTER_SHAPE_SPLINE}) {
    CKXComplexMatrix w(spectrum), r(spectrum);
    ASSERT_TRUE(w.ApplyFilterShape(nKind, 5, 3, TRUE, 0.0));
    ASSERT_TRUE(r.ApplyFilterShape(nKind, 5, 3, FALSE, 0.0));
    // Holds only if the roughness factor is 1 - Hx * Hy; a product (1 - Hx) * (1 - Hy) would lose
    // the mixed terms.
    for (size_t i = 0; i < 2 * spectrum.GetCount(); ++i)
      ASSERT_NEAR(w.GetData()[i] + r.GetData()[i], spectrum.GetData()[i], 1e-6) << nKind << " " << i;
  }
}

TEST(ApplyFilterShape, SurfaceCancelReportsFailure) {
  CFakeBarGraph bar(2);  // the report at row 5
  CKXComplexMatrix m(8, 16);
  // Progress is reported every fifth row, so the second report, which cancels, comes at row 5 of
  // 16.
  EXPECT_FALSE(m.ApplyFilterShape(FILTER_SHAPE_GAUSSIAN, 3, 3, TRUE, 0.0, CProxyBarGraph(&bar)));
  EXPECT_EQ(bar.m_nResets, 1);
  CFakeBarGraph quiet;
  EXPECT_TRUE(m.ApplyFilterShape(FILTER_SHAPE_GAUSSIAN, 3, 3, TRUE, 0.0, CProxyBarGraph(&quiet)));
  EXPECT_EQ(quiet.m_nProgressCalls, 4);  // rows 0, 5, 10, 15
  EXPECT_EQ(quiet.m_nDepth, 0);
}
