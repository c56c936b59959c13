/*
 * Runs the spectral code on small synthetic height matrices and compares the results with values
 * worked out by hand or recorded earlier. MakeMatrix supplies the inputs; the tests then write raw
 * samples and, where the heights matter, refresh the Z range before computing. The component
 * export is built on a matrix, filled by Compute, and only then read cell by cell or written to a
 * file. The averaged density is tested through its point count, its gap filling and smoothing, and
 * finally as a whole. Fake progress bars are used to cancel work and to check that the progress
 * depth returns to zero.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "AveragedPsd.h"
#include "FakeBarGraph.h"
#include "Mask.h"
#include "SpectrumComponentExport.h"

namespace spectra_test {

constexpr double kTwoPi = 6.283185307179586;

// A profile (ny = 1) or surface of n x m points, X and Y steps in mm, heights in steps of 1 nm.
std::unique_ptr<CKXMatrix16> MakeMatrix(int nx, int ny, double dStepMm, const CString& strXUnit = u"mm") {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  // Zeroed so that a test may set just a few samples, or none for a flat profile.
  std::fill_n(m->GetSamples(), m->GetSampleCount(), 0);
  for (SHORT axis : {AXIS_X, AXIS_Y}) {
    m->SetStepUnit(axis, strXUnit);
    m->SetLengthUnit(axis, strXUnit);
    m->SetUnitRatio(axis, 1.0);
    m->SetStep(axis, dStepMm);
    m->SetAxisOffset(axis, 0.0);
  }
  m->SetStepUnit(AXIS_Z, u"nm");
  m->SetLengthUnit(AXIS_Z, u"µm");
  // With a step of 1 nm and 1000 nm to the µm, a raw sample of 2000 reads as 2 µm.
  m->SetUnitRatio(AXIS_Z, 1000.0);
  m->SetStep(AXIS_Z, 1.0);
  m->SetAxisOffset(AXIS_Z, 0.0);
  return m;
}

using Export = CSpectrumComponentExport;

// at() throws on a row that does not exist, so a short column fails the test instead of reading
// past its end.
const Export::CCell& Cell(const Export& e, int column, int row) { return e.GetColumn(column).m_cells.at(row); }

TEST(SpectrumComponentExport, PureCosineGivesOneComponentLine) {
  const int n = 1024, k = 8;
  auto p = MakeMatrix(n, 1, 0.001);
  // Exactly 8 periods fit in the 1024 points, so the cosine falls on a single index and does not
  // leak into its neighbours. Rounding to whole counts adds errors of at most 0.5 nm, which the
  // tolerance of 1e-3 µm below allows for.
  for (int i = 0; i < n; ++i) p->At(i, 0) = std::lround(2000.0 * std::cos(kTwoPi * k * i / n));
  p->RecomputeZRange();
  Export e(p.get());
  ASSERT_TRUE(e.Compute());
  ASSERT_EQ(e.GetRowCount(), n / 2);
  for (int c = 0; c < Export::COLUMN_COUNT; ++c) EXPECT_EQ(e.GetColumn(c).m_cells.size(), size_t(n / 2)) << c;
  // 2000 steps of 1 nm: 2 µm at index k, nothing elsewhere.
  for (int i = 0; i < n / 2; ++i) {
    const double amp = Cell(e, Export::COLUMN_AMPLITUDE, i).m_dValue;
    if (i == k)
      EXPECT_NEAR(amp, 2.0, 1e-3);
    else
      EXPECT_LT(amp, 1e-3) << i;
  }
  // The length is 1024 x 0.001 mm, so index 8 has a wavelength of 0.128 mm.
  EXPECT_NEAR(Cell(e, Export::COLUMN_LAMBDA_X, k).m_dValue, n * 0.001 / k, 1e-12);
  const double phase = Cell(e, Export::COLUMN_PHASE, k).m_dValue;
  // The phase is in degrees on a circle, so a rounding error around 0 may just as well show up
  // slightly below 360.
  EXPECT_TRUE(phase < 1e-3 || phase > 360.0 - 1e-3) << phase;
  EXPECT_EQ(Cell(e, Export::COLUMN_X, k).m_dValue, k);
  EXPECT_EQ(Cell(e, Export::COLUMN_Y, k).m_dValue, 0);
  // The zero frequency and the single row: infinite wavelengths.
  EXPECT_EQ(Cell(e, Export::COLUMN_LAMBDA_X, 0).m_nState, Export::CELL_INFINITE);
  EXPECT_EQ(Cell(e, Export::COLUMN_LAMBDA_Y, k).m_nState, Export::CELL_INFINITE);
  EXPECT_EQ(Cell(e, Export::COLUMN_LAMBDA_XY, 0).m_nState, Export::CELL_INFINITE);
  // With an infinite Y wavelength the combined one is the X value itself, hence the comparison
  // without a tolerance.
  EXPECT_EQ(Cell(e, Export::COLUMN_LAMBDA_XY, k).m_dValue, Cell(e, Export::COLUMN_LAMBDA_X, k).m_dValue);
  EXPECT_EQ(e.GetColumn(Export::COLUMN_LAMBDA_X).m_strUnit, CString(u"mm"));
  EXPECT_EQ(e.GetColumn(Export::COLUMN_AMPLITUDE).m_strUnit, CString(u"µm"));
}

// The 1000 points span 999 steps, or 0.999 mm. Resampling keeps that span but divides it into 1023
// steps, so 1024 points give a wavelength of about 0.99998 mm at index 1.
TEST(SpectrumComponentExport, ProfileOfThousandPointsIsResampledToTheNextPowerOfTwo) {
  auto p = MakeMatrix(1000, 1, 0.001);
  for (int i = 0; i < 1000; ++i) p->At(i, 0) = i % 7;
  p->RecomputeZRange();
  Export e(p.get());
  ASSERT_TRUE(e.Compute());
  EXPECT_EQ(e.GetRowCount(), 512);
  // The wavelength of index 1 is the resampled length: 1024 points of 999/1023 µm.
  EXPECT_NEAR(Cell(e, Export::COLUMN_LAMBDA_X, 1).m_dValue, 1024 * 0.999 / 1023, 1e-9);
}

// Row indexes above half the row count stand for negative frequencies, so their wavelength comes
// from 8 - r. The side is 8 x 0.5 = 4 mm: r = 4 gives 4 / 4 = 1 mm, and r = 6 folds to 2 and gives
// 4 / 2 = 2 mm. When both wavelengths are finite, the combined one is the inverse root of the sum
// of their inverse squares.
TEST(SpectrumComponentExport, SurfaceWavelengthsFoldAboveHalfTheRows) {
  auto s = MakeMatrix(8, 8, 0.5);
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) s->At(i, j) = (i * 3 + j * 5) % 11;
  s->RecomputeZRange();
  Export e(s.get());
  ASSERT_TRUE(e.Compute());
  ASSERT_EQ(e.GetRowCount(), 8 * 4);
  struct Case {
    int r, i;
    int stateY;
    double lambdaY, lambdaXY;
  } cases[] = {
      {0, 2, Export::CELL_INFINITE, 0.0, 2.0},       // XY takes X: 8 x 0.5 / 2
      {2, 0, Export::CELL_VALID, 2.0, 2.0},          // XY takes Y
      {4, 2, Export::CELL_VALID, 1.0, 1.0 / std::sqrt(1.0 / 4 + 1.0)},
      {6, 1, Export::CELL_VALID, 2.0, 1.0 / std::sqrt(1.0 / 16 + 1.0 / 4)},  // 8 - 6 = 2
  };
  for (const Case& c : cases) {
    const int row = c.r * 4 + c.i;
    EXPECT_EQ(Cell(e, Export::COLUMN_Y, row).m_dValue, c.r);
    EXPECT_EQ(Cell(e, Export::COLUMN_X, row).m_dValue, c.i);
    EXPECT_EQ(Cell(e, Export::COLUMN_LAMBDA_Y, row).m_nState, c.stateY) << c.r;
    // An infinite cell is judged by its state alone; the 0.0 in its case is never compared.
    if (c.stateY == Export::CELL_VALID) {
      EXPECT_NEAR(Cell(e, Export::COLUMN_LAMBDA_Y, row).m_dValue, c.lambdaY, 1e-12);
    }
    EXPECT_NEAR(Cell(e, Export::COLUMN_LAMBDA_XY, row).m_dValue, c.lambdaXY, 1e-12) << c.r << "," << c.i;
  }
}

// The state decides before the value does: 3.0 is not printed when the cell is infinite or empty,
// and an unknown state such as 7 reads as no value. Valid numbers get a decimal comma, also when
// negative.
TEST(SpectrumComponentExport, CellTexts) {
  struct Case {
    double value;
    int state;
    const char16_t* text;
  } cases[] = {{0.5, Export::CELL_VALID, u"0,5"},      {-1234.5, Export::CELL_VALID, u"-1234,5"},
               {1e-7, Export::CELL_VALID, u"1e-07"},   {3.0, Export::CELL_INFINITE, u"infinite"},
               {3.0, Export::CELL_NONE, u"no value"},  {3.0, 7, u"no value"}};
  for (const Case& c : cases) {
    const Export::CCell cell{c.value, c.state};
    EXPECT_EQ(cell.GetText(), CString(c.text)) << c.value;
  }
}

TEST(SpectrumComponentExport, ComputeCancelledOrWithoutStudiableFails) {
  CFakeBarGraph bars(2);
  auto s = MakeMatrix(16, 16, 0.01);
  Export e(s.get());
  EXPECT_FALSE(e.Compute(CProxyBarGraph(&bars)));
  // Giving up early must still close every progress level that was opened.
  EXPECT_EQ(bars.m_nDepth, 0);
  EXPECT_FALSE(Export(nullptr).Compute());
}

class SpectrumFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string, and each test
    // gets a directory of its own.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qspectra-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  static std::string Read(const std::filesystem::path& p) {
    // Binary mode keeps the CR LF pairs and the 8-bit unit characters exactly as they were
    // written.
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::filesystem::path m_dir;
};

TEST_F(SpectrumFileTest, ProfileFileHasSixColumnsWithDecimalCommasAndCrLf) {
  auto p = MakeMatrix(4, 1, 0.25);
  // A single height of 2 at the first point has the same transform at every index: real part 2,
  // imaginary part 0. The amplitude is 2 x 2 / 4 = 1 nm, written as 0,001 µm, and index 1 has the
  // full length of 4 x 0.25 = 1 mm as its wavelength.
  p->At(0, 0) = 2;
  p->At(1, 0) = 0;
  p->At(2, 0) = 0;
  p->At(3, 0) = 0;
  p->RecomputeZRange();
  Export e(p.get());
  ASSERT_TRUE(e.Compute());
  const auto path = m_dir / "components.txt";
  ASSERT_TRUE(e.Write(CString::FromUtf8(path.string()), TRUE));
  // Units in the file's 8-bit code page: "µm" and "°" as single bytes.
  const std::string expected =
      "X\tLambda X\tP (amplitude de la raie)\tPhase\tCr (real part)\tCi (imaginary part)\r\n"
      "digit\tmm\t\xB5m\t\xB0\t<no unit>\t<no unit>\r\n"
      "0\tinfinite\t0,001\t0\t2\t0\r\n"
      "1\t1\t0,001\t0\t2\t0\r\n";
  EXPECT_EQ(Read(path), expected);
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));

  // With FALSE the Y, Lambda Y and Lambda XY columns are written as well, nine in all. This call
  // also replaces a file that already exists.
  ASSERT_TRUE(e.Write(CString::FromUtf8(path.string()), FALSE));
  const std::string all = Read(path);
  EXPECT_EQ(all.substr(0, all.find('\r')),
            "X\tY\tLambda X\tLambda Y\tLambda XY\tP (amplitude de la raie)\tPhase\tCr (real part)\tCi (imaginary part)");
}

TEST_F(SpectrumFileTest, FailedOrCancelledWriteKeepsTheOldFile) {
  auto s = MakeMatrix(32, 32, 0.01);
  Export e(s.get());
  ASSERT_TRUE(e.Compute());
  const auto path = m_dir / "old.txt";
  // The temporary stream closes at the end of the statement, so the old content is on disk before
  // Write runs.
  std::ofstream(path) << "kept";
  CFakeBarGraph bars(1);
  EXPECT_FALSE(e.Write(CString::FromUtf8(path.string()), FALSE, CProxyBarGraph(&bars)));
  EXPECT_EQ(bars.m_nDepth, 0);
  EXPECT_EQ(Read(path), "kept");
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
  // The side file cannot be made.
  std::filesystem::create_directory(path.string() + ".part");
  EXPECT_FALSE(e.Write(CString::FromUtf8(path.string()), FALSE));
  EXPECT_EQ(Read(path), "kept");
  EXPECT_FALSE(e.Write(CString::FromUtf8((m_dir / "missing" / "x.txt").string()), FALSE));
}

// The length is the number of intervals times the step, converted to mm and scaled by powers of
// ten; the count is 1000 times the result. For example, 4 x 0.1 = 0.4 mm becomes 4 and gives 4000,
// 300 mm becomes 3 and gives 3000, and 0.1 inch is 2.54 mm and gives 2540. A length that is zero,
// negative or not finite gives 0, as does a single point.
TEST(PsdPointCount, LengthBroughtIntoRange) {
  struct Case {
    int nx;
    double step;
    const char16_t* unit;
    int expected;
  } cases[] = {{2501, 0.001, u"mm", 2500}, {5, 0.1, u"mm", 4000},    {301, 1.0, u"mm", 3000},
               {2, 25000.0, u"mm", 2500},  {11, 0.01, u"in", 2540},  {2, 0.0, u"mm", 0},
               {2, -1.0, u"mm", 0},        {2, NAN, u"mm", 0},       {2, INFINITY, u"mm", 0},
               {1, 1.0, u"mm", 0}};
  for (const Case& c : cases) {
    auto p = MakeMatrix(c.nx, 1, c.step, c.unit);
    EXPECT_EQ(PsdPointCount(p.get()), c.expected) << c.nx << " x " << c.step;
  }
  EXPECT_EQ(PsdPointCount(nullptr), 0);
}

// Zeros count as gaps, except in the first and last places, where they are taken as real values.
// In the width 3 case the means go to indexes 1 to 4 only: index 5 keeps its 9 although a full
// window would fit around it.
TEST(FillGapsAndSmooth, GapsAndMovingMean) {
  struct Case {
    std::vector<double> in;
    int width;
    std::vector<double> out;
  } cases[] = {
      {{0, 0, 3, 0, 0, 0, 7}, 0, {0, 1.5, 3, 4, 5, 6, 7}},  // value 0 stays, zeros interpolated
      {{3, 0, 0, 0}, 0, {3, 2, 1, 0}},                      // trailing zeros run to the last value
      {{1, 2, 3, 4, 5, 6}, 1, {1, 2, 3, 4, 5, 6}},          // width 1 moves nothing
      {{1, 2, 3, 4, 5, 6}, 6, {1, 2, 3, 4, 5, 6}},          // no room for the window
      {{3, 6, 9, 3, 6, 9, 3}, 3, {3, 6, 6, 6, 6, 9, 3}},    // first mean at the centre; the ends kept
      {{1, 2, 3, 4, 5, 6, 7, 8}, 2, {1, 1.5, 2.5, 3.5, 4.5, 5.5, 7, 8}},  // an even window stays contiguous
  };
  for (const Case& c : cases) {
    // The function works in place, so each case is copied first.
    std::vector<double> v = c.in;
    FillGapsAndSmooth(static_cast<int>(v.size()), v.data(), c.width);
    // The expected values are whole numbers or halves, which doubles hold exactly, so no tolerance
    // is needed.
    EXPECT_EQ(v, c.out) << "width " << c.width;
  }
}

TEST(AveragedPsd, SinusoidPeaksAtItsPeriod) {
  const int n = 4001;
  const double step = 0.001, period = 0.2;
  auto p = MakeMatrix(n, 1, step);
  // 4000 steps of 0.001 mm make 4 mm, or 20 full periods of 0.2 mm.
  for (int i = 0; i < n; ++i) p->At(i, 0) = std::lround(5000.0 * std::sin(kTwoPi * i * step / period));
  p->RecomputeZRange();
  CFakeBarGraph bars;
  std::unique_ptr<CKXMatrix16> psd = ComputeAveragedPsd(p.get(), 10, 0, TRUE, CProxyBarGraph(&bars));
  ASSERT_TRUE(psd);
  EXPECT_EQ(bars.m_nDepth, 0);
  // One sample more than the point count, because index 0 is a wavelength of zero and holds no
  // density.
  ASSERT_EQ(psd->GetNx(), PsdPointCount(p.get()) + 1);
  EXPECT_EQ(psd->At(0, 0), 0);
  int best = 0;
  for (int j = 1; j < psd->GetNx(); ++j)
    if (psd->At(j, 0) > psd->At(best, 0)) best = j;
  // The densities are scaled so that the highest one is stored as 10000 counts.
  EXPECT_EQ(psd->At(best, 0), 10000);
  // The X axis of the result is a wavelength, so index times step can be compared with the period
  // directly.
  EXPECT_NEAR(best * psd->m_dXStep, period, 0.01);
  EXPECT_EQ(psd->m_strXLengthUnit, CString(u"mm"));
  EXPECT_EQ(psd->m_dZRatio, 1.0);
}

TEST(AveragedPsd, NothingToAverageFails) {
  // All samples stay zero, so no part of this profile has heights to build a density from.
  auto flat = MakeMatrix(2001, 1, 0.001);
  CFakeBarGraph bars;
  EXPECT_FALSE(ComputeAveragedPsd(flat.get(), 5, 3, FALSE, CProxyBarGraph(&bars)));
  EXPECT_EQ(bars.m_nDepth, 0);
  EXPECT_EQ(bars.m_nResets, 1);
  EXPECT_FALSE(ComputeAveragedPsd(nullptr, 5, 3, FALSE));
  // Points without any distance between them have no length, and the point count for that is 0.
  auto zeroLength = MakeMatrix(2001, 1, 0.0);
  EXPECT_FALSE(ComputeAveragedPsd(zeroLength.get(), 5, 3, FALSE));
}

// Surfaces whose rows (the first few and the last: those the parts come from) each take a part of the averaging's work: plain heights; heights near the
// top of the sample range (the windowed parts are halved and rescaled when compacted, and lose
// bits as floats); a flat row (a part without usable heights); a mask (the general route). Their
// densities as the program gave them when the parts were first windowed in place, as a digest of
// the values and Z step, so that a faster route is held to the very same answer.
TEST(AveragedPsd, SurfacesKeepTheirDensities) {
  struct Case {
    const char* name;
    LONG base, amplitude;
    bool bFlatRow, bMask;
    BOOL bWindow;
    int nSmoothing;
    unsigned long long digest;
  };
  const Case cases[] = {
      {"plain, windowed", 0, 100000, false, false, TRUE, 0, 0x6a175d34e44cf923ull},
      {"plain, not windowed", 0, 100000, false, false, FALSE, 3, 0x3e256c999c1d7818ull},
      {"near the top of the range", 1500000000, 600000000, false, false, TRUE, 0, 0x34b4a3b727b80af2ull},
      {"large both ways, not windowed", -200000000, 1900000000, false, false, FALSE, 0, 0xf7a7dbeda7ba7898ull},
      {"a flat row", 0, 100000, true, false, TRUE, 0, 0x1b18f89225e791f4ull},
      {"masked", 0, 100000, false, true, TRUE, 5, 0x90493b2a710227f2ull},
  };
  for (const Case& c : cases) {
    const int nx = 300, ny = 40;
    auto s = MakeMatrix(nx, ny, 0.0005);
    // Every case restarts from the same seed, and unsigned arithmetic wraps in a defined way, so
    // the noise is identical on each run.
    unsigned seed = 7;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 lie in [0, 1), which the subtraction moves to [-0.5,
        // 0.5).
        const double noise = static_cast<double>(seed >> 8) / (1 << 24) - 0.5;
        const double wave = std::sin(kTwoPi * i / 37.0) * 0.3 + 0.2 * std::cos(kTwoPi * (i + 3 * j) / 11.0);
        // Noise and wave each stay within 0.5, so a height is at most half the amplitude from the
        // base, plus up to 39000 for the row. The highest case reaches about 1.8 billion, which
        // still fits a signed 32-bit sample.
        s->At(i, j) = static_cast<LONG>(c.base + c.amplitude * (0.5 * noise + 0.5 * wave) + 1000 * j);
      }
    if (c.bFlatRow)
      for (int i = 0; i < nx; ++i) s->At(i, 2) = 1234;
    if (c.bMask) {
      auto mask = std::make_unique<CMask>(nx, ny);
      mask->Fill(MASK_MEASURED);
      // One assignment masks two runs of 40 points: columns 100 to 139 of row 1 and 150 to 189 of
      // the last row.
      for (int i = 100; i < 140; ++i) mask->Cell(i, 1) = mask->Cell(i + 50, ny - 1) = MASK_NOT_MEASURED;
      s->SetMask(mask.release());
    }
    // Comes after the flat row and the mask are in place, since both can change the range.
    s->RecomputeZRange();
    std::unique_ptr<CKXMatrix16> psd = ComputeAveragedPsd(s.get(), 0, c.nSmoothing, c.bWindow);
    ASSERT_TRUE(psd) << c.name;
    unsigned long long h = 1469598103934665603ull;
    auto mix = [&h](unsigned long long v) {
      // Takes the value byte by byte from the low end, independent of the machine's byte order.
      // Each byte is mixed in before the multiplication, so the order of the densities counts too.
      for (int b = 0; b < 8; ++b, v >>= 8) h = (h ^ (v & 0xff)) * 1099511628211ull;
    };
    // Passing through 32 unsigned bits keeps a negative sample from being sign-extended into the
    // upper bytes.
    for (int j = 0; j < psd->GetNx(); ++j) mix(static_cast<unsigned long long>(static_cast<std::uint32_t>(psd->At(j, 0))));
    unsigned long long step;
    // Copies the bits of the double, so even a difference in the last digit of the Z step changes
    // the digest.
    std::memcpy(&step, &psd->m_dZStep, sizeof step);
    mix(step);
    // On a mismatch the message shows the computed digest in hexadecimal, the notation used in the
    // table.
    EXPECT_EQ(h, c.digest) << c.name << ": 0x" << std::hex << h;
  }
}

}  // namespace spectra_test
