// Variants and one-dimensional arrays: conversions between the scalar kinds, deep copies, and arrays of
// strings and variants that free what they hold.
#include <gtest/gtest.h>

#include <string>

#include "Com.h"

namespace {

// Only the argument that matches vt is used, and a boolean takes its value from l. A string
// variant owns its allocation, so whoever receives it must pass it to VariantClear.
VARIANT Make(VARTYPE vt, LONG l = 0, double d = 0.0, const char16_t* text = nullptr) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  if (vt == VT_I4) v.lVal = l;
  if (vt == VT_R8) v.dblVal = d;
  if (vt == VT_BOOL) v.boolVal = l ? VARIANT_TRUE : VARIANT_FALSE;
  if (vt == VT_BSTR) v.bstrVal = text ? SysAllocString(text) : nullptr;
  return v;
}

std::string Text(const VARIANT& v) {
  return CString(v.bstrVal, static_cast<int>(SysStringLen(v.bstrVal))).ToUtf8();
}

// An object that counts its references.
class CCounted : public IDispatch {
 public:
  // Refuses every interface; these tests only need the reference count.
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
  // Never deletes, because the tests keep the object on the stack. The count starts at 1 for the
  // test's own reference, so a final 1 means that all others were given back.
  ULONG Release() override { return static_cast<ULONG>(--m_nRefs); }
  int m_nRefs = 1;
};

}  // namespace

// Each row converts one source and expects either a value or an error code. The rows cover blanks
// around numbers, ties in rounding, both ends of the 32-bit range, boolean words in any case, and
// a target type that is not supported.
TEST(Variants, ChangeType) {
  struct Case {
    VARIANT from;
    VARTYPE to;
    HRESULT hr;
    LONG l;             // VT_I4 and VT_BOOL results
    const char* text;   // VT_BSTR results
  } cases[] = {
      {Make(VT_BSTR, 0, 0, u" 42 "), VT_I4, S_OK, 42, nullptr},
      {Make(VT_BSTR, 0, 0, u"2.5"), VT_I4, S_OK, 2, nullptr},  // rounded to even
      {Make(VT_BSTR, 0, 0, u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
      {Make(VT_BSTR, 0, 0, u""), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
      {Make(VT_BSTR, 0, 0, u"3000000000"), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
      {Make(VT_R8, 0, -2147483649.0), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
      {Make(VT_R8, 0, 7.6), VT_I4, S_OK, 8, nullptr},
      {Make(VT_BOOL, 1), VT_I4, S_OK, -1, nullptr},
      {Make(VT_BSTR, 0, 0, u"true"), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
      {Make(VT_BSTR, 0, 0, u"False"), VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
      {Make(VT_BSTR, 0, 0, u"0"), VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
      {Make(VT_BSTR, 0, 0, u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, 0, nullptr},
      {Make(VT_I4, 5), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
      {Make(VT_EMPTY), VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
      {Make(VT_I4, -17), VT_BSTR, S_OK, 0, "-17"},
      {Make(VT_BOOL, 1), VT_BSTR, S_OK, 0, "True"},
      {Make(VT_R8, 0, 0.25), VT_BSTR, S_OK, 0, "0.25"},
      {Make(VT_EMPTY), VT_BSTR, S_OK, 0, ""},
      {Make(VT_I4, 1), VT_DISPATCH, DISP_E_BADVARTYPE, 0, nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from vt " << c.from.vt << " to " << c.to);
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(VariantChangeType(&out, &c.from, 0, c.to), c.hr);
    if (c.hr == S_OK) {
      ASSERT_EQ(out.vt, c.to);
      if (c.to == VT_I4) { EXPECT_EQ(out.lVal, c.l); }
      if (c.to == VT_BOOL) { EXPECT_EQ(out.boolVal, c.l); }
      if (c.to == VT_BSTR) { EXPECT_EQ(Text(out), c.text); }
    } else {
      EXPECT_EQ(out.vt, VT_EMPTY);  // a failed conversion leaves the destination alone
    }
    // Both are cleared on every pass: out may own a new string, and the source still owns the one
    // Make allocated, since conversion does not consume it.
    VariantClear(&out);
    VariantClear(&c.from);
  }
}

// Converting in place replaces the string it held; an array or object converts to nothing.
TEST(Variants, ChangeTypeInPlaceAndRefused) {
  VARIANT v = Make(VT_BSTR, 0, 0, u"9");
  // The text is parsed into a separate result before the string is freed, so source and
  // destination can be the same variant.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 9);
  CCounted object;
  VARIANT d;
  VariantInit(&d);
  d.vt = VT_DISPATCH;
  // The variant borrows the test's reference without adding one, so d is deliberately not cleared;
  // clearing it would bring the count to 0.
  d.pdispVal = &object;
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(VariantChangeType(&out, &d, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(object.m_nRefs, 1);
}

// A copy owns its strings and arrays and holds the object; clearing either side frees only its own.
TEST(Variants, ArraysOfStringsAndVariantsCopyAndFree) {
  SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 3);
  ASSERT_NE(strings, nullptr);
  // Element 1 is left null to check that a gap survives the copy.
  static_cast<BSTR*>(strings->pvData)[0] = SysAllocString(u"a");
  static_cast<BSTR*>(strings->pvData)[2] = SysAllocString(u"c");
  CCounted object;
  SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  ASSERT_NE(values, nullptr);
  VARIANT* items = static_cast<VARIANT*>(values->pvData);
  EXPECT_EQ(items[1].vt, VT_EMPTY);
  items[0].vt = VT_DISPATCH;
  items[0].pdispVal = &object;
  // The array's variant will release one reference when it is cleared, so it needs its own; the
  // count is now 2.
  object.AddRef();

  VARIANT a, b, c, d;
  VariantInit(&a);
  VariantInit(&b);
  VariantInit(&c);
  VariantInit(&d);
  // From here the variants own the arrays, and VariantClear destroys them along with their
  // elements.
  a.vt = VT_ARRAY | VT_BSTR;
  a.parray = strings;
  c.vt = VT_ARRAY | VT_VARIANT;
  c.parray = values;
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  ASSERT_EQ(VariantCopy(&d, &c), S_OK);
  // One reference each for the test, the variant in c's array and its copy in d's array.
  EXPECT_EQ(object.m_nRefs, 3);
  // The source goes first, so the strings read below can only be the copy's own.
  VariantClear(&a);
  VARTYPE vt = 0;
  ASSERT_EQ(SafeArrayGetVartype(b.parray, &vt), S_OK);
  EXPECT_EQ(vt, VT_BSTR);
  BSTR* copied = static_cast<BSTR*>(b.parray->pvData);
  EXPECT_EQ(CString(copied[0]).ToUtf8(), "a");
  EXPECT_EQ(copied[1], nullptr);
  EXPECT_EQ(CString(copied[2]).ToUtf8(), "c");
  VariantClear(&b);
  VariantClear(&c);
  VariantClear(&d);
  // Clearing c and d released one reference each, taking the count from 3 back to 1.
  EXPECT_EQ(object.m_nRefs, 1);
  // Objects can be array elements only when wrapped in variants; VT_DISPATCH itself is not an
  // accepted element type.
  EXPECT_EQ(SafeArrayCreateVector(VT_DISPATCH, 0, 1), nullptr);
}
