/*
 * Checks a text style through its life: its defaults, its trips through the profile and the object
 * archive, and the font description made from it. The first three tests use the registry fixture,
 * since a profile round trip needs stored values. The font test stands apart and needs only a
 * memory device context.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "DC.h"
#include "ProfileAccess.h"
#include "ShellState.h"
#include "StyleDescriptor.h"
#include "objects_fixture.h"
#include "registry_fixture.h"

class StyleDescriptor : public RegistryTest {};

TEST_F(StyleDescriptor, DefaultsFollowTheInterfaceLanguage) {
  CStyleDescriptor plain;
  EXPECT_TRUE(plain.m_strFontName == CString(u"ARIAL"));
  EXPECT_EQ(plain.m_nFontSize, 10);
  EXPECT_EQ(plain.m_nHorzAlign, 1);
  EXPECT_EQ(plain.m_nVertAlign, 4);
  // The language is a global that other tests share, so it is put back. A failed EXPECT does not
  // end the test, so the restore still runs.
  const int saved = g_nInterfaceLanguage;
  g_nInterfaceLanguage = 5;  // Japanese
  EXPECT_EQ(CStyleDescriptor().m_nFontSize, 11);
  g_nInterfaceLanguage = saved;
}

TEST_F(StyleDescriptor, ProfileKeepsMissingValuesAndRoundTrips) {
  CStyleDescriptor s;
  s.Set(u"Courier New", 14, 32, TRUE, FALSE, TRUE, 3, 5);
  CStyleDescriptor untouched(s);
  // Nothing was written under this name, so each read has to fall back on the value the object
  // already holds.
  untouched.ReadFromProfile(u"Styles", u"Absent");
  EXPECT_TRUE(untouched.m_strFontName == CString(u"Courier New"));
  EXPECT_EQ(untouched.m_nFontColor, 32);

  s.WriteToProfile(u"Styles", u"Title");
  EXPECT_EQ(ShellGetProfileInt(u"Styles", u"Title_HorzAlign", 0), 3u);
  EXPECT_TRUE(ShellGetProfileString(u"Styles", u"Title_FontName", u"") == CString(u"Courier New"));
  CStyleDescriptor back;
  back.ReadFromProfile(u"Styles", u"Title");
  EXPECT_EQ(back.m_nFontSize, 14);
  EXPECT_TRUE(back.m_bBold && back.m_bUnderlined && !back.m_bItalic);
  EXPECT_EQ(back.m_nVertAlign, 5);
}

TEST_F(StyleDescriptor, ArchiveLayout) {
  CStyleDescriptor s;
  s.Set(u"Courier", 9, 17, FALSE, TRUE, FALSE, 2, 2);
  const auto bytes = objects_test::StoreObject(&s);
  objects_test::B want;
  // After the class header come the font name, seven 32-bit values in the order of Set's
  // arguments, and a reserve of 64 zero bytes.
  want.newClass("CStyleDescriptor", 1).wide(u"Courier").i32(9).i32(17).i32(0).i32(1).i32(0).i32(2).i32(2).zeros(64);
  EXPECT_EQ(bytes, want.v);
  std::unique_ptr<CStyleDescriptor> back(objects_test::LoadObject<CStyleDescriptor>(bytes));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_nFontColor, 17);
  EXPECT_TRUE(back->m_bItalic);
  // a record cut inside the reserve is an error
  const objects_test::Bytes cut(bytes.begin(), bytes.end() - 10);
  EXPECT_NE(objects_test::LoadCause(cut), -1);
}

TEST(StyleDescriptorFont, HeightFromTheDeviceResolutionTruncated) {
  CStyleDescriptor s;
  s.Set(u"Courier", 10, 3, TRUE, TRUE, FALSE, 2, 2);
  LOGFONTW lf;
  s.MakeLogFont(lf, nullptr);  // no device: 72 pixels per inch
  EXPECT_EQ(lf.lfHeight, -10);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfUnderline, 0);
  EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
  EXPECT_EQ(lf.lfOutPrecision, OUT_TT_PRECIS);
  EXPECT_EQ(lf.lfQuality, PROOF_QUALITY);
  EXPECT_EQ(CString(lf.lfFaceName), CString(u"Courier"));
  CDC screen;
  ASSERT_TRUE(screen.CreateCompatibleDC(nullptr));
  s.m_bBold = FALSE;
  s.MakeLogFont(lf, &screen);  // 10 x 96 / -72 = -13.3, truncated
  EXPECT_EQ(lf.lfHeight, -13);
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  // A stored size of any int: its height, truncated, held to the range of a height (the product with
  // the resolution is past an int).
  for (int size : {1, -10, 1000, INT_MAX, INT_MIN, INT_MAX / 96 + 1}) {
    s.m_nFontSize = size;
    s.MakeLogFont(lf, &screen);
    // INT_MAX / 96 + 1 is 22369622; times 96 it is 2147483712, just past an int, yet the height is
    // only -29826162. INT_MIN would give +2863311530 and is held at 2147483647.
    const double exact = std::trunc(static_cast<double>(size) * 96 / -72);
    EXPECT_EQ(lf.lfHeight, static_cast<LONG>(std::clamp(exact, -2147483647.0, 2147483647.0))) << size;
  }
}
