/*
 * Checks the font description builder, the all-non-measured matrix and nearest-neighbour
 * resampling on inputs small enough to verify by hand.
 */
#include <gtest/gtest.h>

#include <memory>

#include "FontHelpers.h"
#include "GdiObject.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ResampleNearest.h"

namespace {

TEST(FontHelpers, LogFontFields) {
  LOGFONT lf;
  // Size 12 becomes height -12, the Windows convention for character height, and 90 degrees
  // becomes 900 because escapement counts tenths of a degree.
  FillLogFont(&lf, 12, FALSE, 90, TRUE, TRUE);
  EXPECT_EQ(lf.lfHeight, -12);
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

TEST(FontHelpers, NonMeasuredMatrix) {
  std::unique_ptr<CKXMatrix16> m(NewNonMeasuredMatrix(3, 2));
  ASSERT_TRUE(m && m->GetMask());
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m->At(i, j), 0);
  // The mask holds more cells than the 6 samples: 20 = (3 + 2) * (2 + 2). The loop checks the
  // extra ones too.
  EXPECT_EQ(m->GetMask()->GetCellCount(), 20u);
  const BYTE* cells = m->GetMask()->GetCells();
  for (UINT k = 0; k < 20; ++k) EXPECT_EQ(cells[k], MASK_NOT_MEASURED) << k;
}

TEST(ResampleNearest, SameSizeAndHalving) {
  CKXMatrix16 m(4, 2);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) m.At(i, j) = i + 10 * j;
  m.SetZRange(0, 13);
  m.m_dXStep = 0.5;
  std::unique_ptr<CKXMatrix16> same(ResampleNearestMatrix16(&m, 4, 2, FALSE));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->At(3, 1), 13);
  EXPECT_DOUBLE_EQ(same->m_dXStep, 0.5);
  // Halving keeps columns 0 and 2 and doubles the step, so 2 * 1.0 spans the same length as 4 *
  // 0.5.
  std::unique_ptr<CKXMatrix16> half(ResampleNearestMatrix16(&m, 2, 2, FALSE));
  ASSERT_TRUE(half);
  EXPECT_EQ(half->At(0, 0), 0);
  EXPECT_EQ(half->At(1, 0), 2);
  EXPECT_DOUBLE_EQ(half->m_dXStep, 1.0);
}

}  // namespace
