/*
 * Checks that CString and CStringA format text by the Windows printf conventions, and that neither
 * formatting nor number parsing follows the process's numeric locale, while GetLocaleInfo does
 * report the separators of a given locale or of the environment. Most format tests build a table
 * of finished strings through two small wrappers and hand it to one shared comparison loop. The
 * locale tests share a helper that switches the process-wide LC_NUMERIC and may build a locale in
 * a scratch folder. Their callers must save the old locale first, then restore it and delete the
 * folder before any skip or check.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CString.h"
#include "Locale.h"
#include "test_system_util.h"

namespace {

// Formats into a fresh string and returns it, so a table row is a single expression and rows
// cannot affect each other.
template <class... A>
CString F(const WCHAR* fmt, const A&... args) {
  CString s;
  s.Format(fmt, args...);
  return s;
}

// The narrow twin of F, needed because %s and %S swap meaning with the width of the format string.
template <class... A>
CStringA FA(const char* fmt, const A&... args) {
  CStringA s;
  s.Format(fmt, args...);
  return s;
}

// got is computed while the table is being built, so all formatting in a table is done before its
// first comparison. line holds the row's own __LINE__, since a failure would otherwise point only
// into Check.
struct Case {
  CString got;
  const char16_t* want;
  int line;
};

// Uses EXPECT rather than ASSERT so that one wrong row does not hide the rows after it.
void Check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(c->got, CString(c->want)) << "line " << c->line;
}

TEST(Format, StringAndCharacterConventions) {
  // In a wide format %s takes wide text and %S narrow text, while the prefixes h, l and w fix the
  // width whatever the letter's case. Precision cuts before width pads: %6.3S turns abcdef into
  // abc, then adds three spaces.
  const Case cases[] = {
      {F(u"%s", u"wide"), u"wide", __LINE__},
      {F(u"%S", "narrow"), u"narrow", __LINE__},
      {F(u"%hs", "h-narrow"), u"h-narrow", __LINE__},
      {F(u"%ls|%ws", u"l-wide", u"w-wide"), u"l-wide|w-wide", __LINE__},
      {F(u"%S", "caf\xE9 \x80"), u"caf\u00E9 \u20AC", __LINE__},  // narrow text is Windows-1252
      {F(u"%s", u"\u0416\U0001F600"), u"\u0416\U0001F600", __LINE__},
      {F(u"%c%c", u'\u00E9', u'\u0416'), u"\u00E9\u0416", __LINE__},  // wide char, promoted to int
      {F(u"%C%hc", 'x', '\xE9'), u"x\u00E9", __LINE__},
      {F(u"%lc|%wc", u'\u03A9', u'\u03A9'), u"\u03A9|\u03A9", __LINE__},
      {F(u"[%-8s]", u"ab"), u"[ab      ]", __LINE__},
      {F(u"[%8s]", u"ab"), u"[      ab]", __LINE__},
      {F(u"[%.2s]", u"abcdef"), u"[ab]", __LINE__},
      {F(u"[%6.3S]", "abcdef"), u"[   abc]", __LINE__},
      {F(u"[%-3c]", u'z'), u"[z  ]", __LINE__},
      {F(u"%s", static_cast<const WCHAR*>(nullptr)), u"(null)", __LINE__},
      {F(u"%s and %S", CString(u"obj"), CStringA("objA")), u"obj and objA", __LINE__},  // objects as MFC passes them
      {F(u"100%%"), u"100%", __LINE__},
      {F(u"no args"), u"no args", __LINE__},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(Format, IntegerConventions) {
  // The size prefix decides how many bits count: %hd keeps the low 16 bits of 65535 and prints -1,
  // and %hu turns -1 into 65535. Precision sets the least number of digits and width pads
  // afterwards, so %5.3d makes 42 into 042 and then adds two spaces. The # flag adds no prefix to
  // a zero.
  const Case cases[] = {
      {F(u"%d|%i", INT_MIN, 42), u"-2147483648|42", __LINE__},
      {F(u"%u", 4294967295u), u"4294967295", __LINE__},
      {F(u"%ld|%lu", LONG(-5), ULONG(4000000000u)), u"-5|4000000000", __LINE__},  // long is 32 bits
      {F(u"%I64d|%I64u", LONGLONG(INT64_MIN), ULONGLONG(UINT64_MAX)),
       u"-9223372036854775808|18446744073709551615", __LINE__},
      {F(u"%lld|%I32d|%d", LONGLONG(-1234567890123), INT32(-7), 9), u"-1234567890123|-7|9", __LINE__},
      {F(u"%Id|%Iu", INT_PTR(-1), SIZE_T(5000000000u)), u"-1|5000000000", __LINE__},
      {F(u"%hd|%hu", 65535, -1), u"-1|65535", __LINE__},
      {F(u"%x|%X|%#x|%#X|%#x", 0xbeefu, 0xbeefu, 255u, 255u, 0u), u"beef|BEEF|0xff|0XFF|0", __LINE__},
      {F(u"%o|%#o", 8u, 8u), u"10|010", __LINE__},
      {F(u"%08X", 0xBEEFu), u"0000BEEF", __LINE__},
      {F(u"%I64X", 0x123456789ABCDEF0ull), u"123456789ABCDEF0", __LINE__},
      {F(u"[%-6d]", -12), u"[-12   ]", __LINE__},
      {F(u"[%+d|%+d|% d]", 5, -5, 5), u"[+5|-5| 5]", __LINE__},
      {F(u"[%05d]", -42), u"[-0042]", __LINE__},
      {F(u"[%5.3d]", 42), u"[  042]", __LINE__},
      {F(u"[%*d]", 6, 42), u"[    42]", __LINE__},
      {F(u"[%-*d]", 4, 7), u"[7   ]", __LINE__},
      {F(u"[%*d]", -4, 7), u"[7   ]", __LINE__},  // a negative '*' width left-justifies
      {F(u"%p", reinterpret_cast<void*>(0xDEADBEEF)), u"00000000DEADBEEF", __LINE__},
      {F(u"%p", static_cast<void*>(nullptr)), u"0000000000000000", __LINE__},
      {F(u"%d%%", 50), u"50%", __LINE__},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(Format, FloatingPointConventions) {
  // Zero padding goes between sign and digits: -3.142 has six characters, so %010.3f inserts four
  // zeros. %g changes to exponent form below 1e-4 or once the exponent reaches the precision, 6 by
  // default. 1.005 prints as 1.00 because the nearest double lies slightly below it.
  const Case cases[] = {
      {F(u"%5.2f", 3.14159), u" 3.14", __LINE__},
      {F(u"%f", 1.5), u"1.500000", __LINE__},
      {F(u"%.0f|%#.0f", 3.0, 3.0), u"3|3.", __LINE__},
      {F(u"%010.3f", -3.14159), u"-00003.142", __LINE__},
      {F(u"%+.1f", 2.26), u"+2.3", __LINE__},
      {F(u"%e", 12345.678), u"1.234568e+04", __LINE__},  // two-digit exponent minimum
      {F(u"%E", 12345.678), u"1.234568E+04", __LINE__},
      {F(u"%.3e", 0.0), u"0.000e+00", __LINE__},
      {F(u"%e", 1e-300), u"1.000000e-300", __LINE__},
      {F(u"%g|%g|%g", 0.0001, 1e-5, 123456789.0), u"0.0001|1e-05|1.23457e+08", __LINE__},
      {F(u"%G", 1e-5), u"1E-05", __LINE__},
      {F(u"%.10g", 1.0 / 3.0), u"0.3333333333", __LINE__},
      {F(u"%#g", 1.0), u"1.00000", __LINE__},
      {F(u"%.*f", 2, 3.14159), u"3.14", __LINE__},
      {F(u"[%*.*f]", 8, 3, 2.5), u"[   2.500]", __LINE__},
      {F(u"%.*f", -1, 0.5), u"0.500000", __LINE__},  // a negative '*' precision counts as none
      {F(u"%lf", 0.25), u"0.250000", __LINE__},
      {F(u"%f", 1.0f), u"1.000000", __LINE__},  // float is promoted
      {F(u"%.2f %s %d", 1.005, u"x", 3), u"1.00 x 3", __LINE__},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(Format, LongOutputGrowsTheBuffer) {
  CString s = F(u"%300d|%.200f", 1, 1.0);
  // The width gives 300 characters, the bar one, and 1.0 with 200 decimals gives 202: the digit,
  // the point and the zeros.
  EXPECT_EQ(s.GetLength(), 300 + 1 + 202);
  EXPECT_EQ(s.Left(300).Trim(), CString(u"1"));
}

TEST(Format, ArgumentsMayAliasTheTarget) {
  CString s(u"abc");
  // Both arguments refer to the string being overwritten, one as a raw pointer into its buffer, so
  // the old text must stay readable until the whole result is composed.
  s.Format(u"%s-%s", s.GetString(), s);
  EXPECT_EQ(s, CString(u"abc-abc"));
  s.AppendFormat(u"+%s", s);
  EXPECT_EQ(s, CString(u"abc-abc+abc-abc"));
  s.AppendFormat(u"%d", 7);
  EXPECT_EQ(s, CString(u"abc-abc+abc-abc7"));
}

TEST(Format, PercentNNeverWritesAndUnknownConversionsStayText) {
  int n = 7;
  // %n yields no text and must leave n at 7, where standard printf would store the count 2.
  EXPECT_EQ(F(u"ab%ncd", &n), CString(u"abcd"));
  EXPECT_EQ(n, 7);
  // An unknown conversion is copied out and takes no argument, so the 3 still reaches %d.
  EXPECT_EQ(F(u"%y|%d", 3), CString(u"%y|3"));
  EXPECT_EQ(F(u"tail %"), CString(u"tail %"));
  // The format ends before a conversion letter, so the flag and width already read must come out
  // as text.
  EXPECT_EQ(F(u"tail %-5"), CString(u"tail %-5"));
}

TEST(Format, NarrowFormatUsesNarrowConventions) {
  EXPECT_EQ(FA("%s|%S|%ls|%hs", "n", u"w\u00E9", u"\u20AC", "h"), CStringA("n|w\xE9|\x80|h"));
  EXPECT_EQ(FA("%c%C%lc", 'a', u'\u00E9', u'\u0416'), CStringA("a\xE9?"));  // no 1252 form for Zhe
  // 2.25 is exact in binary and therefore a true tie at one decimal; it goes to the even digit,
  // 2.2.
  EXPECT_EQ(FA("%5.1f|%I64d|%ld|%S", 2.25, LONGLONG(-3), LONG(4), CString(u"obj")), CStringA("  2.2|-3|4|obj"));
  CStringA a("x");
  a.AppendFormat("%03d", 5);
  EXPECT_EQ(a, "x005");
}

// Finds or builds a C locale whose decimal point is ','. Returns false when none can be had.
bool UseCommaNumericLocale(const std::filesystem::path& scratch) {
  // Locale names differ between systems, so several spellings are tried, and the decimal point is
  // checked as well as the load. On success the locale stays active for the caller.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE@euro"}) {
    if (std::setlocale(LC_NUMERIC, name) && std::string(std::localeconv()->decimal_point) == ",") return true;
  }
  // Build a minimal one with localedef when the locale sources are installed.
  if (!std::filesystem::exists("/usr/share/i18n/charmaps/UTF-8.gz")) return false;
  std::filesystem::create_directories(scratch);
  {
    // The inner block closes the stream, so the source is fully on disk before localedef reads it.
    std::ofstream src(scratch / "src");
    src << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
  }
  std::string cmd = "localedef -c -i '" + (scratch / "src").string() + "' -f /usr/share/i18n/charmaps/UTF-8.gz '" +
                    (scratch / "comma").string() + "' >/dev/null 2>&1";
  // Only a failure to run the command at all stops here. localedef's exit status is not consulted;
  // whether the locale loads below is the real test.
  if (std::system(cmd.c_str()) == -1) return false;
  // LOCPATH makes the C library look for the locale named comma in the scratch folder. It is
  // needed only during setlocale and is removed straight after.
  setenv("LOCPATH", scratch.c_str(), 1);
  bool ok = std::setlocale(LC_NUMERIC, "comma") && std::string(std::localeconv()->decimal_point) == ",";
  unsetenv("LOCPATH");
  return ok;
}

TEST(Format, IgnoresTheNumericLocale) {
  // Copied into a string because a later setlocale call may overwrite the storage behind the
  // returned pointer.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto scratch = std::filesystem::temp_directory_path() / ("qfmt-locale-" + std::to_string(getpid()));
  const bool comma = UseCommaNumericLocale(scratch);
  CString formatted;
  CStringA narrow;
  double parsed = 0;
  // Results are only collected while the comma locale is active. The checks wait until it is
  // restored, and GTEST_SKIP returns from the test, so it too must come after the cleanup.
  if (comma) {
    formatted = F(u"%.2f|%g|%e|%d", 1234.5, 0.5, 1.5, 1234567);
    narrow = FA("%.1f", 2.5);
    parsed = _wtof(u"1.25");
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
  // With an error code, a failed delete does not throw and so cannot fail the test.
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  if (!comma) GTEST_SKIP() << "no locale with a ',' decimal point available";
  EXPECT_EQ(formatted, CString(u"1234.50|0.5|1.500000e+00|1234567"));
  EXPECT_EQ(narrow, "2.5");
  EXPECT_DOUBLE_EQ(parsed, 1.25);
}

}  // namespace

namespace {

CString LocaleText(LCID locale, DWORD type) {
  WCHAR buffer[8] = {};
  return GetLocaleInfo(locale, type, buffer, 8) > 0 ? CString(buffer) : CString(u"<none>");
}

TEST(Locale, ListSeparatorAndDecimalSymbolFollowTheNumericLocale) {
  // The two symbols are linked: where the comma is the decimal symbol, the list separator must be
  // a semicolon to keep lists of numbers readable.
  struct Case {
    LCID locale;
    const char16_t* decimal;
    const char16_t* list;
  };
  for (const Case& c : {Case{MAKELCID(MAKELANGID(0x0C, 1), SORT_DEFAULT), u",", u";"},
                        Case{MAKELCID(MAKELANGID(0x07, 1), SORT_DEFAULT), u",", u";"},
                        Case{MAKELCID(MAKELANGID(0x09, 1), SORT_DEFAULT), u".", u","},
                        Case{MAKELCID(MAKELANGID(0x11, 1), SORT_DEFAULT), u".", u","}}) {
    EXPECT_EQ(LocaleText(c.locale, LOCALE_SDECIMAL), CString(c.decimal)) << c.locale;
    EXPECT_EQ(LocaleText(c.locale, LOCALE_SLIST), CString(c.list)) << c.locale;
  }
  // A null buffer of size 0 asks for the needed length: one separator character plus the
  // terminator.
  EXPECT_EQ(GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, LOCALE_SLIST, nullptr, 0), 2);
  {
    // LC_NUMERIC ranks above LANG, so the C locale's point and comma must win over the French
    // setting.
    systest::ScopedEnv all("LC_ALL", nullptr), numeric("LC_NUMERIC", "C"), lang("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(LocaleText(LOCALE_SYSTEM_DEFAULT, LOCALE_SDECIMAL), CString(u"."));
    EXPECT_EQ(LocaleText(LOCALE_SYSTEM_DEFAULT, LOCALE_SLIST), CString(u","));
  }

  // The program's own numeric locale stays "C": only the environment's is read.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  const auto scratch = std::filesystem::temp_directory_path() / ("qlocale-" + std::to_string(getpid()));
  const bool comma = UseCommaNumericLocale(scratch);
  // The helper leaves its locale active, so this query yields the name that LC_ALL needs below. It
  // must come before the restore on the next line.
  const std::string name = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, saved.c_str());
  CString decimal, list;
  if (comma) {
    // LOCPATH is set again because a locale built by the helper exists only in the scratch folder,
    // which therefore must not be deleted until both lookups are done.
    systest::ScopedEnv all("LC_ALL", name.c_str()), path("LOCPATH", scratch.c_str());
    decimal = LocaleText(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL);
    list = LocaleText(LOCALE_SYSTEM_DEFAULT, LOCALE_SLIST);
  }
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  if (!comma) GTEST_SKIP() << "no locale with a ',' decimal point available";
  EXPECT_EQ(decimal, CString(u","));
  EXPECT_EQ(list, CString(u";"));
  // Reading the environment's locale must not have switched the one the program itself runs under.
  EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), saved);
}

}  // namespace
