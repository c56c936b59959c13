/*
 * Tests the wide and narrow string classes and the text-to-number functions, mainly at their
 * edges: negative or oversized indexes, null or empty arguments, text that overlaps its own
 * target, and numbers out of range. Most checks are tables of input and expected result, with wide
 * results turned into UTF-8 for comparison. Calls that modify a string work in place, so the order
 * of the lines matters wherever a test keeps using the same one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "CString.h"

namespace {

// Lets results be compared with plain literals and printed readably when a check fails.
std::string U8(const CString& s) { return s.ToUtf8(); }

TEST(CStringExtract, ClampsAsMfc) {
  const CString s(u"abcdef");
  // The line is stored with each case because the comparison runs in one loop, where a failure
  // would otherwise always point to the same place.
  struct Case {
    CString got;
    const char* want;
    int line;
  } cases[] = {
      {s.Mid(-1, 2), "ab", __LINE__},
      {s.Mid(2, -1), "", __LINE__},
      {s.Mid(4, 10), "ef", __LINE__},
      {s.Mid(2, INT_MAX), "cdef", __LINE__},  // nFirst + nCount overflows int
      {s.Mid(INT_MAX, INT_MAX), "", __LINE__},
      {s.Mid(6, 1), "", __LINE__},
      {s.Mid(10, 1), "", __LINE__},
      {s.Mid(-5), "abcdef", __LINE__},
      {s.Mid(3), "def", __LINE__},
      {s.Mid(7), "", __LINE__},
      {s.Left(-1), "", __LINE__},
      {s.Left(0), "", __LINE__},
      {s.Left(3), "abc", __LINE__},
      {s.Left(99), "abcdef", __LINE__},
      {s.Right(-2), "", __LINE__},
      {s.Right(2), "ef", __LINE__},
      {s.Right(99), "abcdef", __LINE__},
      {CString().Mid(0, 3), "", __LINE__},
      {s.SpanIncluding(u"cba"), "abc", __LINE__},
      {s.SpanIncluding(u"x"), "", __LINE__},
      {s.SpanExcluding(u"dx"), "abc", __LINE__},
      {s.SpanExcluding(u"xyz"), "abcdef", __LINE__},
  };
  // A negative start moves to 0 without shortening the count: Mid(-1, 2) gives "ab", not "a". A
  // count past the end is cut to what remains, and a start past the end gives an empty string.
  for (const auto& c : cases) EXPECT_EQ(U8(c.got), c.want) << "line " << c.line;

  const CStringA a("abcdef");
  EXPECT_EQ(a.Mid(-1, 2), "ab");
  EXPECT_EQ(a.Mid(4, INT_MAX), "ef");
  EXPECT_EQ(a.Left(-3), "");
  EXPECT_EQ(a.Right(10), "abcdef");
}

TEST(CStringSearch, FindHonoursStartAndBounds) {
  const CString s(u"abcabc");
  EXPECT_EQ(s.Find(u'c'), 2);
  EXPECT_EQ(s.Find(u'c', 3), 5);
  EXPECT_EQ(s.Find(u'a', 6), -1);  // start at the end
  // A start outside the string means "not found"; it is not clamped as in Mid.
  EXPECT_EQ(s.Find(u'a', 99), -1);
  EXPECT_EQ(s.Find(u'a', -1), -1);
  // The match at 1 lies before the start, so the one at 4 is returned.
  EXPECT_EQ(s.Find(u"bc", 2), 4);
  EXPECT_EQ(s.Find(u"bca"), 1);
  // "cab" occurs only at 2, before the start.
  EXPECT_EQ(s.Find(u"cab", 3), -1);
  // The start may equal the length, 6, but not exceed it.
  EXPECT_EQ(s.Find(u"", 6), 6);  // an empty needle is found where the search starts
  EXPECT_EQ(s.Find(u"", 7), -1);
  EXPECT_EQ(s.Find(u"abcabcx"), -1);
  EXPECT_EQ(s.ReverseFind(u'b'), 4);
  EXPECT_EQ(s.ReverseFind(u'z'), -1);
  EXPECT_EQ(s.FindOneOf(u"xc"), 2);
  EXPECT_EQ(s.FindOneOf(u""), -1);
  EXPECT_EQ(CString().Find(u'a'), -1);
  EXPECT_EQ(CStringA("abcabc").Find("ca", 6), -1);
  EXPECT_EQ(CStringA("abcabc").Find("ca", 1), 2);
}

TEST(CStringModify, ReplaceIsLeftToRightAndNonOverlapping) {
  CString s(u"aaa");
  // The first two letters become "b" and the search goes on behind them, so the single "a" left
  // over stays: "ba".
  EXPECT_EQ(s.Replace(u"aa", u"b"), 1);
  EXPECT_EQ(U8(s), "ba");

  s = u"aaa";
  EXPECT_EQ(s.Replace(u"a", u"aa"), 3);  // replacement is not searched again
  EXPECT_EQ(U8(s), "aaaaaa");

  s = u"x.y.z";
  // A null replacement deletes the matches.
  EXPECT_EQ(s.Replace(u".", nullptr), 2);
  EXPECT_EQ(U8(s), "xyz");
  // An empty search text matches nothing, so the call returns 0 instead of looping without
  // progress.
  EXPECT_EQ(s.Replace(u"", u"q"), 0);
  EXPECT_EQ(s.Replace(u'y', u'Y'), 1);
  EXPECT_EQ(U8(s), "xYz");
  EXPECT_EQ(s.Remove(u'x'), 1);
  EXPECT_EQ(U8(s), "Yz");

  CStringA a("one two one");
  EXPECT_EQ(a.Replace("one", "1"), 2);
  EXPECT_EQ(a, "1 two 1");
}

TEST(CStringModify, InsertAndDeleteClamp) {
  CString s(u"abc");
  // Returns the new length. A negative index inserts at the front, and one past the end appends.
  EXPECT_EQ(s.Insert(-3, u'x'), 4);
  EXPECT_EQ(U8(s), "xabc");
  EXPECT_EQ(s.Insert(99, u"yz"), 6);
  EXPECT_EQ(U8(s), "xabcyz");
  // The source is the string's own buffer, which is moved or replaced while the gap is made, so
  // the text must be copied first. "x", the six old characters and the remaining "abcyz" make 12.
  EXPECT_EQ(s.Insert(1, s.GetString()), 12);  // inserting the string into itself
  EXPECT_EQ(U8(s), "xxabcyzabcyz");

  s = u"abcdef";
  // A negative index counts as 0 and keeps the full count, so {-1, 2} removes "ab". A count of
  // zero or less, or an index past the end, removes nothing.
  struct Case {
    int index, count;
    const char* want;
  } cases[] = {
      {-1, 2, "cdef"}, {4, 99, "abcd"}, {10, 1, "abcdef"}, {1, -1, "abcdef"},
      {1, 0, "abcdef"}, {0, 6, ""},     {5, 1, "abcde"},   {2, INT_MAX, "ab"},
  };
  for (const auto& c : cases) {
    // Works on a copy so that each case starts from "abcdef"; editing it must leave s alone even
    // if the two share storage.
    CString t = s;
    EXPECT_EQ(t.Delete(c.index, c.count), static_cast<int>(std::string(c.want).size()));
    EXPECT_EQ(U8(t), c.want) << c.index << "," << c.count;
  }
}

TEST(CStringTokenize, SkipsDelimitersAndEndsWithMinusOne) {
  const CString s(u"  a,,b ;c  ");
  int pos = 0;
  std::vector<std::string> tokens;
  // pos, not the returned text, signals the end, so it must be tested before the token is used.
  // The trailing spaces yield no token, only -1.
  for (CString t = s.Tokenize(u", ;", pos); pos != -1; t = s.Tokenize(u", ;", pos)) tokens.push_back(U8(t));
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c"}));

  pos = 0;
  EXPECT_EQ(U8(CString().Tokenize(u",", pos)), "");
  EXPECT_EQ(pos, -1);

  pos = 0;
  EXPECT_EQ(U8(CString(u",,,").Tokenize(u",", pos)), "");
  EXPECT_EQ(pos, -1);

  pos = 99;
  EXPECT_EQ(U8(s.Tokenize(u",", pos)), "");
  EXPECT_EQ(pos, -1);

  // With no delimiters the rest is one token, and the next call ends instead of repeating it.
  pos = 2;
  EXPECT_EQ(U8(s.Tokenize(u"", pos)), "a,,b ;c  ");
  EXPECT_EQ(U8(s.Tokenize(u"", pos)), "");
  EXPECT_EQ(pos, -1);

  // the last token runs to the end of the string
  pos = 0;
  const CString t(u"k=v");
  EXPECT_EQ(U8(t.Tokenize(u"=", pos)), "k");
  EXPECT_EQ(U8(t.Tokenize(u"=", pos)), "v");
  // One past the length of 3: the last token ended at the end of the text, not at a delimiter. pos
  // turns to -1 only on the next call, so the loop above does not lose this token.
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(U8(t.Tokenize(u"=", pos)), "");
  EXPECT_EQ(pos, -1);

  pos = 0;
  const CStringA a(";x;;y");
  EXPECT_EQ(a.Tokenize(";", pos), "x");
  EXPECT_EQ(a.Tokenize(";", pos), "y");
  EXPECT_EQ(a.Tokenize(";", pos), "");
  EXPECT_EQ(pos, -1);
}

TEST(CStringTrim, WhitespaceAndTargetSets) {
  CString s(u" \t\r\n\v\fword \u00A0\f ");
  s.Trim();
  EXPECT_EQ(s, CString(u"word \u00A0"));  // a no-break space is not whitespace here
  s = u"xxaxbxx";
  // Trim changes the string itself, so each check uses a temporary copy and s keeps its value.
  EXPECT_EQ(U8(CString(s).Trim(u'x')), "axb");
  EXPECT_EQ(U8(CString(s).TrimLeft(u'x')), "axbxx");
  EXPECT_EQ(U8(CString(s).TrimRight(u'x')), "xxaxb");
  // The argument is a set of characters, removed in any order, not a prefix to match.
  EXPECT_EQ(U8(CString(u"-+a+-").Trim(u"+-")), "a");
  EXPECT_EQ(U8(CString(u"   ").Trim()), "");
  EXPECT_EQ(U8(CString(u" a ").TrimLeft()), "a ");
  EXPECT_EQ(U8(CString(u" a ").TrimRight()), " a");
  CStringA a(" \tnarrow\r\n");
  EXPECT_EQ(a.Trim(), "narrow");
}

TEST(CStringCase, FoldsLatinGreekCyrillicLocaleIndependently) {
  // The mapping is one character to one character, so sharp s stays as it is in upper case. A
  // titlecase letter such as U+01C5 changes in both directions, and final sigma goes up to the
  // ordinary capital but is already lower case itself.
  struct Case {
    const char16_t* mixed;
    const char16_t* upper;
    const char16_t* lower;
  } cases[] = {
      {u"Stra\u00DFe \u00E4\u00D6", u"STRA\u00DFE \u00C4\u00D6", u"stra\u00DFe \u00E4\u00F6"},
      {u"\u00FF\u0178", u"\u0178\u0178", u"\u00FF\u00FF"},
      {u"\u0141\u00F3d\u017A", u"\u0141\u00D3D\u0179", u"\u0142\u00F3d\u017A"},  // Polish
      {u"\u01C4\u01C5\u01C6", u"\u01C4\u01C4\u01C4", u"\u01C6\u01C6\u01C6"},
      {u"\u0186\u0254", u"\u0186\u0186", u"\u0254\u0254"},
      {u"\u03A3\u03C3\u03C2\u0386", u"\u03A3\u03A3\u03A3\u0386", u"\u03C3\u03C3\u03C2\u03AC"},
      {u"\u0416\u0436\u0401\u0451", u"\u0416\u0416\u0401\u0401", u"\u0436\u0436\u0451\u0451"},
      {u"\u00B5\u00D7\u00F7", u"\u00B5\u00D7\u00F7", u"\u00B5\u00D7\u00F7"},  // no case pairs
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CString(c.mixed).MakeUpper(), CString(c.upper)) << U8(CString(c.mixed));
    EXPECT_EQ(CString(c.mixed).MakeLower(), CString(c.lower)) << U8(CString(c.mixed));
  }
  EXPECT_EQ(WCharToUpper(u'i'), u'I');
  EXPECT_EQ(WCharToLower(u'\u0130'), u'i');
}

TEST(CStringCompare, OrdinalAndNoCase) {
  EXPECT_EQ(CString(u"abc").Compare(u"abc"), 0);
  EXPECT_GT(CString(u"a").Compare(u"B"), 0);  // ordinal: 'a' > 'B'
  EXPECT_LT(CString(u"a").CompareNoCase(u"B"), 0);
  EXPECT_EQ(CString(u"\u00C4BC\u0416").CompareNoCase(u"\u00E4bc\u0436"), 0);
  // When one text is the beginning of the other, the shorter sorts first.
  EXPECT_LT(CString(u"ab").CompareNoCase(u"ABC"), 0);
  EXPECT_GT(CString(u"ABC").CompareNoCase(u"ab"), 0);
  // Null compares like an empty string.
  EXPECT_GT(CString(u"x").Compare(nullptr), 0);
  EXPECT_EQ(CString().CompareNoCase(nullptr), 0);
  EXPECT_GT(CString(u"\u00E9").Compare(u"z"), 0);  // code-unit order, not collation
  EXPECT_EQ(CStringA("HeLLo").CompareNoCase("hello"), 0);
  // As a signed char 0xE9 would be negative and sort before "a"; unsigned it is 233 against 97.
  EXPECT_LT(CStringA("a").Compare("\xE9"), 0);  // bytes compare unsigned
  EXPECT_TRUE(CString(u"a") < CString(u"b"));
  EXPECT_TRUE(CString(u"a") == u"a");
  EXPECT_TRUE(u"b" != CString(u"a"));
}

TEST(CStringBuffer, GetBufferReleaseBuffer) {
  CString s(u"ab");
  // Asks for room for 10 characters and keeps the "ab" already there.
  WCHAR* p = s.GetBuffer(10);
  p[2] = u'c';
  p[3] = 0;
  // Without a length the end is found at the terminator, so the zero written above is required.
  s.ReleaseBuffer();
  EXPECT_EQ(U8(s), "abc");
  p = s.GetBuffer();
  p[0] = u'X';
  // With a length given, the text is cut there and needs no terminator.
  s.ReleaseBuffer(1);
  EXPECT_EQ(U8(s), "X");
  // Sets the length to 3 at once; index 0 is not written and must still hold X.
  p = s.GetBufferSetLength(3);
  p[1] = u'y';
  p[2] = u'z';
  s.ReleaseBuffer();
  EXPECT_EQ(U8(s), "Xyz");
  s.Truncate(1);
  EXPECT_EQ(U8(s), "X");
  // Truncate can only shorten, so a length beyond the end changes nothing.
  s.Truncate(5);
  EXPECT_EQ(U8(s), "X");

  CStringA a;
  char* q = a.GetBuffer(4);
  q[0] = 'h';
  q[1] = 'i';
  q[2] = 0;
  a.ReleaseBuffer();
  EXPECT_EQ(a, "hi");
}

TEST(CStringMisc, ReverseKeepsSurrogatePairs) {
  CString s(u"a\U0001F600b");
  // Reversing unit by unit would put the low surrogate before the high one and break the
  // character, so a pair is moved as a whole.
  s.MakeReverse();
  EXPECT_EQ(s, CString(u"b\U0001F600a"));
  EXPECT_EQ(CString(u'x', 3), CString(u"xxx"));
  EXPECT_EQ(CString(u'x', -1), CString());
  EXPECT_EQ(CString(u"abc", 2), CString(u"ab"));
  // Narrow text is decoded through the 1252 table, where 0x80 is the euro sign.
  EXPECT_EQ(CString("\x80 caf\xE9"), CString(u"\u20AC caf\u00E9"));
  EXPECT_EQ(s.GetAt(99), 0);
}

TEST(CStringStringTable, UnknownIdLeavesEmpty) {
  CString s(u"old");
  // A failed load must clear the old text, so a caller that ignores the result does not go on
  // showing it.
  EXPECT_FALSE(s.LoadString(0xFFFE));
  EXPECT_TRUE(s.IsEmpty());
  s = u"old";
  // The format text itself comes from the string table here; with no entry there is nothing to
  // format.
  s.Format(0xFFFEu, 1, 2);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(CString(MAKEINTRESOURCE(0xFFFE)).IsEmpty());  // an id in place of a text pointer
}

TEST(CStringParse, IntegersAsTheCRuntime) {
  // Each text has two expected values because each function clamps to its own range: 2147483648
  // fits in 64 bits but becomes INT_MAX in 32.
  struct Case {
    const char16_t* text;
    long long i64;
    int i32;
  } cases[] = {
      {u" \t-42abc", -42, -42},
      {u"+7", 7, 7},
      {u"abc", 0, 0},
      {u"", 0, 0},
      {u"- 5", 0, 0},
      {u"0x1F", 0, 0},
      {u"2147483648", 2147483648LL, INT_MAX},
      {u"-99999999999", -99999999999LL, INT_MIN},
      {u"9223372036854775807", LLONG_MAX, INT_MAX},
      {u"99999999999999999999", LLONG_MAX, INT_MAX},
      {u"-9223372036854775808", LLONG_MIN, INT_MIN},
      {u"\u0661", 0, 0},  // other scripts' digits are not digits here
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_wtoi64(c.text), c.i64) << U8(CString(c.text));
    EXPECT_EQ(_wtoi(c.text), c.i32) << U8(CString(c.text));
  }
  EXPECT_EQ(_wtoi(nullptr), 0);

  WCHAR* end = nullptr;
  const WCHAR* t = u"0x1Fg";
  EXPECT_EQ(wcstol16(t, &end, 16), 31);
  // Base 16 accepts the 0x prefix, and end is left on the first unused character, the "g".
  EXPECT_EQ(end, t + 4);
  t = u"ff";
  EXPECT_EQ(wcstol16(t, &end, 16), 255);
  t = u"010";
  // Base 0 takes the base from the text: a leading 0 means octal, so "010" is 8.
  EXPECT_EQ(wcstol16(t, &end, 0), 8);
  t = u"0x";  // no hex digit: the "0" alone is the number
  EXPECT_EQ(wcstol16(t, &end, 16), 0);
  EXPECT_EQ(end, t + 1);
  t = u"  xyz";
  EXPECT_EQ(wcstol16(t, &end, 10), 0);
  // The skipped spaces do not count as progress when no digit follows.
  EXPECT_EQ(end, t);  // nothing converted: end is the start
  t = u"-80000001";
  // One below the 32-bit minimum, so the value is clamped, yet all nine characters are consumed.
  EXPECT_EQ(wcstol16(t, &end, 16), INT_MIN);
  EXPECT_EQ(end, t + 9);
}

TEST(CStringParse, FloatingPointAsStrtod) {
  EXPECT_DOUBLE_EQ(_wtof(u"1e-3"), 0.001);
  EXPECT_DOUBLE_EQ(_wtof(u"  -2.5x"), -2.5);
  EXPECT_DOUBLE_EQ(_wtof(u".5"), 0.5);
  EXPECT_DOUBLE_EQ(_wtof(u"1,5"), 1.0);  // ',' is never a decimal point
  EXPECT_EQ(_wtof(u"abc"), 0.0);
  EXPECT_TRUE(std::isinf(_wtof(u"inf")));
  // Too large for a double, so the result is infinity rather than an error value.
  EXPECT_TRUE(std::isinf(_wtof(u"1e999")));
  WCHAR* end = nullptr;
  const WCHAR* t = u"3.25e+2 rest";
  EXPECT_DOUBLE_EQ(wcstod16(t, &end), 325.0);
  // The exponent and its sign belong to the number: "3.25e+2" is seven characters.
  EXPECT_EQ(end, t + 7);
  t = u"1.5\u00B2";
  EXPECT_DOUBLE_EQ(wcstod16(t, &end), 1.5);
  // Superscript two is not a digit here, so parsing stops before it.
  EXPECT_EQ(end, t + 3);
  t = u"x";
  EXPECT_EQ(wcstod16(t, &end), 0.0);
  EXPECT_EQ(end, t);
}

}  // namespace
