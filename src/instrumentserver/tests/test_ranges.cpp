// Ranges: validation, choices, limits, images; number conversions with unit suffixes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AmbruleTestUtils.h"
#include "AttribRange.h"
#include "LogEvent.h"

namespace {

// Checks which values each kind of range accepts, how numbers become text with a unit suffix and
// back, and what a range archives. A suffix has a factor, and a value is the displayed number
// times that factor, so 12.5 with 0.001 is 0.0125. This helper builds the references used as
// suffixes, choices and special values; since references compare by UUID, the number n keeps them
// apart. LengthRange supplies the common two-unit range, and CErrorRecorder collects logged
// errors, because calls that do not suit a range's kind are logged and not thrown.
CRodizStringRef Ref(const char16_t* text, int n) {
  CUuid u;
  u.Data1 = static_cast<DWORD>(n);
  return CRodizStringRef(u, text, 1);
}

// The escape keeps the micro sign independent of the source file's encoding.
const char16_t* kMicro = u"\u00b5m";

// mm (1) and µm (0.001), field size 14, no defaults
CAttribRangeDouble LengthRange() {
  CAttribRangeDouble r;
  r.AddSuffix(Ref(u"mm", 1), 1, CAttribRange::DEFAULT_SUFFIX_NONE, -1);
  r.AddSuffix(Ref(kMicro, 2), 0.001, CAttribRange::DEFAULT_SUFFIX_NONE, -1);
  return r;
}

// Accepts error events only and gathers their text for searching; creating one is enough for
// events to reach it. The using line matters because the two overrides would otherwise hide the
// base's other << overloads.
struct CErrorRecorder : CLogStream {
  BOOL CountsEvent(CLogEvent* p) override { return p->IsType(CLogEvent::ERROR_EVENT); }
  BOOL TakesEvent(CLogEvent* p) override { return CountsEvent(p); }
  CLogStream& operator<<(WCHAR c) override {
    text += c;
    return *this;
  }
  CLogStream& operator<<(const WCHAR* p) override {
    text += p;
    return *this;
  }
  using CLogStream::operator<<;
  CString text;
};

}  // namespace

TEST(AttribRange, ValidationOfEachKind) {
  CAttribRangeString s;
  EXPECT_TRUE(s.Validate(CString(u'x', 256)));
  s.SetChoicesNonSpecific(TRUE);
  EXPECT_FALSE(s.Validate(CString(u'x', 257)));
  s.SetChoicesNonSpecific(FALSE);
  s.AddChoice(CString(u"A"), -1);
  s.AddChoice(CString(u"B"), -1);
  EXPECT_FALSE(s.Validate(CString(u"a")));
  EXPECT_TRUE(s.Validate(CString(u"B")));
  // With this flag the choices are mere suggestions, so C passes. Without it the text must match a
  // choice exactly, including case.
  s.SetChoicesNonSpecific(TRUE);
  EXPECT_TRUE(s.Validate(CString(u"C")));
  EXPECT_FALSE(s.Validate(LONG(1)));  // another datum type never validates

  CAttribRangeLong l;
  // Both limits are inclusive and apply even to listed choices, so 11 fails although it is added
  // below.
  l.SetLimits(LONG(0), LONG(10));
  l.AddChoice(LONG(11), -1);
  l.SetChoicesNonSpecific(TRUE);
  for (auto [v, ok] : {std::pair{LONG(0), true}, {LONG(10), true}, {LONG(-1), false}, {LONG(11), false}})
    EXPECT_EQ(!!l.Validate(v), ok) << v;
  // Limits that span the whole LONG range count as none. The lowest value is written as a
  // subtraction because 2147483648 does not fit a LONG before the minus sign is applied.
  l.SetLimits(LONG(-2147483647 - 1), LONG(2147483647));
  LONG lo, hi;
  EXPECT_FALSE(l.GetLimits(lo, hi));
  l.SetLimits(0.0, 1.0);  // the long kind ignores double limits
  EXPECT_FALSE(l.GetLimits(lo, hi));

  CAttribRangeDouble d;
  // Comparisons with NaN are false, so a simple test for below or above the limits would let it
  // through.
  EXPECT_FALSE(d.Validate(std::numeric_limits<double>::quiet_NaN()));
  d.SetLimits(LONG(0), LONG(1));
  double dlo, dhi;
  ASSERT_TRUE(d.GetLimits(dlo, dhi));
  EXPECT_EQ(dhi, 1.0);
  d.ClearLimits();
  d.AddChoice(0.1, -1);
  d.AddChoice(0.2, -1);
  EXPECT_TRUE(d.Validate(0.2));
  // Choices are single values, not the ends of an interval, so 0.15 is refused.
  EXPECT_FALSE(d.Validate(0.15));
  d.AddChoice(5, -1);  // an int goes in as a double
  CDoubleChoiceArray choices;
  d.GetChoices(choices, -1);
  EXPECT_EQ(choices[2], 5.0);

  // The base class has no value type of its own and accepts nothing.
  CAttribRange plain;
  EXPECT_FALSE(plain.Validate(CString(u"")));
  EXPECT_FALSE(plain.Validate(1.0));
}

TEST(AttribRange, RefusalsOfOtherKindsAreLogged) {
  CErrorRecorder rec;
  CAttribRangeString s;
  s.AddChoice(5, -1);
  EXPECT_NE(rec.text.Find(u"SetChoice() invalid for attrib type -  "), -1);
  CStringArray none;
  none.Add(u"kept");
  CAttribRangeLong l;
  CNameChoiceArray names;
  names.Add(CRodizName(u"/x", 1));
  EXPECT_FALSE(l.GetChoices(names, -1));
  EXPECT_EQ(names.GetSize(), 1);
  EXPECT_NE(rec.text.Find(u"GetChoices() invalid for attrib type"), -1);
  const int nBefore = rec.text.GetLength();
  CSuffixArray suffixes;
  suffixes.Add(CAttribSuffixSpecifier());
  // This refusal empties the caller's array, whereas the refused GetChoices above left its entry
  // in place.
  EXPECT_FALSE(s.GetSuffixes(suffixes, -1));
  EXPECT_EQ(suffixes.GetSize(), 0);
  EXPECT_EQ(rec.text.GetLength(), nBefore);  // no line for that one
}

TEST(AttribRange, NameAndStringRefConversions) {
  CAttribRangeName n;
  n.AddChoice(CRodizName(u"/other", 1), -1);
  CRodizName out(u"/lang", 1);
  // Convert checks the form and not the choices: /dev/x is not listed but passes, while text
  // without a leading slash or without any level fails.
  EXPECT_TRUE(n.Convert(CString(u"/dev/x"), out));
  EXPECT_EQ(out.GetFullString(), CString(u"/dev/x"));
  EXPECT_FALSE(n.Convert(CString(u"dev"), out));
  EXPECT_FALSE(n.Convert(CString(u"/"), out));

  CAttribRangeStringRef r;
  r.AddChoice(Ref(u"On", 1), -1);
  r.AddChoice(Ref(u"Off", 2), -1);
  CRodizStringRef got;
  // Here the text must equal that of a choice, and the result carries that choice's UUID.
  EXPECT_TRUE(r.Convert(CString(u"Off"), got));
  EXPECT_EQ(got.Uuid().Data1, 2u);
  EXPECT_FALSE(r.Convert(CString(u"off"), got));
  CStringArray texts;
  r.GetChoices(texts, -1);
  EXPECT_EQ(texts[1], CString(u"Off"));
}

TEST(AttribRange, DoubleToText) {
  struct Row {
    double value, precision;
    int defaultOutput;  // -1 none
    const char16_t* text;
    const char16_t* suffix;
    int ok;
  };
  // Precision is in units of the value, not of the displayed number. 0.0125 is 12.5 µm; a
  // precision of 0.001 is one whole µm and gives 13, and 0.0001 allows one decimal. The last row
  // cannot be shown in the field, so all 14 places become # and Convert returns 0.
  const Row rows[] = {
      {0.0125, 0, -1, u"12.5", kMicro, 1},
      {0.0125, 0.001, -1, u"13", kMicro, 1},
      {0.0125, 0.0001, -1, u"12.5", kMicro, 1},
      {123.456, 0, -1, u"123456", kMicro, 1},
      {-0.0125, 0, -1, u"-12.5", kMicro, 1},
      {5, 0.001, 1, u"5000", kMicro, 1},
      {5000000000.0, 0.001, 1, u"##############", u"", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    CAttribRangeDouble range = LengthRange();
    range.SetPrecision(r.precision, -1);
    if (r.defaultOutput >= 0) range.SetDefaultOutputSuffix(Ref(kMicro, 2), -1);
    CString text, suffix;
    EXPECT_EQ(range.Convert(r.value, text, suffix), r.ok);
    EXPECT_EQ(text, CString(r.text));
    if (r.ok) {
      EXPECT_EQ(suffix, CString(r.suffix));
    }
  }
  CAttribRangeDouble range = LengthRange();
  // The qualified call picks the base form that returns number and suffix as one string, with no
  // space between them.
  EXPECT_EQ(range.CAttribRange::Convert(0.0125), CString(u"12.5") + kMicro);
  range.SetDefaultOutputSuffix(Ref(kMicro, 2), -1);
  range.SetPrecision(0.001, -1);
  EXPECT_EQ(range.CAttribRange::Convert(5000000000.0), CString(u'#', 14));

  CAttribRangeDouble bare;
  bare.SetPrecision(0.01, -1);
  // A precision of 0.01 means two decimals, padded with a zero if need be.
  EXPECT_EQ(bare.CAttribRange::Convert(2.5), CString(u"2.50"));
  CAttribRangeDouble narrow;
  narrow.SetFieldSize(5);
  // The sign takes one of the five places, so the decimals are rounded away to fit.
  EXPECT_EQ(narrow.CAttribRange::Convert(-1234.56), CString(u"-1235"));

  CAttribRangeDouble special = LengthRange();
  special.AddSpecialValue(-1, Ref(u"Auto", 9));
  // A special value writes its own text and leaves the caller's suffix untouched.
  CString text, suffix = u"kept";
  EXPECT_TRUE(special.Convert(-1.0, text, suffix));
  EXPECT_EQ(text, CString(u"Auto"));
  EXPECT_EQ(suffix, CString(u"kept"));
  // Without a precision the value comes back unchanged; with 0.01 it goes to the nearest multiple.
  EXPECT_EQ(special.RoundValue(0.0123), 0.0123);
  special.SetPrecision(0.01, -1);
  EXPECT_NEAR(special.RoundValue(0.0123), 0.01, 1e-15);
}

TEST(AttribRange, TextToDouble) {
  CAttribRangeDouble range = LengthRange();
  range.AddSpecialValue(-1, Ref(u"Auto", 9));
  struct Row {
    const char16_t* text;
    int ok;
    double value;
  };
  // The space before a suffix is optional but its case matters, and a suffix needs a number.
  // Special texts must match exactly, so a leading space spoils Auto.
  const Row rows[] = {{u"3 mm", 1, 3},   {u"3mm", 1, 3}, {u"3 MM", 0, 0},   {u"3", 1, 3},  {u"1,5 mm", 1, 1},
                      {u"mm", 0, 0},     {u"Auto", 1, -1}, {u" Auto", 0, 0}, {u"-2e1", 1, -20}, {u"+-1", 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(CStringA(CString(r.text)).GetString());
    double d = 99;
    EXPECT_EQ(range.Convert(CString(r.text), d), r.ok);
    if (r.ok) {
      EXPECT_DOUBLE_EQ(d, r.value);
    }
  }
  // A default input suffix changes what a bare number means: 3 is now 3 µm, or 0.003.
  range.SetDefaultInputSuffix(Ref(kMicro, 2), -1);
  double d = 0;
  EXPECT_TRUE(range.Convert(CString(u"3"), d));
  EXPECT_DOUBLE_EQ(d, 0.003);
}

TEST(AttribRange, LongsWithSuffixes) {
  CAttribRangeLong range;
  range.AddSuffix(Ref(u"s", 1), 1, CAttribRange::DEFAULT_SUFFIX_NONE, -1);
  range.AddSuffix(Ref(u"min", 2), 60, CAttribRange::DEFAULT_SUFFIX_NONE, -1);
  range.AddSuffix(Ref(u"h", 3), 3600, CAttribRange::DEFAULT_SUFFIX_NONE, -1);
  // The largest unit that divides the value exactly is used: 7200 is 2 x 3600, but 90 is not a
  // multiple of 60 and stays in seconds. Zero also stays in seconds.
  for (auto [v, text] : {std::pair{LONG(7200), u"2h"}, {LONG(90), u"90s"}, {LONG(0), u"0s"}})
    EXPECT_EQ(range.CAttribRange::Convert(v), CString(text));
  struct Row {
    const char16_t* text;
    int ok;
    LONG value;
  };
  // 5 min is 5 x 60 = 300. A fraction is refused even though 1.5 min would be a whole 90 s.
  // 2147483646 is the highest value accepted, and 99999999 x 3600 would overflow.
  const Row rows[] = {{u"5 min", 1, 300}, {u"5", 1, 5},  {u"1.5 min", 0, 0}, {u"2147483647", 0, 0},
                      {u"2147483646", 1, 2147483646}, {u"-99999999999", 0, 0}, {u"99999999 h", 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(CStringA(CString(r.text)).GetString());
    LONG l = 7;
    EXPECT_EQ(range.Convert(CString(r.text), l), r.ok);
    // A failed conversion must leave the caller's 7 in place.
    EXPECT_EQ(l, r.ok ? r.value : 7);
  }
  CAttribRangeLong bare;
  EXPECT_EQ(bare.CAttribRange::Convert(LONG(-7)), CString(u"-7"));
  bare.SetFieldSize(4);
  CString text, suffix;
  EXPECT_FALSE(bare.Convert(LONG(12345), text, suffix));
  EXPECT_EQ(text, CString(u"####"));

  CAttribRangeLong defaults;
  defaults.AddSuffix(Ref(u"s", 1), 1, CAttribRange::DEFAULT_SUFFIX_BOTH, -1);
  CRodizStringRef out;
  EXPECT_TRUE(defaults.GetDefaultOutputSuffix(out, -1));
  EXPECT_TRUE(defaults.GetDefaultInputSuffix(out, -1));
  // A suffix that the range does not have is refused, and the earlier default stays.
  EXPECT_FALSE(defaults.SetDefaultOutputSuffix(Ref(u"x", 77), -1));
  EXPECT_TRUE(defaults.GetDefaultOutputSuffix(out, -1));
  // The defaults refer to suffixes in the list, so clearing the list drops both of them.
  defaults.ClearSuffixes();
  EXPECT_FALSE(defaults.GetDefaultOutputSuffix(out, -1));
  EXPECT_FALSE(defaults.GetDefaultInputSuffix(out, -1));
}

TEST(AttribRange, ArchiveImages) {
  CAttribRangeDouble empty;
  auto bytes = StoreImage([&](CArchive& ar) { empty.Serialize(ar); });
  // The field size 14 comes first, low byte first. The flags in byte 6 are zero, so no optional
  // part follows.
  EXPECT_EQ(bytes, Bytes({14, 0, 0, 0, 0, 0, 0, 0}));

  CAttribRangeLong limits;
  limits.SetLimits(LONG(-2147483647 - 1), LONG(2147483647));
  // Limits over the full span are not written, which leaves the same eight bytes as for an empty
  // range.
  EXPECT_EQ(StoreImage([&](CArchive& ar) { limits.Serialize(ar); }).size(), 8u);

  CAttribRangeDoubleArray full;
  full.SetLimits(0.0, 2.0);
  full.SetPrecision(0.5, -1);
  full.AddChoice(1.0, -1);
  full.AddSuffix(Ref(u"mm", 1), 1, CAttribRange::DEFAULT_SUFFIX_OUTPUT, -1);
  full.AddSpecialValue(-1, Ref(u"Auto", 9));
  full.SetNumValues(2, 5);
  auto img = StoreImage([&](CArchive& ar) { full.Serialize(ar); });
  // Each optional part in use sets one flag bit; all five are present here.
  EXPECT_EQ(img[6], 1 | 2 | 4 | 8 | 16);
  CAttribRangeDoubleArray back;
  LoadImage(img, [&](CArchive& ar) { back.Serialize(ar); });
  EXPECT_EQ(back.GetMinValues(), 2);
  EXPECT_EQ(back.GetMaxValues(), 5);
  double lo, hi, p;
  ASSERT_TRUE(back.GetLimits(lo, hi));
  EXPECT_EQ(hi, 2.0);
  back.GetPrecision(p, -1);
  EXPECT_EQ(p, 0.5);
  CRodizStringRef out;
  EXPECT_TRUE(back.GetDefaultOutputSuffix(out, -1));
  EXPECT_EQ(out.GetString(), CString(u"mm"));
  double special;
  EXPECT_TRUE(back.IsSpecialValue(CString(u"Auto"), special, out));
  EXPECT_TRUE(back.Validate(1.0));
  // 1.5 lies within the limits, so its refusal shows that the choice list was loaded too.
  EXPECT_FALSE(back.Validate(1.5));

  CAttribRangeString scalar;
  // A range for single values ignores this call and stays at 1, whereas the array kind above kept
  // 2 and 5.
  scalar.SetNumValues(3, 4);
  EXPECT_EQ(scalar.GetMinValues(), 1);
  EXPECT_EQ(scalar.GetMaxValues(), 1);

  for (size_t cut = 0; cut < img.size(); cut += 3) {
    std::vector<BYTE> part(img.begin(), img.begin() + cut);
    CAttribRangeDoubleArray r;
    EXPECT_THROW(LoadImage(part, [&](CArchive& ar) { r.Serialize(ar); }), CArchiveException) << cut;
  }
}
