/*
 * Follows 16-bit samples into a complex matrix, through the transform and back, and checks the
 * amplitude and power spectra built from complex data. Inputs come from seeded generators or are
 * set bin by bin, so the expected values can be worked out in the test. The conversion back to
 * samples may give its target a new Z step, so a test either compares heights (sample times step)
 * or holds a CUnitNormalisationPause and compares samples directly. Spectrum images and frequency
 * masks use a centred layout, with bin 0 in the middle, while the complex matrix keeps bin 0 at
 * the origin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "FakeBarGraph.h"
#include "Mask.h"
#include "Spectrum.h"
#include "UnitNormalisation.h"
#include "ComputationContext.h"

namespace {

// The seed is an argument, so a failing case can be run again with the same samples. Values reach
// nRange on both sides of zero, which makes sign errors show.
std::unique_ptr<CKXMatrix16> RandomMatrix(int nx, int ny, unsigned seed, LONG nRange = 100000) {
  auto p = std::make_unique<CKXMatrix16>(nx, ny);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<LONG> d(-nRange, nRange);
  for (size_t i = 0; i < p->GetSampleCount(); ++i) p->GetSamples()[i] = d(rng);
  // The samples were written through the raw pointer, so the range is brought up to date before
  // the matrix is handed out.
  p->RecomputeZRange();
  return p;
}

}  // namespace

TEST(MatrixToPaddedComplex, PadsToPowersOfTwoWithZeros) {
  struct Case {
    int nx, ny, nTargetRows, nTargetCols, nExpectX, nExpectY;
  };
  // A target of -1 leaves the choice to the function, which goes up to the next power of two on
  // each axis: 3 becomes 4, 5 becomes 8, while 1 and 8 stay. Explicit targets come rows first, so
  // 16, 32 gives Nx 32 and Ny 16.
  for (Case c : {Case{1000, 1, -1, -1, 1024, 1}, Case{3, 5, -1, -1, 4, 8}, Case{8, 8, -1, -1, 8, 8},
                 Case{5, 3, 16, 32, 32, 16}}) {
    auto src = RandomMatrix(c.nx, c.ny, 1);
    std::unique_ptr<CKXComplexMatrix> p;
    ASSERT_TRUE(MatrixToPaddedComplex(c.nTargetRows, c.nTargetCols, src.get(), p));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetNx(), c.nExpectX);
    EXPECT_EQ(p->GetNy(), c.nExpectY);
    EXPECT_EQ(p->GetDirection(), 0);
    for (int y = 0; y < p->GetNy(); ++y)
      for (int x = 0; x < p->GetNx(); ++x) {
        // The source sits at the origin and the rest is zero. Samples stay within 100000, which a
        // float holds exactly, so the comparison needs no tolerance.
        const float expect = x < c.nx && y < c.ny ? static_cast<float>(src->At(x, y)) : 0.0f;
        ASSERT_EQ(p->Re(x, y), expect) << x << "," << y;
        ASSERT_EQ(p->Im(x, y), 0.0f);
      }
  }
  std::unique_ptr<CKXComplexMatrix> p;
  EXPECT_FALSE(MatrixToPaddedComplex(-1, -1, nullptr, p));
}

TEST(MatrixToPaddedComplex, CancelLeavesThePartialMatrixToTheCaller) {
  auto src = RandomMatrix(8, 12, 2);
  CFakeBarGraph bar(2);  // at row 5
  std::unique_ptr<CKXComplexMatrix> p;
  EXPECT_FALSE(MatrixToPaddedComplex(-1, -1, src.get(), p, CProxyBarGraph(&bar)));
  EXPECT_NE(p, nullptr);
  // Stopping half way still has to close the progress display: one reset, and the depth back at 0.
  EXPECT_EQ(bar.m_nResets, 1);
  EXPECT_EQ(bar.m_nDepth, 0);
}

TEST(ComplexToMatrix16, RoundTripKeepsTheHeights) {
  // With the unit normalisation on the samples are spread over a new range, the heights stay.
  for (auto size : {std::pair{1000, 1}, std::pair{30, 20}}) {
    // 1000 x 1 is padded to 1024 x 1 and 30 x 20 to 32 x 32, so the way back must also cut the
    // padding off again.
    auto src = RandomMatrix(size.first, size.second, 3);
    src->SetStep(AXIS_Z, 1.0);  // 1 nm
    std::unique_ptr<CKXComplexMatrix> c;
    ASSERT_TRUE(MatrixToPaddedComplex(-1, -1, src.get(), c));
    // The forward and backward transforms together multiply the values by the number of bins N.
    // ComplexToMatrix16 divides by N, which is what brings the original heights back.
    ASSERT_TRUE(c->Transform(1));
    ASSERT_TRUE(c->Transform(0));
    CKXMatrix16 out(size.first, size.second);
    out.CopyHeader(src.get(), FALSE);
    ASSERT_TRUE(ComplexToMatrix16(&out, c.get(), 0, size.first, 0, size.second, CurrentComputationContext()));
    const double dStepIn = src->GetStepInLengthUnits(AXIS_Z);
    // Read only after the conversion, which may have replaced the step copied with the header. The
    // tolerance below grows with this step because the samples are rounded to it.
    const double dStepOut = out.GetStepInLengthUnits(AXIS_Z);
    for (int y = 0; y < size.second; ++y)
      for (int x = 0; x < size.first; ++x)
        ASSERT_NEAR(out.At(x, y) * dStepOut, src->At(x, y) * dStepIn, 0.02 * 1e-3 + 2 * dStepOut) << x << "," << y;
  }
}

TEST(ComplexToMatrix16, RoundTripWithoutNormalisationReturnsTheSamples) {
  // While this object lives the target keeps its own step, so samples can be compared with
  // samples, to within one count of rounding.
  CUnitNormalisationPause pause;
  auto src = RandomMatrix(64, 16, 4, 2000);
  std::unique_ptr<CKXComplexMatrix> c;
  ASSERT_TRUE(MatrixToPaddedComplex(-1, -1, src.get(), c));
  ASSERT_TRUE(c->Transform(1));
  ASSERT_TRUE(c->Transform(0));
  CKXMatrix16 out(64, 16);
  const double dStep = out.GetStep(AXIS_Z);
  ASSERT_TRUE(ComplexToMatrix16(&out, c.get(), 0, 64, 0, 16, CurrentComputationContext()));
  EXPECT_EQ(out.GetStep(AXIS_Z), dStep);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_NEAR(out.At(x, y), src->At(x, y), 1) << x << "," << y;
}

TEST(ComplexToMatrix16, ConstantRegionKeepsItsValueAndSingleRowSelection) {
  // N is 8 here, so the second row's -8000 must come out as -8000 / 8 = -1000.
  CKXComplexMatrix c(4, 2);
  for (int x = 0; x < 4; ++x) {
    c.Re(x, 0) = 800.0f;  // 100 * N
    c.Re(x, 1) = -8000.0f;
  }
  CKXMatrix16 out(4, 1);
  const double dStep = out.GetStep(AXIS_Z);
  // The bounds are a first and an end column, then a first and an end row. Columns 0, 4 cover four
  // values, and equal column bounds cover none, as the next test shows. Equal row bounds select
  // that one row instead. The region is constant, so there is no range to spread and the step
  // stays.
  ASSERT_TRUE(ComplexToMatrix16(&out, &c, 0, 4, 1, 1, CurrentComputationContext()));  // row 1 alone
  for (int x = 0; x < 4; ++x) EXPECT_EQ(out.At(x, 0), -1000);
  EXPECT_EQ(out.GetStep(AXIS_Z), dStep);
  EXPECT_FALSE(ComplexToMatrix16(nullptr, &c, 0, 4, 0, 1, CurrentComputationContext()));
}

TEST(ComplexToMatrix16, EmptyRegionWritesNothingAndKeepsTheStep) {
  // With the unit normalisation on, a region without values must not rescale the target.
  CKXComplexMatrix c(4, 2);
  for (int x = 0; x < 4; ++x) c.Re(x, 0) = 800.0f;
  CKXMatrix16 out(4, 1);
  // A marker value: it survives only if the call writes nothing.
  out.GetSamples()[0] = 7;
  const double dStep = out.GetStep(AXIS_Z);
  // Columns 2, 2 are empty. That counts as success, not as an error.
  ASSERT_TRUE(ComplexToMatrix16(&out, &c, 2, 2, 0, 1, CurrentComputationContext()));
  EXPECT_EQ(out.GetStep(AXIS_Z), dStep);
  EXPECT_EQ(out.GetSamples()[0], 7);
}

TEST(CopyComplexRealPartToMatrix16, ScalesOrRefusesConstantData) {
  CKXComplexMatrix c(4, 2);
  // Real and imaginary parts alternate in the data, so the real part of bin i is at 2 * i. The
  // values run 0, 8, up to 56.
  for (int i = 0; i < 8; ++i) c.GetData()[2 * i] = static_cast<float>(i * 8);
  CKXMatrix16 out(4, 2);
  ASSERT_TRUE(CopyComplexRealPartToMatrix16(&out, &c, FALSE));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out.GetSamples()[i], i);
  // Sample times step gives the real part back: 7 * 8 = 56.
  EXPECT_DOUBLE_EQ(out.GetStep(AXIS_Z), 8.0);
  EXPECT_EQ(out.GetStepUnit(AXIS_Z), CString(u"%"));
  EXPECT_EQ(out.GetLengthUnit(AXIS_X), CString(u" "));
  EXPECT_EQ(out.GetZMax(), 7);

  ASSERT_TRUE(CopyComplexRealPartToMatrix16(&out, &c, TRUE));
  // With scaling on, the lowest and highest values end up 20000 counts apart, whatever the input
  // range was.
  EXPECT_EQ(out.GetSamples()[7] - out.GetSamples()[0], 20000);

  // Equal values have no range to scale by, so the call must report failure.
  CKXComplexMatrix flat(4, 2);
  EXPECT_FALSE(CopyComplexRealPartToMatrix16(&out, &flat, TRUE));
}

TEST(SpectrumAmplitude, LinearAndDecibel) {
  // The modulus of 3 + 4i is 5, and 5 / 4 bins = 1.25.
  EXPECT_DOUBLE_EQ(SpectrumAmplitude(4, FALSE, {3, 4}), 1.25);
  // A zero amplitude has no logarithm; it is given the floor of -50 dB.
  EXPECT_DOUBLE_EQ(SpectrumAmplitude(4, TRUE, {0, 0}), -50.0);
  // The decibel factor is 10, not 20: 10 * log10(10) = 10.
  EXPECT_DOUBLE_EQ(SpectrumAmplitude(1, TRUE, {10, 0}), 10.0);
}

TEST(BuildAmplitudeSpectrumMatrix16, CentresTheZeroFrequencyAndPutsThePeakAtZero) {
  CUnitNormalisationPause pause;  // heights are checked in the transformed matrix's own unit
  CKXComplexMatrix c(8, 8);
  c.Re(0, 0) = 64.0f * 5;  // amplitude 5 at the zero frequency
  c.Re(1, 0) = 64.0f;      // amplitude 1
  CKXMatrix16 transformed(8, 8);
  transformed.SetStep(AXIS_Z, 2.0);
  for (BOOL bDecibel : {FALSE, TRUE}) {
    std::unique_ptr<CKXMatrix16> p;
    ASSERT_TRUE(BuildAmplitudeSpectrumMatrix16(&c, p, &transformed, bDecibel, CurrentComputationContext()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetZMax(), p->At(4, 4)) << bDecibel;  // the zero frequency lands on column 4, row 4
    const double dStep = p->GetStepInLengthUnits(AXIS_Z);
    // The axis offset moves the peak to height 0, so the other levels read as negative distances
    // from it.
    EXPECT_NEAR(p->At(4, 4) * dStep + p->GetAxisOffset(AXIS_Z), 0.0, 1e-9);
    EXPECT_TRUE(p->m_bZAbsolute);
    if (bDecibel) {
      EXPECT_EQ(p->GetStepUnit(AXIS_Z), CString(u"dBc"));
      // 1 / 5 of the peak: about -7 dB below it.
      EXPECT_NEAR(p->At(5, 4) * dStep + p->GetAxisOffset(AXIS_Z), 10 * std::log10(1.0 / 5), 0.01);
    } else {
      EXPECT_EQ(p->GetStepUnit(AXIS_Z), transformed.GetStepUnit(AXIS_Z));
      // Heights in the transformed unit: 4 sample steps below the peak.
      EXPECT_NEAR(p->At(5, 4) * dStep + p->GetAxisOffset(AXIS_Z), -4 * 2.0 / transformed.GetUnitRatio(AXIS_Z), 1e-6);
    }
  }
}

// Every linear count against the definition: |z| / N, the extremes, trunc((a - min) 10000 / range) at
// the centred place. Sizes with and without a tail after groups of four, powers of two and others,
// a profile, a single bin (no range: 0).
TEST(BuildAmplitudeSpectrumMatrix16, LinearCountsFollowTheDefinitionAtEveryBin) {
  struct Case {
    int nx, ny;
    bool bOnCounts;  // amplitudes on whole counts and one step of the parts either side of them
  };
  for (Case c : {Case{1, 1, false}, Case{2, 2, false}, Case{7, 5, false}, Case{16, 16, false}, Case{33, 3, false},
                 Case{64, 1, false}, Case{6, 8, false}, Case{8, 8, true}, Case{32, 4, true}}) {
    CKXComplexMatrix m(c.nx, c.ny);
    // The seed depends on the size, so each case gets its own data and still repeats from run to
    // run.
    std::mt19937 rng(7u + c.nx * 31 + c.ny);
    std::uniform_real_distribution<float> d(-5000.0f, 5000.0f);
    for (size_t i = 0; i < 2 * m.GetCount(); ++i) m.GetData()[i] = d(rng);
    if (c.bOnCounts) {
      // Amplitude |re| / N from 0 to 10000: the count of re = N k is exactly k.
      const float fN = static_cast<float>(m.GetCount());
      for (size_t i = 0; i < m.GetCount(); ++i) {
        // Bins 0 and 1 pin the extremes to 0 and 10000. The range is then 10000 counts wide and an
        // amplitude k maps to count k. The other bins stay below 9973 and cannot widen it.
        const float k = i == 0 ? 0.0f : i == 1 ? 10000.0f : static_cast<float>((i * 37) % 9973);
        const float re = fN * k;
        // Every third bin lies exactly on a count, the next one float step below it and the third
        // one step above. Bin 4 has k = 148 and lies just below, so truncation must give 147;
        // rounding would give 148.
        m.GetData()[2 * i] = i % 3 == 0 ? re : i % 3 == 1 ? std::nextafter(re, 0.0f) : std::nextafter(re, 1e30f);
        m.GetData()[2 * i + 1] = 0.0f;
      }
      m.GetData()[0] = 0.0f;
      // The loop moved bin 1 one float step below 10000. The maximum has to be exact, or every
      // count would shift against its expected value.
      m.GetData()[2] = fN * 10000.0f;
    }
    const double dN = static_cast<double>(c.nx) * c.ny;
    std::vector<double> a(m.GetCount());
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (size_t i = 0; i < a.size(); ++i) {
      const double re = m.GetData()[2 * i], im = m.GetData()[2 * i + 1];
      a[i] = std::sqrt(re * re + im * im) / dN;
      lo = std::min(lo, a[i]);
      hi = std::max(hi, a[i]);
    }
    std::unique_ptr<CKXMatrix16> p;
    ASSERT_TRUE(BuildAmplitudeSpectrumMatrix16(&m, p, nullptr, FALSE, CurrentComputationContext()));
    for (int y = 0; y < c.ny; ++y)
      for (int x = 0; x < c.nx; ++x) {
        // When all amplitudes are equal, as with a single bin, there is no range to divide by and
        // the count is 0.
        const double v = hi > lo ? std::trunc((a[size_t(y) * c.nx + x] - lo) * 10000.0 / (hi - lo)) : 0.0;
        // Halving is integer division, so at a width of 7 bin 0 lands on column 3 and bin 4 wraps
        // to column 0. Counts are taken from the lowest sample because the image need not start at
        // 0.
        const LONG got = p->At((x + c.nx / 2) % c.nx, (y + c.ny / 2) % c.ny) - p->GetZMin();
        EXPECT_EQ(got, static_cast<LONG>(v)) << c.nx << "x" << c.ny << " bin " << x << "," << y;
      }
  }
}

TEST(BuildAmplitudeSpectrumMatrix16, DecibelImageKeepsItsLevelsWhenEveryBinIsAboveZeroDecibel) {
  // Amplitudes in dB per bin of a 4 x 1 spectrum; the weakest bins are above 0 dB.
  const std::vector<std::vector<double>> cases = {
      {40, 20, 20, 20},  // largest - 2 x smallest = 0
      {40, 30, 35, 30},  // largest - 2 x smallest < 0
      {60, 29.99, 35, 40},  // just under half the largest: a divisor near 0, counts far past 10000
  };
  for (const auto& db : cases) {
    CKXComplexMatrix c(4, 1);
    // The spectrum has four bins, so the factor 4 cancels the division by N: 20 dB is stored as
    // 400 and read as amplitude 100.
    for (int x = 0; x < 4; ++x) c.Re(x, 0) = static_cast<float>(4 * std::pow(10.0, db[x] / 10));
    std::unique_ptr<CKXMatrix16> p;
    ASSERT_TRUE(BuildAmplitudeSpectrumMatrix16(&c, p, nullptr, TRUE, CurrentComputationContext()));
    const double dStep = p->GetStepInLengthUnits(AXIS_Z);
    // A zero step would flatten the levels and a negative one would turn them upside down.
    EXPECT_GT(dStep, 0.0) << db[1];
    for (int x = 0; x < 4; ++x) {
      const LONG v = p->At((x + 2) % 4, 0);
      EXPECT_LE(std::abs(v), 10000) << db[1] << ": bin " << x;
      // Bin 0 is the strongest in every case, so each level is expected relative to db[0].
      EXPECT_NEAR(v * dStep + p->GetAxisOffset(AXIS_Z), db[x] - db[0], 0.01) << db[1] << ": bin " << x;
    }
  }
}

TEST(ComplexPowerSpectrum, AlternatesTheSignAcrossRows) {
  for (int nx : {4, 3}) {
    CKXComplexMatrix c(nx, 3);
    for (size_t i = 0; i < c.GetCount(); ++i) {
      c.GetData()[2 * i] = 3.0f;
      c.GetData()[2 * i + 1] = 4.0f;
    }
    ASSERT_TRUE(ComplexPowerSpectrum(&c));
    double s = 1.0;
    // The power is the squared modulus over N: 25 / 12 for four columns, 25 / 9 for three.
    const double v = 25.0 / (3 * nx);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < nx; ++x) {
        EXPECT_FLOAT_EQ(c.Re(x, y), static_cast<float>(s * v)) << nx << ": " << x << "," << y;
        EXPECT_EQ(c.Im(x, y), 0.0f);
        // Only an even width gives a chequerboard. With three columns each row runs + - + and the
        // next one starts with + again.
        if (nx % 2 == 0) {
          EXPECT_EQ(s, ((x + y) % 2 ? -1.0 : 1.0));
        }
        // The sign turns between neighbours in a row but not at a row change: the last bin of a
        // row and the first of the next share it.
        if (x + 1 < nx) s = -s;
      }
  }
}

TEST(ClearMaskedFrequencies, ClearsTheBinsUnderExcludedCells) {
  CKXComplexMatrix c(4, 4);
  for (size_t i = 0; i < 2 * c.GetCount(); ++i) c.GetData()[i] = 1.0f;
  CMask mask(4, 4);
  mask.Fill(MASK_MEASURED);
  // Mask cells use the centred layout, so cell (2, 2) of a 4 x 4 mask stands for bin (0, 0), the
  // zero frequency.
  mask.Cell(2, 2) = MASK_NOT_MEASURED;
  mask.Cell(3, 0) = MASK_NOT_MEASURED;  // bin (1, 2)
  ASSERT_TRUE(c.ClearMaskedFrequencies(&mask));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool bCleared = (x == 0 && y == 0) || (x == 1 && y == 2);
      EXPECT_EQ(c.Re(x, y), bCleared ? 0.0f : 1.0f) << x << "," << y;
      EXPECT_EQ(c.Im(x, y), bCleared ? 0.0f : 1.0f);
    }
  EXPECT_FALSE(c.ClearMaskedFrequencies(nullptr));
  // A mask has to match the matrix in size; a smaller one is refused, not stretched.
  CMask small(2, 2);
  EXPECT_FALSE(c.ClearMaskedFrequencies(&small));
}
