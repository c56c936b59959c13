/*
 * Checks the LOGFONT fields set for two font descriptions, and that a font can be created from
 * one.
 */
#include <gtest/gtest.h>

#include "FontHelpers.h"
#include "GdiObject.h"

namespace {

TEST(FontHelpers, LogFontFields) {
  LOGFONT lf;
  FillLogFont(&lf, 12, FALSE, 90, TRUE, TRUE);
  EXPECT_EQ(lf.lfHeight, -12);
  // Escapement counts tenths of a degree, so 90 becomes 900.
  EXPECT_EQ(lf.lfEscapement, 900);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(CString(lf.lfFaceName), CString(u"ARIAL"));
  EXPECT_EQ(lf.lfPitchAndFamily, FF_SWISS);
  FillLogFont(&lf, 8, TRUE, 0, FALSE, FALSE);
  EXPECT_EQ(CString(lf.lfFaceName), CString(u"TIMES NEW ROMAN"));
  EXPECT_EQ(lf.lfItalic, 1);
  CFont f;
  EXPECT_TRUE(CreateFontFromDesc(&f, 10, FALSE, TRUE));
}

}  // namespace
