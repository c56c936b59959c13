/*
 * Checks how numbers and angles become text and how the settings behind them are kept. Some
 * formatting functions take the digit count and padding as arguments; the ones named for the
 * preferences read them from the application's shared settings object, which tests change directly
 * and the fixture resets. The settings themselves are then taken through the registry and through
 * document archives. For the archives, helpers build records byte by byte, so that old schemas and
 * truncated data can be read too, and report how much the reader left over.
 */
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AngleFormat.h"
#include "Archive.h"
#include "File.h"
#include "RegistryHelpers.h"
#include "ShellTestEnv.h"

namespace {

using NumbersTest = ShellTest;

// bNoPad TRUE leaves out the zeros that would fill the text up to the digit count: 5 at three
// digits is "5" instead of "5.00".
struct TFormatCase {
  int nDigits;
  BOOL bNoPad;
  double x;
  const char* pszExpected;
};

}  // namespace

TEST(FormatSignificantDigits, PadsToTheDigitCountAndNeverCutsTheIntegerPart) {
  // The digit count limits the decimals only: at three digits 1234.6 is rounded to "1235" and
  // keeps all four integer digits. Negative zero loses its sign, padded or not. The last rows
  // cover digit counts outside the usable range.
  const TFormatCase cases[] = {
      {3, FALSE, 0.5, "0.500"},
      {3, FALSE, -0.5, "-0.5"},  // the minus sign counts as a character
      {3, FALSE, 1.5, "1.50"},
      {3, FALSE, -1.5, "-1.5"},
      {3, FALSE, 0.05, "0.050"},
      {3, FALSE, 5, "5.00"},
      {3, FALSE, 10, "10.0"},
      {3, FALSE, 12, "12.0"},
      {3, FALSE, 100, "100"},
      {3, FALSE, 1234.6, "1235"},
      {3, FALSE, 123456.7, "123457"},
      {3, FALSE, 99999999, "99999999"},
      {3, FALSE, 0.000123456, "0.000123"},
      {3, FALSE, 0, "0.00"},
      {3, FALSE, -0.0, "0.00"},
      {3, TRUE, -0.0, "0"},
      {1, TRUE, -0.0, "0"},
      {3, TRUE, 5, "5"},
      {3, TRUE, 0.5, "0.5"},
      {3, TRUE, 1234.6, "1235"},
      {5, FALSE, 3.14159265, "3.1416"},
      {5, FALSE, 2, "2.0000"},
      {1, FALSE, 0.26, "0.3"},
      {8, FALSE, 1.0 / 3.0, "0.33333333"},
      {9, FALSE, 12, "12.0"},  // out of range: 3 digits
      {0, FALSE, 12, "12"},    // raised to the integer digits
      {0, FALSE, 0.5, "0.500"},
      {-4, FALSE, 0.5, "0.5"},  // below the logarithm: raised to one digit
  };
  for (const auto& c : cases) {
    CString str;
    FormatSignificantDigits(c.nDigits, c.bNoPad, c.x, str);
    EXPECT_EQ(str.ToUtf8(), c.pszExpected) << c.nDigits << " digits of " << c.x;
  }
}

TEST(FormatSignificantDigits, HugeValuesFallBackToThreeDigitExponentForm) {
  // The change to exponent form lies between eight and nine integer digits: the table above still
  // expects 99999999 in plain form, and 123456789 here has an exponent. Padding makes no
  // difference to the leading characters.
  for (double x : {123456789.0, -1e12, 9.99e300}) {
    const CString str = FormatToDigits(3, FALSE, x);
    EXPECT_NE(str.Find(u'e'), -1) << str.ToUtf8();
    EXPECT_EQ(str.Left(3), FormatToDigits(3, TRUE, x).Left(3));
  }
  EXPECT_EQ(FormatToDigits(3, FALSE, 123456789.0).ToUtf8().substr(0, 4), "1.23");
  // Asked for three digits directly, 1234.6 gives "1235". Reaching three digits through the
  // fallback from nine gives the exponent form instead.
  EXPECT_EQ(FormatToDigits(9, FALSE, 1234.6).ToUtf8().substr(0, 5), "1.23e") << "9 digits fall back to 3";
}

TEST_F(NumbersTest, FormatNumberWithPrefsUsesTheApplicationsDigits) {
  EXPECT_EQ(FormatNumberWithPrefs(12), CString(u"12")) << "no padding by default";
  EXPECT_EQ(FormatNumberWithPrefs(3.14159), CString(u"3.14"));
  GetNumbersPrefs().m_nSignificantDigits = 5;
  // Clearing this flag is what turns the padding on: with five digits 12 becomes "12.000", where
  // the default settings give "12".
  GetNumbersPrefs().m_bDeleteLeadingZerosAlways = 0;
  EXPECT_EQ(FormatNumberWithPrefs(12), CString(u"12.000"));
  EXPECT_EQ(FormatNumberWithPrefs(3.14159), CString(u"3.1416"));
}

// An angle keeps the digits of the other numbers counted on a whole degree: one of nearly nothing
// reads 0, never a power of ten, and nor does its negative.
TEST_F(NumbersTest, AnglesAreRoundedToTheDecimalsTheirDigitsTakeOnADegree) {
  // Below ten degrees an angle gets one decimal fewer than the digit count, and trailing zeros are
  // dropped. Three digits mean two decimals, so 0.0234 reads "0.02" and 0.0049 reads "0"; five
  // digits mean four, so 7.15e-05 reads "0.0001". Larger angles give up decimals to their integer
  // digits, as 45.234 does in "45.2".
  struct Case {
    int digits;
    double degrees;
    const char16_t* text;
  } cases[] = {{3, 7.15e-05, u"0"},   {3, -7.15e-05, u"0"}, {3, 45.234, u"45.2"},  {3, 0.0234, u"0.02"},
               {3, -0.5, u"-0.5"},    {3, 123.456, u"123"}, {3, 179.996, u"180"},  {3, 0.0049, u"0"},
               {5, 7.15e-05, u"0.0001"}, {5, 12.345678, u"12.346"}, {1, 0.4, u"0"}, {1, 87.6, u"88"}};
  for (const Case& c : cases) {
    GetNumbersPrefs().m_nSignificantDigits = c.digits;
    EXPECT_EQ(FormatAngleWithPrefs(c.degrees), CString(c.text)) << c.digits << " digits, " << c.degrees << " degrees";
    EXPECT_EQ(FormatAngleWithPrefs(c.degrees).Find(u'e'), -1) << c.degrees;
  }
}

// A number whose unit comes at run time: degrees by either name round as an angle, any other unit
// keeps the plain format.
TEST_F(NumbersTest, ANumberInAUnitGivenAtRunTimeIsAnAngleInDegrees) {
  GetNumbersPrefs().m_nSignificantDigits = 3;
  for (const char16_t* unit : {u"\u00B0", u"deg", u"DEG"}) {
    EXPECT_EQ(FormatNumberInUnitWithPrefs(7.15e-05, unit), CString(u"0")) << CString(unit).ToUtf8();
    EXPECT_EQ(FormatNumberInUnitWithPrefs(45.234, unit), FormatAngleWithPrefs(45.234)) << CString(unit).ToUtf8();
  }
  // The whole unit has to match: a degree sign followed by C is a temperature and keeps the plain
  // format, as does the empty unit.
  for (const char16_t* unit : {u"\u00B5m", u"rad", u"", u"\u00B0C"})
    for (double v : {7.15e-05, 45.234, -0.5})
      EXPECT_EQ(FormatNumberInUnitWithPrefs(v, unit), FormatNumberWithPrefs(v)) << CString(unit).ToUtf8() << " " << v;
}

// An angle in an entry field: thousandths of a degree in plain decimals, and the field's text read
// back is the rounded angle the computation takes, whatever the user's digits.
TEST_F(NumbersTest, AnglesInEntryFieldsReadBackAsTheAngleTaken) {
  // Half a thousandth is rounded up, so 0.0005 reads "0.001", and a rounded negative never leaves
  // "-0". Only a value far beyond any angle, such as 1e300, is written with an exponent.
  struct Case {
    double degrees;
    const char16_t* text;
  } cases[] = {{7.15e-05, u"0"},       {-7.15e-05, u"0"}, {-0.0, u"0"},      {12.34567, u"12.346"},
               {359.99993, u"360"},    {-30.5, u"-30.5"}, {0.0005, u"0.001"}, {90, u"90"},
               {1e300, u"1e+300"}};
  // The same texts are expected for every digit setting, since an entry field must not lose
  // precision to a display preference.
  for (int digits : {1, 3, 8}) {
    GetNumbersPrefs().m_nSignificantDigits = digits;
    for (const Case& c : cases) EXPECT_EQ(FormatAngleEntry(c.degrees), CString(c.text)) << c.degrees;
  }
  // The fixed seed repeats the same angles in every run, so a failure can be reproduced.
  std::mt19937 random(195);
  std::uniform_real_distribution<double> angle(-720.0, 720.0);
  for (int k = 0; k < 200; ++k) {
    // Odd steps draw from two full turns in either direction. Even steps shrink the draw to at
    // most 0.00072 degrees, which puts many angles close to the 0.0005 where rounding decides
    // between 0 and 0.001.
    const double a = k % 2 ? angle(random) : angle(random) * 1e-6;
    const CString text = FormatAngleEntry(a);
    EXPECT_EQ(text.Find(u'e'), -1) << a;
    // The comparison is exact: the text must parse to the very double that the computation uses,
    // not merely to one near it.
    EXPECT_EQ(std::stod(text.ToUtf8().c_str()), RoundAngleEntry(a)) << a;
    // Rounding to thousandths moves an angle by at most 0.0005; the small extra term allows for
    // floating-point error at the halfway points.
    EXPECT_LE(std::fabs(RoundAngleEntry(a) - a), 0.0005 + 1e-12) << a;
  }
}

TEST_F(NumbersTest, ProfileRoundTripAndDefaults) {
  CNumbersPrefs prefs;
  // The flag is set against its default first, so the 1 expected below must have been put there by
  // Load and not by the constructor.
  prefs.m_bMetricSystem = 0;
  prefs.Load();
  EXPECT_EQ(prefs.m_bMetricSystem, 1);
  EXPECT_EQ(prefs.m_nSignificantDigits, 3);
  EXPECT_EQ(prefs.m_bSubstituteCharacters, 0);
  EXPECT_EQ(prefs.m_bBestUnitXY, 1);
  EXPECT_EQ(prefs.m_dBaseUnitXYFactor, 1.0);
  EXPECT_EQ(prefs.m_bDeleteLeadingZerosOnResults, 1);

  prefs.m_bMetricSystem = 0;
  prefs.m_nSignificantDigits = 6;
  prefs.m_bSubstituteCharacters = 1;
  prefs.m_bBestUnitXY = 0;
  prefs.m_dBaseUnitXYFactor = 1e-7;
  prefs.m_bBestUnitZ = 0;
  prefs.m_dBaseUnitZFactor = 0.001;
  prefs.m_bDeleteLeadingZerosOnResults = 0;
  prefs.m_bDeleteLeadingZerosAlways = 0;
  prefs.Save();

  // A factor is stored as encoded text, unlike the flags, which are read back as integers.
  EXPECT_EQ(CRegistryHelpers::ReadRegistryString(HKEY_CURRENT_USER, u"Settings\\Numbers", u"m_dBaseUnitZFactor", u""),
            EncodeRegistryDouble(0.001));
  // The fallback 9 is no flag value, so a 0 here proves that Save really wrote it. Load
  // nevertheless sets the flag back to 1 further down.
  EXPECT_EQ(CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, u"Settings\\Numbers", u"m_bDeleteLeadingZerosAlways", 9),
            0);

  CNumbersPrefs back;
  back.Load();
  EXPECT_EQ(back.m_bMetricSystem, 0);
  EXPECT_EQ(back.m_nSignificantDigits, 6);
  EXPECT_EQ(back.m_bSubstituteCharacters, 1);
  EXPECT_EQ(back.m_bBestUnitXY, 0);
  EXPECT_EQ(back.m_dBaseUnitXYFactor, 1e-7);
  EXPECT_EQ(back.m_bBestUnitZ, 0);
  EXPECT_EQ(back.m_dBaseUnitZFactor, 0.001);
  EXPECT_EQ(back.m_bDeleteLeadingZerosOnResults, 0);
  EXPECT_EQ(back.m_bDeleteLeadingZerosAlways, 1) << "every run starts without padding";
  // A unit counts as ångström when the best-unit choice is off and the factor is 1e-7. Z also has
  // a fixed unit, but its factor of 0.001 is a different one.
  EXPECT_TRUE(IsXYUnitAngstrom(back));
  EXPECT_FALSE(IsZUnitAngstrom(back));
}

TEST_F(NumbersTest, MetricFlagIsTheApplicationInstancesFirstField) {
  EXPECT_TRUE(IsMetricSystem());
  GetNumbersPrefs().m_bMetricSystem = 0;
  EXPECT_FALSE(IsMetricSystem());
  // The addresses are compared because both accessors must reach one object: a change made through
  // either is seen by all the formatting functions.
  EXPECT_EQ(&GetNumbersPrefs(), &GetPreferences().m_NumbersPrefs);
}

// ---- archives ------------------------------------------------------------------------------------

namespace {

// The fixture does not reset this value, so it carries over from one test to the next; a test that
// depends on a certain version assigns it.
int s_nFormatVersion = 42;
int FormatVersion(const CArchive&) { return s_nFormatVersion; }

std::vector<BYTE> FileBytes(CMemFile& file) {
  const BYTE* p = file.GetBuffer();
  return std::vector<BYTE>(p, p + file.GetLength());
}

// A class record followed by the given body.
std::vector<BYTE> ObjectBytes(const char* pszClass, WORD wSchema, const std::vector<BYTE>& body) {
  // The record is the tag FF FF, the schema and the name length as little-endian words, and the
  // name without a terminator. "CNumbersPrefs" at schema 5 gives FF FF 05 00 0D 00 and 13
  // characters, 19 bytes in all.
  std::vector<BYTE> b = {0xFF, 0xFF, static_cast<BYTE>(wSchema), static_cast<BYTE>(wSchema >> 8)};
  const WORD n = static_cast<WORD>(std::strlen(pszClass));
  b.push_back(static_cast<BYTE>(n));
  b.push_back(static_cast<BYTE>(n >> 8));
  b.insert(b.end(), pszClass, pszClass + n);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Writes the low byte first. The value is made unsigned before shifting so that a negative one
// keeps its bit pattern.
void PutLong(std::vector<BYTE>& b, LONG v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(static_cast<DWORD>(v) >> (8 * i)));
}

// Reading creates the object, and the caller owns it. The bytes left over show whether the reader
// consumed exactly the record, which the field values alone cannot tell. Bad or short data ends in
// the archive's exception.
template <class T>
T* ReadBack(const std::vector<BYTE>& bytes, ULONGLONG* pLeft = nullptr) {
  CMemFile file;
  file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  T* p = nullptr;
  ar >> p;
  if (pLeft) *pLeft = ar.GetRemainingBytes();
  return p;
}

}  // namespace

TEST_F(NumbersTest, ArchiveFormIsSchemaFiveAndReadsBack) {
  SetArchiveFormatVersionQuery(&FormatVersion);
  CNumbersPrefs prefs;
  prefs.m_bMetricSystem = 0;
  prefs.m_nSignificantDigits = 4;
  prefs.m_bSubstituteCharacters = 1;
  prefs.m_bBestUnitXY = 0;
  prefs.m_dBaseUnitXYFactor = 1e-6;
  prefs.m_bBestUnitZ = 1;
  prefs.m_dBaseUnitZFactor = 0.001;
  prefs.m_bDeleteLeadingZerosOnResults = 0;
  prefs.m_bDeleteLeadingZerosAlways = 0;

  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar << &prefs;
    // The archive is closed before the bytes are taken, so that whatever it still buffers is in
    // the file.
    ar.Close();
  }
  const std::vector<BYTE> bytes = FileBytes(file);
  // class record (2 + 2 + 2 + 13), 7 int32, 2 float64, 64 reserved bytes
  ASSERT_EQ(bytes.size(), 19u + 7 * 4 + 2 * 8 + 64);
  EXPECT_EQ(bytes[2] | (bytes[3] << 8), 5);
  // The record takes 19 bytes and the metric flag the four after it, so the digits begin at byte
  // 23, low byte first.
  EXPECT_EQ(bytes[19 + 4], 4) << "significant digits after the metric flag";

  s_nFormatVersion = 42;
  std::unique_ptr<CNumbersPrefs> back(ReadBack<CNumbersPrefs>(bytes));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_bMetricSystem, 0);
  EXPECT_EQ(back->m_nSignificantDigits, 4);
  EXPECT_EQ(back->m_bSubstituteCharacters, 1);
  EXPECT_EQ(back->m_bBestUnitXY, 0);
  EXPECT_EQ(back->m_dBaseUnitXYFactor, 1e-6);
  EXPECT_EQ(back->m_dBaseUnitZFactor, 0.001);
  EXPECT_EQ(back->m_bDeleteLeadingZerosOnResults, 0);
  EXPECT_EQ(back->m_bDeleteLeadingZerosAlways, 0);
}

TEST_F(NumbersTest, OldSchemasDeriveTheUnitsFromTheAngstromFlag) {
  SetArchiveFormatVersionQuery(&FormatVersion);
  for (LONG bAngstrom : {1, 0}) {
    // Schema 1 is these three values alone, 12 bytes. It has no unit factors, so the reader
    // derives them: a set flag turns the best unit off with a factor of 1e-7, and a cleared one
    // leaves it on with 1.0.
    std::vector<BYTE> body;
    PutLong(body, 1);          // metric
    PutLong(body, bAngstrom);  // ångström flag
    PutLong(body, 5);          // digits
    for (int formatVersion : {1, 42}) {
      // a document of format version 1 reads schema 1 whatever is stored; a newer one reads the
      // stored schema 1 the same way
      s_nFormatVersion = formatVersion;
      // The start value 99 makes sure that the 0 checked below was set by the read.
      ULONGLONG nLeft = 99;
      std::unique_ptr<CNumbersPrefs> p(ReadBack<CNumbersPrefs>(ObjectBytes("CNumbersPrefs", 1, body), &nLeft));
      ASSERT_TRUE(p);
      EXPECT_EQ(nLeft, 0u) << "no reserved block in schema 1";
      EXPECT_EQ(p->m_nSignificantDigits, 5);
      EXPECT_EQ(p->m_bBestUnitXY, bAngstrom ? 0 : 1);
      EXPECT_EQ(p->m_bBestUnitZ, bAngstrom ? 0 : 1);
      EXPECT_EQ(p->m_dBaseUnitXYFactor, bAngstrom ? 1e-7 : 1.0);
      EXPECT_EQ(p->m_dBaseUnitZFactor, bAngstrom ? 1e-7 : 1.0);
    }
  }
}

TEST_F(NumbersTest, TruncatedArchiveThrowsEndOfFile) {
  SetArchiveFormatVersionQuery(&FormatVersion);
  std::vector<BYTE> body;
  PutLong(body, 1);
  PutLong(body, 3);
  // The body ends after 8 bytes, while schema 5 needs 108: seven integers, two doubles and the
  // reserved block. The read must fail and not return a half-filled object.
  EXPECT_THROW(ReadBack<CNumbersPrefs>(ObjectBytes("CNumbersPrefs", 5, body)), CArchiveException);
}
