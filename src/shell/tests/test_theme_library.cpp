// Without a visual-styles library every operation answers as an unthemed system: E_FAIL, 0 or white,
// and touches none of the caller's buffers.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "CString.h"
#include "ThemeLibrary.h"

// Runs the operations from two tables, one for those that must return E_FAIL and one for those
// that must return 0, so that a failure names the operation. The variables declared first serve as
// the callers' buffers for both tables and are compared with their starting values at the end.
TEST(ThemeLibrary, EveryOperationGivesItsNeutralAnswerAndLeavesTheBuffers) {
  const CThemeLibrary& t = GetThemeLibrary();
  // A null handle means that no library is loaded, which is the condition for all the answers
  // expected below.
  EXPECT_EQ(t.GetHandle(), nullptr);
  // A made-up, non-null theme handle: the neutral answers must not depend on the handle being
  // null, and nothing may dereference it.
  HTHEME h = reinterpret_cast<HTHEME>(0x10);
  WCHAR text[8] = u"keep";
  // 7 is neither 0 nor 1, so a default result written as either of them, to the flag as well,
  // would show up in the final checks.
  int value = 7;
  BOOL flag = 7;
  COLORREF colour = 7;
  RECT rect{1, 2, 3, 4};
  POINT point{5, 6};
  SIZE size{8, 9};
  MARGINS margins{1, 1, 1, 1};
  WORD code = 7;
  HRGN region = nullptr;
  // The non-zero count serves as the marker here: a call that cleared the list or filled it would
  // change the 3.
  auto* list = new INTLIST{};
  list->iValueCount = 3;
  // The lambdas capture by reference and run only in the loop after the table, so the variables
  // must stay alive until then and all calls share them. Text buffers are passed with their real
  // capacity of 8. Where rect is both input and output, as in GetThemeBackgroundExtent, a write to
  // the output still changes the one rect that is checked.
  const std::vector<std::pair<const char*, std::function<HRESULT()>>> failing = {
      {"EnableTheming", [&] { return t.EnableTheming(TRUE); }},
      {"DrawThemeParentBackground", [&] { return t.DrawThemeParentBackground(nullptr, nullptr, &rect); }},
      {"GetThemeDocumentationProperty", [&] { return t.GetThemeDocumentationProperty(u"a", u"b", text, 8); }},
      {"GetCurrentThemeName", [&] { return t.GetCurrentThemeName(text, 8, text, 8, text, 8); }},
      {"EnableThemeDialogTexture", [&] { return t.EnableThemeDialogTexture(nullptr, 6); }},
      {"GetThemeSysInt", [&] { return t.GetThemeSysInt(h, 1, &value); }},
      {"GetThemeSysString", [&] { return t.GetThemeSysString(h, 1, text, 8); }},
      {"GetThemeSysFont", [&] { return t.GetThemeSysFont(h, 1, nullptr); }},
      {"GetThemeFilename", [&] { return t.GetThemeFilename(h, 1, 1, 1, text, 8); }},
      {"SetWindowTheme", [&] { return t.SetWindowTheme(nullptr, u"", u""); }},
      {"GetThemePropertyOrigin", [&] { return t.GetThemePropertyOrigin(h, 1, 1, 1, &value); }},
      {"GetThemeIntList", [&] { return t.GetThemeIntList(h, 1, 1, 1, list); }},
      {"GetThemeMargins", [&] { return t.GetThemeMargins(h, nullptr, 1, 1, 1, &rect, &margins); }},
      {"GetThemeRect", [&] { return t.GetThemeRect(h, 1, 1, 1, &rect); }},
      {"GetThemeFont", [&] { return t.GetThemeFont(h, nullptr, 1, 1, 1, nullptr); }},
      {"GetThemePosition", [&] { return t.GetThemePosition(h, 1, 1, 1, &point); }},
      {"GetThemeEnumValue", [&] { return t.GetThemeEnumValue(h, 1, 1, 1, &value); }},
      {"GetThemeInt", [&] { return t.GetThemeInt(h, 1, 1, 1, &value); }},
      {"GetThemeBool", [&] { return t.GetThemeBool(h, 1, 1, 1, &flag); }},
      {"GetThemeString", [&] { return t.GetThemeString(h, 1, 1, 1, text, 8); }},
      {"GetThemeMetric", [&] { return t.GetThemeMetric(h, nullptr, 1, 1, 1, &value); }},
      {"GetThemeColor", [&] { return t.GetThemeColor(h, 1, 1, 1, &colour); }},
      {"DrawThemeIcon", [&] { return t.DrawThemeIcon(h, nullptr, 1, 1, &rect, nullptr, 0); }},
      {"DrawThemeEdge", [&] { return t.DrawThemeEdge(h, nullptr, 1, 1, &rect, 0, 0, &rect); }},
      {"HitTestThemeBackground", [&] { return t.HitTestThemeBackground(h, nullptr, 1, 1, 0, &rect, nullptr, point, &code); }},
      {"GetThemeBackgroundRegion", [&] { return t.GetThemeBackgroundRegion(h, nullptr, 1, 1, &rect, &region); }},
      {"GetThemeTextMetrics", [&] { return t.GetThemeTextMetrics(h, nullptr, 1, 1, nullptr); }},
      {"GetThemeTextExtent", [&] { return t.GetThemeTextExtent(h, nullptr, 1, 1, u"x", 1, 0, &rect, &rect); }},
      {"GetThemePartSize", [&] { return t.GetThemePartSize(h, nullptr, 1, 1, &rect, 1, &size); }},
      {"GetThemeBackgroundExtent", [&] { return t.GetThemeBackgroundExtent(h, nullptr, 1, 1, &rect, &rect); }},
      {"GetThemeBackgroundContentRect", [&] { return t.GetThemeBackgroundContentRect(h, nullptr, 1, 1, &rect, &rect); }},
      {"DrawThemeText", [&] { return t.DrawThemeText(h, nullptr, 1, 1, u"x", 1, 0, 0, &rect); }},
      {"DrawThemeBackground", [&] { return t.DrawThemeBackground(h, nullptr, 1, 1, &rect, nullptr); }},
      {"CloseThemeData", [&] { return t.CloseThemeData(h); }},
  };
  for (const auto& [name, call] : failing) EXPECT_EQ(call(), E_FAIL) << name;
  // These operations return flags, sizes or handles rather than an HRESULT. Widening each to
  // ULONG_PTR allows one comparison with 0 and does not cut off the upper half of a 64-bit handle.
  const std::vector<std::pair<const char*, std::function<ULONG_PTR()>>> zero = {
      {"GetThemeAppProperties", [&] { return static_cast<ULONG_PTR>(t.GetThemeAppProperties()); }},
      {"IsThemeDialogTextureEnabled", [&] { return static_cast<ULONG_PTR>(t.IsThemeDialogTextureEnabled(nullptr)); }},
      {"GetWindowTheme", [&] { return reinterpret_cast<ULONG_PTR>(t.GetWindowTheme(nullptr)); }},
      {"IsAppThemed", [&] { return static_cast<ULONG_PTR>(t.IsAppThemed()); }},
      {"IsThemeActive", [&] { return static_cast<ULONG_PTR>(t.IsThemeActive()); }},
      {"GetThemeSysSize", [&] { return static_cast<ULONG_PTR>(t.GetThemeSysSize(h, 1)); }},
      {"GetThemeSysBool", [&] { return static_cast<ULONG_PTR>(t.GetThemeSysBool(h, 1)); }},
      {"GetThemeSysColorBrush", [&] { return reinterpret_cast<ULONG_PTR>(t.GetThemeSysColorBrush(h, 1)); }},
      {"IsThemeBackgroundPartiallyTransparent",
       [&] { return static_cast<ULONG_PTR>(t.IsThemeBackgroundPartiallyTransparent(h, 1, 1)); }},
      {"IsThemePartDefined", [&] { return static_cast<ULONG_PTR>(t.IsThemePartDefined(h, 1, 1)); }},
      {"OpenThemeData", [&] { return reinterpret_cast<ULONG_PTR>(t.OpenThemeData(nullptr, u"BUTTON")); }},
  };
  for (const auto& [name, call] : zero) EXPECT_EQ(call(), 0u) << name;
  // The setter returns nothing to compare, so its effect is read back: the flags stay 0 and the 3
  // is not remembered.
  t.SetThemeAppProperties(3);
  EXPECT_EQ(t.GetThemeAppProperties(), 0u);
  // White has all three colour bytes at 255. As the one non-zero answer it cannot go into the
  // table above.
  EXPECT_EQ(t.GetThemeSysColor(h, 5), 0xFFFFFFu);
  // Nothing was written through the caller's pointers.
  EXPECT_EQ(CString(text), CString(u"keep"));
  EXPECT_EQ(value, 7);
  EXPECT_EQ(flag, 7);
  EXPECT_EQ(colour, 7u);
  // The sums stand for the starting fields: 1+2+3+4 is 10 for the rectangle, 5+6 is 11 for the
  // point and 8+9 is 17 for the size.
  EXPECT_EQ(rect.left + rect.top + rect.right + rect.bottom, 10);
  EXPECT_EQ(point.x + point.y, 11);
  EXPECT_EQ(size.cx + size.cy, 17);
  EXPECT_EQ(margins.cxLeftWidth + margins.cyBottomHeight, 2);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(region, nullptr);
  EXPECT_EQ(list->iValueCount, 3);
  // The checks above use EXPECT, which carries on after a failure, so the delete is reached. An
  // ASSERT would return early and leak the list.
  delete list;
}
