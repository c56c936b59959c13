// Heights from image pixels, absolute and relative heights, mask value edits, fractions and dumps.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "KXMatrix16.h"
#include "Mask.h"
#include "MatrixUtilities.h"
#include "ShellState.h"

namespace {

TEST(GreyFromColour, StandardsAndLayers) {
  // Standard 1 subtracts the mean of the other two channels and limits the result at 0: blue gives
  // 0.6 - (0.2 + 0.4) / 2 = 0.3. Standard 2 takes the chosen channel unchanged.
  struct Case {
    double r, g, b;
    int standard, layer;
    double expected;
  } cases[] = {
      {1, 0, 0, 1, 1, 1.0},          {1, 0, 0, 1, 2, 0.0},  // limited from -0.5
      {1, 0, 0, 0, 0, 0.3},          {0.2, 0.4, 0.6, 2, 2, 0.4},
      {0.2, 0.4, 0.6, 2, 0, 0.4},    {0.2, 0.4, 0.6, 1, 3, 0.6 - 0.3},
      {0.5, 0.5, 0.5, 3, 0, 0.5},    {1, 1, 1, 3, 1, 1.0 - 0.7 * 1.4285714285714286},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(GreyFromColour(c.r, c.g, c.b, c.standard, c.layer), c.expected, 1e-12)
        << c.standard << " " << c.layer;
}

TEST(FillMatrixFromBitmap, TwentyFourBitsBottomUp) {
  // 2 x 2, stride padded to 8: bottom row in memory first.
  const BYTE bits[16] = {0, 0, 0, /*white*/ 255, 255, 255, 0, 0,          // image's bottom row
                         /*red*/ 0, 0, 255, /*grey 51*/ 51, 51, 51, 0, 0};  // image's top row
  TBitmapPixels bmp;
  bmp.nWidth = 2, bmp.nHeight = 2, bmp.nBitCount = 24, bmp.nStride = 8, bmp.pBits = bits;
  CKXMatrix16 m(2, 2);
  ASSERT_TRUE(FillMatrixFromBitmap(m, bmp, 0, 0));
  // The matrix starts with the image's top row, so s[0] comes from the second row in memory.
  // Pixels are stored blue, green, red, and full scale for 24 bits is 100000, so 51 / 255 gives
  // 20000.
  const LONG* s = m.GetSamples();
  EXPECT_EQ(s[0], 30000);   // red: luminance 0.3
  EXPECT_EQ(s[1], 20000);   // 51/255
  EXPECT_EQ(s[2], 0);       // black
  EXPECT_EQ(s[3], 100000);  // white
}

TEST(FillMatrixFromBitmap, EightBitsThroughPalette) {
  std::vector<BYTE> palette(1024, 0);
  // A palette entry takes four bytes in the order blue, green, red and one spare, so offset 2
  // within the entry is red.
  palette[4 * 1 + 2] = 255;                                    // entry 1 pure red
  palette[4 * 2] = palette[4 * 2 + 1] = palette[4 * 2 + 2] = 255;  // entry 2 white
  const BYTE bits[8] = {1, 2, 0, 0, 2, 0, 0, 0};
  TBitmapPixels bmp;
  bmp.nWidth = 2, bmp.nHeight = 2, bmp.nBitCount = 8, bmp.nStride = 4, bmp.pBits = bits;
  bmp.pPalette = palette.data();
  CKXMatrix16 m(2, 2);
  // Full scale is 255 for 8-bit images. Under standard 1 white gives 0 in the red layer, because
  // the other two channels cancel it.
  ASSERT_TRUE(FillMatrixFromBitmap(m, bmp, 1, 1));  // red layer, standard 1
  const LONG* s = m.GetSamples();
  EXPECT_EQ(s[0], 0);    // top row: index 2 (white: 1 - 1 = 0), then 0
  EXPECT_EQ(s[1], 0);
  EXPECT_EQ(s[2], 255);  // bottom row: index 1, pure red
  EXPECT_EQ(s[3], 0);    // white

  bmp.pPalette = nullptr;
  // The value 77 shows that a refusal for want of a palette comes before any sample is written.
  m.GetSamples()[0] = 77;
  EXPECT_FALSE(FillMatrixFromBitmap(m, bmp, 1, 1));
  EXPECT_EQ(m.GetSamples()[0], 77);
  bmp.pPalette = palette.data();
  // The palette is back in place, so the depth of 4 bits alone causes this refusal.
  bmp.nBitCount = 4;
  EXPECT_FALSE(FillMatrixFromBitmap(m, bmp, 1, 1));
}

TEST(FillMatrixFromBitmap, SixteenAndThirtyTwoBitsByMasks) {
  const BYTE bits16[2] = {0xFF, 0x7F};  // 0x7FFF in 5-5-5: white
  TBitmapPixels bmp;
  bmp.nWidth = 1, bmp.nHeight = 1, bmp.nBitCount = 16, bmp.nStride = 4, bmp.pBits = bits16;
  bmp.dwRedMask = 0x7C00, bmp.dwGreenMask = 0x03E0, bmp.dwBlueMask = 0x001F;
  CKXMatrix16 m(1, 1);
  ASSERT_TRUE(FillMatrixFromBitmap(m, bmp, 0, 0));
  // Each 5-bit channel holds its maximum of 31, giving a grey of 1, which is 32767 at this depth.
  EXPECT_EQ(m.GetSamples()[0], 32767);

  const BYTE bits32[4] = {0x00, 0xFF, 0x00, 0x00};  // pure green
  bmp.nBitCount = 32, bmp.pBits = bits32;
  bmp.dwRedMask = 0xFF0000, bmp.dwGreenMask = 0xFF00, bmp.dwBlueMask = 0xFF;
  // Standard 2 takes the green layer alone, which is full, and full scale for 32 bits is the
  // largest LONG.
  ASSERT_TRUE(FillMatrixFromBitmap(m, bmp, 2, 2));
  EXPECT_EQ(m.GetSamples()[0], 2147483647);
}

TEST(FillMatrixFromGreyImage, EightAndSixteenBits) {
  const BYTE bits8[8] = {1, 2, 0, 0, 3, 4, 0, 0};
  CKXMatrix16 m(2, 2);
  ASSERT_TRUE(FillMatrixFromGreyImage({8, 4, bits8}, m));
  EXPECT_EQ(std::vector<LONG>(m.GetSamples(), m.GetSamples() + 4), (std::vector<LONG>{3, 4, 1, 2}));
  // Samples of 16 bits are little-endian and signed: FE FF is 0xFFFE, or -2. It is the bottom row,
  // so it ends up in the second sample.
  const BYTE bits16[4] = {0xFE, 0xFF, 0x10, 0x00};  // -2, then 16 (one row per row)
  CKXMatrix16 p(1, 2);
  ASSERT_TRUE(FillMatrixFromGreyImage({16, 2, bits16}, p));
  EXPECT_EQ(p.GetSamples()[0], 16);
  EXPECT_EQ(p.GetSamples()[1], -2);
  EXPECT_FALSE(FillMatrixFromGreyImage({24, 6, bits8}, p));
}

CKXMatrix16 HeightMatrix() {
  CKXMatrix16 m(2, 1);
  m.SetLengthUnit(3, u"\u00B5m");
  m.SetStepUnit(3, u"nm");
  m.SetUnitRatio(3, 1000);
  m.SetStep(3, 2.0);
  m.GetSamples()[0] = 500;
  m.GetSamples()[1] = 3000;
  // Samples written directly do not update the range, so it is given by hand. The two heights are
  // 1 µm and 6 µm.
  m.SetZRange(500, 3000);
  return m;
}

TEST(RelativeHeights, FromLowestAndFromHighestRoundTrip) {
  const CKXMatrix16 m = HeightMatrix();
  // Lowest sample: 500 * 2 / 1000 = 1 µm = 0.001 mm; span 5 µm.
  EXPECT_NEAR(ZAbsoluteToRelative(1, 0.001, m), 0.0, 1e-15);
  EXPECT_NEAR(ZAbsoluteToRelative(1, 0.004, m), 0.003, 1e-15);
  EXPECT_NEAR(ZAbsoluteToRelative(2, 0.001, m), 0.004, 1e-15);
  // A mode other than the known ones returns the height unchanged.
  EXPECT_DOUBLE_EQ(ZAbsoluteToRelative(7, 0.123, m), 0.123);
  for (int mode : {0, 1, 2}) {
    // The values include one below the lowest sample, so the conversions must not limit heights to
    // the matrix's range.
    for (double v : {-0.002, 0.0, 0.0037}) {
      EXPECT_NEAR(ZRelativeToAbsolute(mode, ZAbsoluteToRelative(mode, v, m), m), v, 1e-15);
      // These variants work in the matrix's length unit, µm, hence the factor 1000 and the wider
      // tolerance.
      EXPECT_NEAR(ZRelativeToAbsoluteInLengthUnit(ZAbsoluteToRelativeInLengthUnit(v * 1000, mode, m), mode, m),
                  v * 1000, 1e-12);
    }
  }
  EXPECT_DOUBLE_EQ(ZAbsoluteToRelativeInLengthUnit(1.0, 1, m), 0.0);
}

TEST(CachedMatrixCopy, MadeOnceAndKept) {
  const CKXMatrix16 src = HeightMatrix();
  TCachedMatrixOwner owner;
  // An owner without a source yields null, and this call must not prevent the copy from being made
  // once a source is set.
  EXPECT_EQ(GetCachedMatrixCopy(owner), nullptr);
  owner.pSource = &src;
  CKXMatrix16* p = GetCachedMatrixCopy(owner);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, &src);
  EXPECT_EQ(p->GetSamples()[1], 3000);
  EXPECT_EQ(GetCachedMatrixCopy(owner), p);
}

TEST(MaskValues, SwapToggleCommonAndReplace) {
  CMask m(2, 1);  // 4 x 3 cells with the border
  m.Fill(22);
  m.Cell(0, 0) = 9;
  // Cells holding either value are exchanged in one pass. Replacing 9 by 22 and then 22 by 9 would
  // leave the whole mask at 9.
  m.SwapValues(9, 22);
  EXPECT_EQ(m.Cell(0, 0), 22);
  EXPECT_EQ(m.Cell(-1, -1), 9);  // border included

  CMask t(2, 1);
  t.Fill(5);
  t.Cell(1, 0) = 4;
  // The box starts inverted, left above right, so the first changed cell sets all its sides.
  RECT box{10, 10, -10, -10};
  // Cells equal to 4 become 7 and the others become 4, so every cell changes and the box grows to
  // the whole mask, border included. Its right and bottom are inclusive indices.
  t.ToggleValue(4, 7, TRUE, &box);
  EXPECT_EQ(t.Cell(1, 0), 7);
  EXPECT_EQ(t.Cell(0, 0), 4);
  EXPECT_EQ(t.Cell(-1, -1), 4);
  EXPECT_EQ(box.left, -1);
  EXPECT_EQ(box.top, -1);
  EXPECT_EQ(box.right, 2);
  EXPECT_EQ(box.bottom, 1);

  CMask a(2, 1), b(2, 1);
  a.Fill(9);
  b.Fill(22);
  EXPECT_FALSE(a.HasCommonValue(b, 9));
  // A common value means the same cell holds it in both masks; this is the one cell where b now
  // matches a.
  b.Cell(2, 1) = 9;  // a border cell
  EXPECT_TRUE(a.HasCommonValue(b, 9));
  // Cells of a become 3 wherever b is not 9, so the shared border cell alone keeps its 9.
  EXPECT_TRUE(a.ReplaceWhereOtherDiffers(b, 9, 3));
  EXPECT_EQ(a.Cell(2, 1), 9);
  EXPECT_EQ(a.Cell(0, 0), 3);
}

TEST(Fractions, IndexAndBoundingBox) {
  EXPECT_DOUBLE_EQ(FractionOfIndex(11, 5), 0.5);
  EXPECT_DOUBLE_EQ(FractionOfIndex(11, 12), 1.0);
  EXPECT_DOUBLE_EQ(FractionOfIndex(11, -3), 0.0);
  double x0, x1, y0, y1;
  FractionBoundingBox(0, nullptr, x0, x1, y0, y1);
  // With no points the box stays inverted, minimum 1 and maximum 0, which callers can tell from a
  // real box.
  EXPECT_EQ((std::vector<double>{x0, x1, y0, y1}), (std::vector<double>{1, 0, 1, 0}));
  const double pts[] = {0.5, 0.25, 0.75, 0.125, 0.6, 0.9};
  FractionBoundingBox(3, pts, x0, x1, y0, y1);
  EXPECT_EQ((std::vector<double>{x0, x1, y0, y1}), (std::vector<double>{0.5, 0.75, 0.125, 0.9}));
}

std::string ReadAll(const CString& path) {
  // Binary mode keeps the line ends as written, so the text can be compared exactly.
  std::ifstream f(path.ToUtf8(), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(DumpMatrixToTextFile, ContentAndSafeName) {
  CKXMatrix16 m = HeightMatrix();
  m.GetSamples()[1] = -1;
  const std::string dir = (std::filesystem::temp_directory_path() / "qmodel-dump-XXXXXX").string();
  std::string tmpl = dir;
  // mkdtemp replaces the X characters inside the string it is given, so it needs the writable copy
  // and tmpl then holds the real folder name.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const CString path = CString::FromUtf8(tmpl + "/dump.log");
  ASSERT_EQ(DumpMatrixToTextFile(path, m), path);
  const std::string text = ReadAll(path);
  // Searching backwards from position 0 tests whether the text starts with this header. ZMax is
  // still 3000 although the sample is now -1, since the dump writes the stored range.
  EXPECT_EQ(text.rfind(tmpl + "/dump.log\n\nXSize = 2\nYSize = 1\nZMin = 500\nZMax = 3000\n", 0), 0u);
  EXPECT_NE(text.find("ZLengthUnit = \xC2\xB5m\n"), std::string::npos);
  EXPECT_NE(text.find("ZUnitRatio = 1000\n0x000001F4 0xFFFFFFFF \n"), std::string::npos);
  // No temporary file left beside it.
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(tmpl)) ++files;
  EXPECT_EQ(files, 1);

  SYSTEMTIME t{};
  t.wYear = 2024, t.wMonth = 3, t.wDay = 7, t.wHour = 9, t.wMinute = 5, t.wSecond = 1;
  EXPECT_EQ(MakeMatrixDumpFileName(u"", t), CString(u"no name - 2024.03.07 - 09.05.01.log"));
  // Dots and slashes each become an underscore, so a matrix name cannot add a folder or climb out
  // of one.
  EXPECT_EQ(MakeMatrixDumpFileName(u"../../etc/x", t), CString(u"______etc_x - 2024.03.07 - 09.05.01.log"));
  EXPECT_EQ(MakeMatrixDumpFileName(u"..", t), CString(u"__ - 2024.03.07 - 09.05.01.log"));
  const CString longName = MakeMatrixDumpFileName(CString(std::u16string(500, u'a').c_str()), t);
  EXPECT_LT(longName.GetLength(), 100);

  // Without a path: inside the private temporary folder, whatever the name holds.
  m.SetName(u"../escape");
  const CString written = DumpMatrixToTextFile(nullptr, m);
  ASSERT_FALSE(written.IsEmpty());
  EXPECT_EQ(written.Find(u".."), -1);
  // This file was written outside the test's own folder, so removing that folder would not delete
  // it.
  std::filesystem::remove(written.ToUtf8());
  std::filesystem::remove_all(tmpl);
}

TEST(TraceMatrixRange, MeasuredSamplesOnly) {
  CKXMatrix16 m = HeightMatrix();
  m.SetName(u"m1");
  CString got;
  SetDebugOutputSink([&](const CString& s) { got = s; });
  TraceMatrixRange(m);
  // The range is given in step units: (3000 - 500) * 2 nm = 5000 nm.
  EXPECT_EQ(got, CString(u"DEBUG: TraceMatrixRange(), matrice m1, ZMin = 500, ZMax = 3000, ZRange = 5000.000000 nm.\n"));
  auto* mask = new CMask(2, 1);
  mask->Fill(9);
  // Excluding the second sample leaves 500 as both limits. The stored range still says 3000, so
  // the trace must scan the measured samples.
  mask->Cell(1, 0) = 22;
  m.SetMask(mask);
  TraceMatrixRange(m);
  EXPECT_EQ(got, CString(u"DEBUG: TraceMatrixRange(), matrice m1, ZMin = 500, ZMax = 500, ZRange = 0.000000 nm.\n"));
  // The sink refers to the local string got, so it has to be removed before the test returns.
  SetDebugOutputSink({});
}

}  // namespace
