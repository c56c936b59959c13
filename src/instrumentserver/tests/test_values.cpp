// Attribute values: typed access, range checks, choices, cross-kind comparisons, archive images;
// attribute values as formatted-string parameters.
#include <gtest/gtest.h>

#include "AmbruleTestUtils.h"
#include "AttribValue.h"
#include "Exceptions.h"
#include "LogEvent.h"

namespace {

// Both filters accept nothing but error events, so the text gathered here is what a refused call
// logged and a test can search it for the message.
struct CErrorRecorder : CLogStream {
  BOOL CountsEvent(CLogEvent* p) override { return p->IsType(CLogEvent::ERROR_EVENT); }
  BOOL TakesEvent(CLogEvent* p) override { return CountsEvent(p); }
  // Overriding these two operators hides the base's other overloads; the using-declaration below
  // brings them back for the remaining argument types.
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

// References made here differ in Data1 alone, which lets a test tell by n which one came back.
CRodizStringRef Ref(const char16_t* text, DWORD n) {
  CUuid u;
  u.Data1 = n;
  return CRodizStringRef(u, text, 1);
}

}  // namespace

TEST(AttribValue, NullReferenceImageAndPlainValue) {
  // A bare nullptr has no pointee type, so the cast selects the operator that stores an attribute
  // value through its base pointer.
  auto bytes = StoreImage([](CArchive& ar) { ar << static_cast<const CAttribValue*>(nullptr); });
  EXPECT_EQ(bytes, Bytes({0, 0, 0, 0}));
  CAttribValue* p = nullptr;
  // The null reference does not come back as null: reading makes a new object of kind ATTRIB_NONE,
  // which the test must delete.
  LoadImage(bytes, [&](CArchive& ar) { ar >> p; });
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->IsType(CAttribValue::ATTRIB_NONE));
  CErrorRecorder rec;
  CString s;
  EXPECT_FALSE(p->Get(s));
  // Find gives -1 when the text is absent, so any other result means that the error was logged.
  EXPECT_NE(rec.text.Find(u"Get(String) invalid for attrib type"), -1);
  delete p;

  // a code without a kind cannot be skipped: refused
  auto unknown = Bytes({14, 0, 0, 0});
  CAttribValue* q = nullptr;
  EXPECT_THROW(LoadImage(unknown, [&](CArchive& ar) { ar >> q; }), CArchiveException);
  EXPECT_EQ(q, nullptr);
}

TEST(AttribValue, ScalarKinds) {
  CAttribValueBool b;
  // The word is refused even with the force flag, while the digit is accepted without it.
  EXPECT_FALSE(b.Set(CString(u"true"), 1));
  EXPECT_TRUE(b.Set(CString(u"1"), 0));
  // Any nonzero long counts as true: 5 reads back as "1" and is stored as the single byte 1.
  EXPECT_TRUE(b.Set(LONG(5), 0));
  CString s;
  b.Get(s);
  EXPECT_EQ(s, CString(u"1"));
  EXPECT_EQ(StoreImage([&](CArchive& ar) { b.Serialize(ar, 15); }), Bytes({1}));

  LONG l;
  // Conversion to long drops the fraction towards zero, so -2.7 gives -2 and not -3.
  CAttribValueDouble neg(-2.7), pos(2.7);
  neg.Get(l);
  EXPECT_EQ(l, -2);
  pos.Get(l);
  EXPECT_EQ(l, 2);
  // A double beyond the range of a long ends at the largest long.
  CAttribValueDouble huge(1e300);
  huge.Get(l);
  EXPECT_EQ(l, 2147483647);

  CAttribValueLong lv;
  lv.Range().SetLimits(LONG(0), LONG(10));
  EXPECT_FALSE(lv.Set(LONG(11), 0));
  EXPECT_TRUE(lv.Set(LONG(11), 1));  // forced past the range
  EXPECT_FALSE(lv.Validate());
  // Refresh converts from another kind: 3.9 becomes 3, which replaces the forced 11.
  EXPECT_TRUE(lv.Refresh(CAttribValueDouble(3.9)));
  lv.Get(l);
  EXPECT_EQ(l, 3);
  EXPECT_FALSE(lv.Set(CString(u"x"), 1));  // text that does not convert is refused even forced

  CAttribValueString str(u"3");
  // The left operand decides the kind compared, so swapping the two changes the result: text
  // against text succeeds here, but the long below asks the string for a long and gets an error.
  EXPECT_TRUE(str.operator==(CAttribValueLong(3)));  // the long's text form
  CErrorRecorder rec;
  EXPECT_FALSE(CAttribValueLong(3).operator==(str));  // a string yields no long
  EXPECT_NE(rec.text.Find(u"Get(long) invalid for attrib type"), -1);
  // Clear reports 1, yet the text stays as it was.
  EXPECT_EQ(str.Clear(), 1);
  str.Get(s);
  EXPECT_EQ(s, CString(u"3"));
}

TEST(AttribValue, Choices) {
  CAttribValueString v;
  v.Range().AddChoice(CString(u"a"), -1);
  v.Range().AddChoice(CString(u"b"), -1);
  // With two choices the valid indices are 0 and 1; the values just outside both ends are refused.
  EXPECT_FALSE(v.SetFromChoice(-1));
  EXPECT_FALSE(v.SetFromChoice(2));
  EXPECT_TRUE(v.SetFromChoice(1));
  EXPECT_EQ(v.CurrentChoice(), 1);
  EXPECT_TRUE(v.SetFromChoice(0));
  EXPECT_EQ(v.CurrentChoice(), 0);
  // Once choices exist, a text that is not among them is refused unless forced.
  EXPECT_FALSE(v.Set(CString(u"c"), 0));

  CAttribValueStringRefFormatted f;
  // The choice is a plain reference, but the formatted kind accepts it and hands back its
  // identifier, recognised by the 1 given to Ref.
  f.Range().AddChoice(Ref(u"On", 1), -1);
  EXPECT_TRUE(f.SetFromChoice(0));
  CFormattedString out;
  EXPECT_TRUE(f.Get(out));
  EXPECT_EQ(out.Uuid().Data1, 1u);
}

TEST(AttribValue, StringReferenceKinds) {
  CAttribValueStringRef empty;
  CRodizStringRef r;
  CString s;
  EXPECT_FALSE(empty.Get(r));
  EXPECT_FALSE(empty.Get(s));
  EXPECT_FALSE(empty.Validate());
  // Two empty references do not compare equal, so equality cannot serve as a test for emptiness.
  EXPECT_FALSE(empty.operator==(CAttribValueStringRef()));
  auto img = StoreImage([&](CArchive& ar) { empty.Serialize(ar, 15); });
  EXPECT_EQ(img, Bytes({0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0}));  // presence 0, range, no choices
  CAttribValueStringRefFormatted emptyF;
  auto imgF = StoreImage([&](CArchive& ar) { emptyF.Serialize(ar, 0); });
  // The formatted kind marks emptiness with four 0xFF bytes, where the plain kind writes a zero.
  EXPECT_EQ(imgF, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));

  CFormattedString fs(CUuid(CString(u"11111111-2222-3333-4444-555555555555")));
  fs.Format(u"%d", 7);
  CAttribValueStringRefFormatted held(fs);
  std::unique_ptr<CAttribValue> dup(held.Duplicate());
  CFormattedString back;
  ASSERT_TRUE(dup->Get(back));
  EXPECT_EQ(back.GetParameterText(1), CString(u"7"));
  auto bytes = StoreImage([&](CArchive& ar) { ar << static_cast<const CAttribValue*>(&held); });
  CAttribValue* p = nullptr;
  LoadImage(bytes, [&](CArchive& ar) { ar >> p; });
  // Ownership is taken before the assertion, because a failed ASSERT returns at once and would
  // leak the object.
  std::unique_ptr<CAttribValue> owned(p);
  ASSERT_TRUE(p->IsType(CAttribValue::ATTRIB_STRING_REF_FORMATTED));
  CFormattedString again;
  p->Get(again);
  EXPECT_EQ(again.GetParameterText(1), CString(u"7"));
}

TEST(AttribValue, DoubleRangeIsMadeOnFirstNeed) {
  CAttribValueDouble d(1.5);
  EXPECT_FALSE(d.HasOwnRange());
  auto bytes = StoreImage([&](CArchive& ar) { d.Serialize(ar, 15); });
  // Eight bytes hold the double and the last four, all zero, stand for the range that was never
  // made.
  EXPECT_EQ(bytes.size(), 12u);
  EXPECT_EQ(bytes[8] | bytes[9] | bytes[10] | bytes[11], 0);
  // Loading an image without a range leaves the target's own limits in place, so the loaded 1.5
  // falls outside 0 to 1 and fails validation.
  CAttribValueDouble withRange;
  withRange.Range().SetLimits(0.0, 1.0);
  LoadImage(bytes, [&](CArchive& ar) { withRange.Serialize(ar, 15); });
  double lo, hi;
  EXPECT_TRUE(withRange.Range().GetLimits(lo, hi));  // kept
  EXPECT_FALSE(withRange.Validate());

  CAttribValueDouble copy(withRange);
  EXPECT_TRUE(copy.HasOwnRange());
  // Assignment, unlike loading, takes over the absence of a range and drops the one the copy had.
  copy = d;
  EXPECT_FALSE(copy.HasOwnRange());
  CString s;
  CAttribValueDouble len(0.0125);
  len.Range().AddSuffix(Ref(u"mm", 1), 1, CAttribRange::DEFAULT_SUFFIX_NONE, -1);
  len.Get(s);
  EXPECT_EQ(s, CString(u"0.0125mm"));
}

TEST(AttribValue, AsFormattedStringParameters) {
  CFormattedString f(CUuid(CString(u"11111111-2222-3333-4444-555555555555")));
  f.AttribParameter(1) = CAttribValueLong(42);
  f.AttribParameter(2) = CRodizName(u"/dev/x", 1);
  f.AttribParameter(12) = CAttribValueLong(1);  // out of range: belongs to no message
  EXPECT_EQ(f.GetParameterText(1), CString(u"42"));
  // A name shows its last component as parameter text.
  EXPECT_EQ(f.GetParameterText(2), CString(u"x"));
  CFormattedString copy(f);
  ASSERT_NE(copy.GetParameter(1), nullptr);
  // The copy keeps the parameter as an attribute value and does not flatten it to text.
  EXPECT_EQ(copy.GetParameter(1)->GetType(), CValueContainer::VALUE_ATTRIB);

  auto bytes = StoreImage([&](CArchive& ar) { f.Serialize(ar); });
  CFormattedString back;
  LoadImage(bytes, [&](CArchive& ar) { back.Serialize(ar); });
  EXPECT_EQ(back.GetParameterText(1), CString(u"42"));
  EXPECT_EQ(back.GetParameterText(2), CString(u"x"));

  // formatted strings nested through their parameters far beyond any real message are refused
  CFormattedString nested;
  // Each pass wraps the previous string as parameter 1 of a new one, giving 40 levels; storing
  // them succeeds and the limit acts on reading.
  for (int i = 0; i < 40; ++i) {
    CFormattedString outer;
    outer.AttribParameter(1) = nested;
    nested = outer;
  }
  auto deep = StoreImage([&](CArchive& ar) { nested.Serialize(ar); });
  CFormattedString x;
  EXPECT_THROW(LoadImage(deep, [&](CArchive& ar) { x.Serialize(ar); }), CArchiveException);
}
