/*
 * Pins down the numeric helpers, GUID text and archive forms, folder listing and text helpers,
 * mostly through tables of inputs and expected results. Several helpers change their argument as
 * well as returning a value, such as WrapAngle360 and the two token extractors, so both are
 * compared. The GUID archive test writes to a memory file and reads the same file back, which
 * needs the storing archive closed and the file rewound in between. The folder tests build a small
 * tree under m_root and sort what they get before comparing.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "Archive.h"
#include "Array.h"
#include "File.h"
#include "ShellTestEnv.h"
#include "TextHelpers.h"
#include "Utilities.h"

TEST(Numbers, RoundToLongHalvesAwayFromZeroWithBias) {
  // The bias lifts values just short of a half: 2.4999999995 is 5e-10 below 2.5 and gives 3, while
  // 2.499999 is 1e-6 below and gives 2. Values outside the 32-bit range stop at its limits, and
  // NaN gives 0.
  const struct {
    double x;
    LONG n;
  } cases[] = {
      {2.5, 3},       {-2.5, -3},       {2.4999999995, 3}, {2.499999, 2},   {-2.4999999995, -3},
      {-2.499999, -2}, {0.0, 0},        {-0.4, 0},         {1e9 + 0.5, 1000000001},
      {3e9, INT32_MAX}, {-3e9, INT32_MIN}, {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToLong(c.x), c.n) << c.x;
}

TEST(Numbers, NearlyEqualIsRelativeToTheMean) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 1 and 1.0000005 differ by 5e-7 and pass; 1 and 1.000002 differ by 2e-6 and fail. Against zero
  // the other value's own size decides, with the same outcomes for 5e-7 and 2e-6. Tiny values get
  // no allowance: 1e-300 and 2e-300 differ by two thirds of their mean.
  const struct {
    double a, b;
    BOOL bEqual;
  } cases[] = {
      {1.0, 1.0000005, TRUE}, {1.0, 1.000002, FALSE}, {0, 5e-7, TRUE},   {0, 2e-6, FALSE},
      {1e-6, -1e-6, TRUE},    {0, 0, TRUE},           {1e-300, 2e-300, FALSE},
      {nan, nan, FALSE},      {nan, 0, FALSE},        {1e6, 1e6 + 0.5, TRUE},
  };
  for (const auto& c : cases) EXPECT_EQ(IsNearlyEqual(c.a, c.b), c.bEqual) << c.a << " " << c.b;

  EXPECT_TRUE(IsNearlyEqualTol(100, 100.05, 0.001));
  EXPECT_TRUE(IsNearlyEqualTol(100, 100.05, -0.001)) << "the tolerance's absolute value";
  EXPECT_FALSE(IsNearlyEqualTol(100, 100.2, 0.001));
  EXPECT_EQ(IsNearlyEqualTol(1, 1 + 1e-13, 0), TRUE) << "a zero tolerance is 1e-12";
  EXPECT_EQ(IsNearlyEqualTol(1, 1 + 1e-11, 0), FALSE);
}

TEST(Numbers, ForeignFloatingPointFormats) {
  // The bytes run from the lowest up: eight of significand with an explicit leading one, then
  // exponent and sign. Here 0x3FFF is the bias, giving 2^0, and 0x80 on top is 1.0. In the next
  // value 0xC000 is the sign with 2^1, and 0xA0 is 1.25, giving -2.5.
  const BYTE one80[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(ReadExtended80(one80), 1.0);
  const BYTE minus25[10] = {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0};  // -2.5
  EXPECT_EQ(ReadExtended80(minus25), -2.5);
  const BYTE denormal80[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ReadExtended80(denormal80), 0.0);

  // The exponent comes first, with 0x81 meaning 2^0, and the top bit of the last byte is the sign.
  // The leading one of the mantissa is implied, so zero bits there still mean 1.0.
  const BYTE one48[6] = {0x81, 0, 0, 0, 0, 0};
  const BYTE minusOne48[6] = {0x81, 0, 0, 0, 0, 0x80};
  const BYTE threeQuarters48[6] = {0x80, 0, 0, 0, 0, 0x40};  // 1.5 x 2^-1
  // An exponent byte of 0 means zero, whatever the mantissa holds.
  const BYTE zero48[6] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(ReadReal48(one48), 1.0);
  EXPECT_EQ(ReadReal48(minusOne48), -1.0);
  EXPECT_EQ(ReadReal48(threeQuarters48), 0.75);
  EXPECT_EQ(ReadReal48(zero48), 0.0);
}

TEST(Numbers, PowersOfTwo) {
  const struct {
    int n, nCeilLog2, nNext;
  } cases[] = {{-5, 0, 1}, {0, 0, 1}, {1, 0, 1}, {2, 1, 2}, {3, 2, 4}, {1000, 10, 1024}, {1024, 10, 1024}, {1025, 11, 2048}};
  for (const auto& c : cases) {
    EXPECT_EQ(CeilLog2(c.n), c.nCeilLog2) << c.n;
    EXPECT_EQ(NextPowerOfTwo(c.n), c.nNext) << c.n;
  }
}

TEST(Numbers, WrapAngle360) {
  const struct {
    double in, out;
  } cases[] = {{0, 0}, {360, 360}, {720, 0}, {-90, 270}, {450, 90}, {-720, 0}, {123.5, 123.5}, {-0.5, 359.5}};
  for (const auto& c : cases) {
    double a = c.in;
    EXPECT_EQ(WrapAngle360(a), c.out) << c.in;
    EXPECT_EQ(a, c.out) << c.in;
  }
}

TEST(Numbers, RoundToNiceNumberInBothUnitSystems) {
  // The metric results are 2.5 or 8 times a power of ten, the others 1 or 3 times one. Without
  // bRoundDown the result can still lie below the input: metric 1.0 gives 0.8, while 2.0 gives
  // 2.5.
  const struct {
    BOOL bRoundDown, bMetric;
    double x, expected;
  } cases[] = {
      {TRUE, TRUE, 5.0, 2.5},   {FALSE, TRUE, 5.0, 8},     {TRUE, TRUE, 0.5, 0.25},  {TRUE, FALSE, 0.5, 0.001},
      {TRUE, FALSE, 2.6, 0.1},  {FALSE, TRUE, 1.0, 0.8},   {FALSE, TRUE, 2.0, 2.5},  {FALSE, TRUE, 0.9, 0.8},
      {TRUE, TRUE, 0.85, 0.8},  {TRUE, TRUE, 30.0, 25},    {FALSE, FALSE, 1.0, 0.03}, {FALSE, FALSE, 5.0, 0.3},
      {TRUE, TRUE, 0.003, 0.0025},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(RoundToNiceNumber(c.bRoundDown, c.bMetric, c.x), c.expected, c.expected * 1e-12)
        << c.bRoundDown << c.bMetric << " " << c.x;
  // Zero and negative inputs come back unchanged, as they have no power of ten to scale by.
  EXPECT_EQ(RoundToNiceNumber(TRUE, TRUE, 0.0), 0.0);
  EXPECT_EQ(RoundToNiceNumber(TRUE, TRUE, -1.0), -1.0);
  EXPECT_NEAR(RoundForGraduation(2.0), 3.0, 1e-12);
  EXPECT_EQ(RoundForGraduation(-2.0), -2.0);
}

TEST(Numbers, UpdateBounds) {
  // The box starts as the single point (1, 2, 3). The first call lowers x0 to -1 and raises y1 to
  // 5; the second raises x1 to 4 and lowers y0 to 0. z keeps its 3.
  double x0 = 1, x1 = 1, y0 = 2, y1 = 2, z0 = 3, z1 = 3;
  UpdateBounds3D(-1, 5, 3, x0, x1, y0, y1, z0, z1);
  UpdateBounds2D(4, 0, x0, x1, y0, y1);
  EXPECT_EQ(std::vector<double>({x0, x1, y0, y1, z0, z1}), std::vector<double>({-1, 4, 0, 5, 3, 3}));
}

// ---- GUIDs ---------------------------------------------------------------------------------------

TEST(Guids, TextForms) {
  GUID g{};
  ASSERT_TRUE(GuidFromText(u"{12345678-9ABC-def0-1122-334455667788}", g));
  EXPECT_EQ(g.Data1, 0x12345678u);
  EXPECT_EQ(g.Data2, 0x9ABC);
  EXPECT_EQ(g.Data3, 0xDEF0);
  const BYTE expected[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), g.Data4));

  // The last two groups are joined before pairing: "4" and "567" make "4567", which fills the last
  // two bytes with 0x45 and 0x67 and leaves the rest zero.
  ASSERT_TRUE(GuidFromText(u"{1-2-3-4-567}", g));  // digits taken in pairs from the right
  const BYTE shortData4[8] = {0, 0, 0, 0, 0, 0, 0x45, 0x67};
  EXPECT_TRUE(std::equal(std::begin(shortData4), std::end(shortData4), g.Data4));

  for (const char16_t* bad : {u"12345678-9ABC-DEF0-1122-334455667788", u"{12345678-9ABC-DEF0-1122-334455667788",
                              u"{zz-1-2-3-4}", u"{1-2}", u"{}", u"{1-2-3-xy-4}", u""})
    EXPECT_FALSE(IsGuidText(bad)) << CString(bad).ToUtf8();
  EXPECT_TRUE(IsGuidText(u"{00000000-0000-0000-0000-000000000000}"));
}

TEST(Guids, ArchiveFormIsLittleEndianFieldByField) {
  GUID g{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar << g;
    // The refused load must also leave the stored bytes alone, since exactly 16 are expected
    // below.
    EXPECT_THROW(ar >> g, CArchiveException);
    ar.Close();
  }
  const std::vector<BYTE> bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
  EXPECT_EQ(bytes, (std::vector<BYTE>{4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16}));
  // Writing left the position at the end, so loading without the rewind would find no data.
  file.SeekToBegin();
  CArchive in(&file, CArchive::load);
  GUID back{};
  in >> back;
  EXPECT_TRUE(back == g);
  EXPECT_THROW(in << g, CArchiveException);
}

// ---- folders -------------------------------------------------------------------------------------

using FolderTest = ShellTest;

TEST_F(FolderTest, ListsEntriesLevelByLevelAndRelative) {
  const auto top = m_root / "top";
  std::filesystem::create_directories(top / "sub" / "deeper");
  WriteBytes(top / "a.txt", "");
  WriteBytes(top / "sub" / "b.txt", "");
  WriteBytes(top / "sub" / "deeper" / "c.txt", "");
  // The link points back to top, so a listing that entered it would go round in a circle.
  std::filesystem::create_directory_symlink(top, top / "sub" / "loop");

  const CString folder = CString::FromUtf8(top.string());
  CStringArray flat;
  ListFolderEntries(folder, flat, FALSE);
  std::vector<std::string> names;
  for (INT_PTR i = 0; i < flat.GetSize(); ++i) names.push_back(flat[i].ToUtf8());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{top.string() + "/a.txt", top.string() + "/sub"}));

  CStringArray rel;
  // The old entry must vanish, as the list is cleared before filling. The separator added to the
  // folder below must not shift where the relative names begin.
  rel.Add(u"stale");
  ListFolderEntriesRelative(folder + u"/", rel, TRUE, FALSE);
  names.clear();
  for (INT_PTR i = 0; i < rel.GetSize(); ++i) names.push_back(rel[i].ToUtf8());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub", "sub/b.txt", "sub/deeper", "sub/deeper/c.txt", "sub/loop"}))
      << "a link to a folder is listed but not entered";

  CStringArray none;
  ListFolderEntries(CString::FromUtf8((m_root / "missing").string()), none, TRUE);
  EXPECT_EQ(none.GetSize(), 0);
}

// ---- text helpers --------------------------------------------------------------------------------

TEST(TextHelpers, ExtractFirstArgument) {
  // Only a space separates arguments, so a tab stays inside one. An empty pair of quotes is
  // skipped, giving "x", and an unclosed quote takes the rest of the line.
  const struct {
    const char16_t *line, *arg, *rest;
  } cases[] = {
      {u"  \"C:\\My Files\\a.qrl\"  /PRINT", u"C:\\My Files\\a.qrl", u"/PRINT"},
      {u"word", u"word", u""},
      {u"\"\"x", u"x", u""},
      {u"a\tb c", u"a\tb", u"c"},
      {u"\"unclosed arg", u"unclosed arg", u""},
      {u"   ", u"", u""},
  };
  for (const auto& c : cases) {
    CString line(c.line);
    EXPECT_EQ(ExtractFirstArgument(line), CString(c.arg)) << CString(c.line).ToUtf8();
    EXPECT_EQ(line, CString(c.rest)) << CString(c.line).ToUtf8();
  }
}

TEST(TextHelpers, PopFirstToken) {
  // Here an empty pair of quotes is a token of its own, unlike in ExtractFirstArgument. A closing
  // quote ends the token even without a space after it, so "b c" remains.
  const struct {
    const char16_t *text, *token, *rest;
  } cases[] = {
      {u"  \"C:\\My Files\\a b.vlk\"  BANK:3 SDF32", u"C:\\My Files\\a b.vlk", u"BANK:3 SDF32"},
      {u"a.vlk MULTILAYER_MODE 1", u"a.vlk", u"MULTILAYER_MODE 1"},
      {u"word", u"word", u""},
      {u"\"\" rest", u"", u"rest"},
      {u"\"unclosed arg", u"unclosed arg", u""},
      {u"\"a\"b c", u"a", u"b c"},
      {u"   ", u"", u""},
  };
  for (const auto& c : cases) {
    CString text(c.text);
    EXPECT_EQ(PopFirstToken(text), CString(c.token)) << CString(c.text).ToUtf8();
    EXPECT_EQ(text, CString(c.rest)) << CString(c.text).ToUtf8();
  }
}

TEST(TextHelpers, SmallFormatters) {
  EXPECT_EQ(FormatHexadecimal(255, 4), CString(u"00FF"));
  EXPECT_EQ(FormatHexadecimal(0, 0), CString(u"0"));
  // The width is a minimum, so a longer number keeps all its digits.
  EXPECT_EQ(FormatHexadecimal(0xDEADBEEF, 2), CString(u"DEADBEEF"));
  // Leading and inner spaces go too, not just those at the end.
  EXPECT_EQ(TrimTrailingSpaces(u" a b "), CString(u"ab"));

  WCHAR field[6];
  CopyToBlankPaddedField(field, 6, u"abcdefgh");
  EXPECT_EQ(CString(field, 6), CString(u"abcdef"));
  // The second, shorter copy must overwrite the c to f left by the first with blanks. The field
  // has no terminator.
  CopyToBlankPaddedField(field, 6, u"ab");
  EXPECT_EQ(CString(field, 6), CString(u"ab    "));

  CWordArray wide;
  CopyToWideArray(wide, u"xy");
  // Both array copies include the terminating zero in their size: two characters give 3 elements,
  // three give 4.
  ASSERT_EQ(wide.GetSize(), 3);
  EXPECT_EQ(wide[2], 0);
  CByteArray narrow;
  CopyToAnsiArray(narrow, u"\u00E9t\u00E9");
  ASSERT_EQ(narrow.GetSize(), 4);
  EXPECT_EQ(narrow[0], 0xE9);
  EXPECT_EQ(narrow[3], 0);

  std::unique_ptr<char[]> a(NewAnsiCopy(u"caf\u00E9"));
  EXPECT_STREQ(a.get(), "caf\xE9");
  std::unique_ptr<WCHAR[]> w(NewWideCopy(u""));
  EXPECT_EQ(w[0], 0);
}

TEST(TextHelpers, CodePageTables) {
  CString mac(u"a\rb\u008E\u00D8");  // CR, e acute and y diaeresis in Macintosh Roman
  ConvertMacTextToAnsi(mac);
  EXPECT_EQ(mac, CString(u"a\nb\u00E9\u00FF"));

  CString oem(u"\u0082\u0081\u009B\u00E1\u20AC");  // e acute, u diaeresis, cent, sharp s; beyond 255 kept
  ConvertOemTextToAnsi(oem);
  EXPECT_EQ(oem, CString(u"\u00E9\u00FC\u00A2\u00DF\u20AC"));

  // every mapped ANSI character goes to DOS and back
  for (int c = 128; c < 256; ++c) {
    // The tables cover 128 to 255 only, so the low seven bits are the index. An entry equal to its
    // own code counts as unmapped and is skipped.
    const WORD toOem = GetAnsiToOemTable()[c & 127];
    if (toOem == c) continue;
    EXPECT_EQ(GetOemToAnsiTable()[toOem & 127], c) << c;
  }
  CString table(u"\u00E9");
  ConvertTableTextToAnsi(table);
  // This conversion runs opposite to ConvertOemTextToAnsi above, which turned 0x82 into e acute.
  EXPECT_EQ(table, CString(u"\u0082"));
}

TEST(TextHelpers, ScrambleIsItsOwnInverseAndStaysValidText) {
  const CString password(u"S3cret pass\u00E9!");
  const CString scrambled = ScrambleText(password, 1);
  EXPECT_NE(scrambled, password);
  EXPECT_EQ(ScrambleText(scrambled, 1), password);
  EXPECT_EQ(ScrambleText(password, 0), password);
  // A zero would end the text early, and a lone surrogate has no valid UTF-8 form, so either could
  // break storing the result.
  for (WCHAR c : scrambled.str()) {
    EXPECT_NE(c, 0);
    EXPECT_FALSE(c >= 0xD800 && c <= 0xDFFF);
  }
  EXPECT_EQ(CString::FromUtf8(scrambled.ToUtf8()), scrambled) << "survives a UTF-8 store";
}
