/*
 * Checks conversion between UTF-16 and bytes, first through the plain helpers and CString, then
 * through the Win32-style calls. Expected results are spelled out as byte and code-unit values, so
 * a wrong table entry shows up even where a round trip would still agree with itself. The Win32
 * tests reuse one buffer and the thread's last error, so a check on either must directly follow
 * the call that set it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "CString.h"
#include "FileSystem.h"
#include "WinError.h"

namespace {

TEST(CodePage1252, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::u16string wide = AnsiToUtf16(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(std::set<char16_t>(wide.begin(), wide.end()).size(), 256u);  // no two bytes share a character
  EXPECT_EQ(Utf16ToAnsi(wide), all);
  // The result must be wider than a byte: 0xFF has to come back as 255, while -1 is kept for "no
  // such byte".
  for (int b = 0; b < 256; ++b) EXPECT_EQ(Utf16CharToAnsi(wide[b]), b) << b;

  // Outside 0x80..0x9F the byte value and the character number are the same; the table below
  // covers the range where they differ.
  for (int b : {0x00, 0x41, 0x7F, 0xA0, 0xE9, 0xFF}) EXPECT_EQ(wide[b], b);
  struct {
    unsigned char byte;
    char16_t ch;
  } windows[] = {{0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x85, 0x2026}, {0x8A, 0x0160},
                 {0x8C, 0x0152}, {0x8E, 0x017D}, {0x91, 0x2018}, {0x94, 0x201D}, {0x96, 0x2013},
                 {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9C, 0x0153}, {0x9F, 0x0178},
                 // the five codes Windows leaves undefined stay C1 controls
                 {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D}};
  for (const auto& w : windows) EXPECT_EQ(AnsiCharToUtf16(w.byte), w.ch) << int(w.byte);
}

TEST(CodePage1252, UnmappableCharactersBecomeTheDefault) {
  EXPECT_EQ(Utf16CharToAnsi(0x0080), -1);  // byte 0x80 means the euro sign
  EXPECT_EQ(Utf16CharToAnsi(0x0416), -1);
  EXPECT_EQ(Utf16ToAnsi(u"a\u0416b"), "a?b");
  // U+1F600 takes two units, so the four-unit input shrinks to three bytes.
  EXPECT_EQ(Utf16ToAnsi(u"a\U0001F600b", '_'), "a_b");  // one default per character, not per unit
  EXPECT_EQ(CString(u"\u20AC\u00E9\u4E2D").ToAnsi(), "\x80\xE9?");
  EXPECT_EQ(CString(CStringA("\x80\xE9")), CString(u"\u20AC\u00E9"));
}

TEST(CodePageUtf8, RoundTripIncludingSurrogatePairs) {
  // The characters cover one to four UTF-8 bytes and both ends of the surrogate-pair range. A
  // genuine U+FFFD must pass through like any other character.
  const std::u16string text = u"A\u00E9\u20AC\uFFFD\U00010000\U0001F600\U0010FFFF";
  const std::string utf8 = Utf16ToUtf8(text);
  EXPECT_EQ(utf8,
            "A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
  EXPECT_EQ(Utf8ToUtf16(utf8), text);
  EXPECT_EQ(CString::FromUtf8(utf8).ToUtf8(), utf8);
  // The explicit length keeps the embedded zero; without it the literal would end after "a".
  EXPECT_EQ(Utf8ToUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(CodePageUtf8, InvalidInputGivesReplacementCharacters) {
  // Some inputs are split into two literals because a hex escape swallows every hex digit after
  // it: "\xFFa" would be a single escape.
  struct Case {
    std::string in;
    std::u16string want;
  } cases[] = {
      {"\x80", u"\uFFFD"},                               // lone continuation byte
      {"\xFF" "a", u"\uFFFDa"},                          // byte that never occurs
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong '/'
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},           // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x98", u"\uFFFD"},                       // truncated at the end
      {"\xE2\x82" "A", u"\uFFFDA"},                      // cut short by an ASCII byte
      {"a\xC3", u"a\uFFFD"},
      {"\xC3\xA9\x80\xC3\xA9", u"\u00E9\uFFFD\u00E9"},
  };
  // The count of U+FFFD follows how much of a sequence was valid so far. F0 9F 98 is a good start,
  // so it gives one; in E0 80 AF the 80 may not follow E0, so each byte gives its own.
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.want) << ::testing::PrintToString(c.in);
}

TEST(CodePageUtf8, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD83D))), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xDE00), u'b'}), "a\xEF\xBF\xBD" "b");
  // Low before high is not a pair, so each half is replaced separately.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDE00), char16_t(0xD83D)}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(CodePageWin32, MultiByteToWideChar) {
  WCHAR buf[16];
  // size query with a terminated input counts the terminator
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9t\xC3\xA9", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9t\xC3\xA9", -1, buf, 16), 4);
  EXPECT_EQ(std::u16string(buf), u"\u00E9t\u00E9");
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "\x80x", 2, buf, 16), 2);
  // A counted input gets no terminator in the output, so the length must be given here.
  EXPECT_EQ(std::u16string(buf, 2), u"\u20ACx");
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x9F", 1, buf, 16), 1);
  EXPECT_EQ(buf[0], 0x0178);

  // Clearing the error first proves that the code read below comes from this failure.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcdef", 6, buf, 3), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC0\xAF", 3, buf, 16), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xC0", 2, buf, 16), 2);
  EXPECT_EQ(buf[1], 0xFFFD);
  // Strictness depends on the code page: 20127 has no character for 0xE9 and fails, while 28591
  // maps 0x80 to U+0080 rather than the euro sign.
  EXPECT_EQ(MultiByteToWideChar(20127, MB_ERR_INVALID_CHARS, "\xE9", 1, buf, 16), 0);
  EXPECT_EQ(MultiByteToWideChar(28591, 0, "\x80", 1, buf, 16), 1);
  EXPECT_EQ(buf[0], 0x0080);
  EXPECT_EQ(MultiByteToWideChar(932, 0, "a", 1, buf, 16), 0);  // code page not supported
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, buf, 16), 0);
}

TEST(CodePageWin32, WideCharToMultiByte) {
  char buf[16];
  // Four UTF-8 bytes plus the terminator, which -1 includes in the count.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\U0001F600", -1, nullptr, 0, nullptr, nullptr), 5);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\U0001F600", -1, buf, 16, nullptr, nullptr), 5);
  EXPECT_EQ(std::string(buf), "\xF0\x9F\x98\x80");

  // Starts as TRUE so that the FALSE below can only come from the call.
  BOOL usedDefault = TRUE;
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"\u20ACa", 2, buf, 16, nullptr, &usedDefault), 2);
  EXPECT_EQ(std::string(buf, 2), "\x80" "a");
  EXPECT_FALSE(usedDefault);
  // Three units hold two characters, so two defaults are written.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u0416\U0001F600", 3, buf, 16, "#", &usedDefault), 2);
  EXPECT_EQ(std::string(buf, 2), "##");
  EXPECT_TRUE(usedDefault);

  // Has no terminator, so the calls must pass the length 2.
  const WCHAR lone[] = {u'a', WCHAR(0xD800)};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 2, buf, 16, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  // the default-character arguments are not allowed with UTF-8
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, buf, 16, nullptr, &usedDefault), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, buf, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
