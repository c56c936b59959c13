#include <gtest/gtest.h>

#include "EndEffects.h"
#include "KernelTestUtils.h"

TEST(ExtendProfileForEndEffects, MethodsOnAShortProfile) {
  struct Case {
    int nMethod;
    std::vector<LONG> expect;
  };
  auto src = MakeProfile({10, 20, 30, 40});
  for (const Case& c : {Case{END_EFFECT_MIRROR, {30, 20, 10, 20, 30, 40, 30, 20}},
                        Case{END_EFFECT_POINT_SYMMETRY, {-10, 0, 10, 20, 30, 40, 50, 60}},
                        Case{END_EFFECT_CONSTANT, {10, 10, 10, 20, 30, 40, 40, 40}},
                        Case{7, {0, 0, 10, 20, 30, 40, 0, 0}}}) {
    std::unique_ptr<CKXMatrix16> out(ExtendProfileForEndEffects(src.get(), 2, 2, c.nMethod));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->m_ny, 1);
    EXPECT_EQ(Samples(*out), c.expect) << c.nMethod;
    EXPECT_EQ(out->GetMask(), nullptr);
  }
  // The mirror index stops at the last point.
  auto shortSrc = MakeProfile({1, 2, 3});
  std::unique_ptr<CKXMatrix16> out(ExtendProfileForEndEffects(shortSrc.get(), 5, 0, END_EFFECT_MIRROR));
  EXPECT_EQ(Samples(*out), (std::vector<LONG>{3, 3, 3, 3, 2, 1, 2, 3}));
  EXPECT_EQ(out->GetZMin(), 1);
  EXPECT_EQ(out->GetZMax(), 3);

  EXPECT_EQ(ExtendProfileForEndEffects(src.get(), 2, 2, END_EFFECT_NONE), src.get());
  EXPECT_EQ(ExtendProfileForEndEffects(nullptr, 2, 2, END_EFFECT_MIRROR), nullptr);
}

TEST(ExtendProfileForEndEffects, PointSymmetrySaturatesInsteadOfWrapping) {
  auto src = MakeProfile({2000000000, 0});
  std::unique_ptr<CKXMatrix16> out(ExtendProfileForEndEffects(src.get(), 1, 0, END_EFFECT_POINT_SYMMETRY));
  EXPECT_EQ(out->GetSamples()[0], 2147483647);
}

TEST(ExtendMatrixForEndEffects, MirrorConstantAndPointSymmetryOnASurface) {
  // z = 100 x + 10 y on 4 x 3 points, margins L1 R2 T2 B1.
  auto src = MakeSurface(4, 3, [](int x, int y) { return 100 * x + 10 * y; });
  src->m_nWindowFirstColumn = 3;  // the window is not copied
  auto at = [](const CKXMatrix16& m, int x, int y) { return m.At(x + 1, y + 2); };  // source coordinates
  std::unique_ptr<CKXMatrix16> m1(ExtendMatrixForEndEffects(src.get(), 1, 2, 2, 1, END_EFFECT_MIRROR));
  ASSERT_EQ(m1->m_nx, 7);
  ASSERT_EQ(m1->m_ny, 6);
  EXPECT_EQ(m1->m_nWindowFirstColumn, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(at(*m1, x, y), src->At(x, y));
  EXPECT_EQ(at(*m1, -1, 0), src->At(1, 0));
  EXPECT_EQ(at(*m1, 5, 1), src->At(1, 1));  // 2 beyond the last column mirrors onto column 1
  EXPECT_EQ(at(*m1, -1, -2), src->At(1, 2));
  EXPECT_EQ(at(*m1, 4, 3), src->At(2, 1));

  std::unique_ptr<CKXMatrix16> m3(ExtendMatrixForEndEffects(src.get(), 1, 2, 2, 1, END_EFFECT_CONSTANT));
  EXPECT_EQ(at(*m3, -1, -2), src->At(0, 0));
  EXPECT_EQ(at(*m3, 5, 3), src->At(3, 2));
  EXPECT_EQ(at(*m3, 2, -1), src->At(2, 0));

  // Point symmetry continues a plane: every extension point lies on it, corners included.
  std::unique_ptr<CKXMatrix16> m2(ExtendMatrixForEndEffects(src.get(), 1, 2, 2, 1, END_EFFECT_POINT_SYMMETRY));
  for (int y = -2; y <= 3; ++y)
    for (int x = -1; x <= 5; ++x) {
      // A corner is 2 x corner - the point mirrored in both directions: on the plane as well.
      EXPECT_EQ(at(*m2, x, y), 100 * x + 10 * y) << x << "," << y;
    }
  EXPECT_EQ(m2->GetZMin(), -100 - 20);
  EXPECT_EQ(m2->GetZMax(), 500 + 30);
  EXPECT_EQ(ExtendMatrixForEndEffects(src.get(), 1, 1, 1, 1, END_EFFECT_NONE), src.get());
}

TEST(ExtendMatrixForEndEffects, ExtendsTheMask) {
  auto src = MakeSurface(3, 3, [](int x, int y) { return 10 * x + y; });
  CMask* pMask = AddMask(*src);
  pMask->Cell(1, 0) = MASK_NOT_MEASURED;
  std::unique_ptr<CKXMatrix16> m1(ExtendMatrixForEndEffects(src.get(), 1, 1, 1, 1, END_EFFECT_MIRROR));
  ASSERT_NE(m1->GetMask(), nullptr);
  // Output cell (x, y) is source point (x - 1, y - 1).
  EXPECT_EQ(m1->GetMask()->Cell(0, 1), MASK_NOT_MEASURED);  // (-1, 0) mirrors the hole (1, 0)
  EXPECT_EQ(m1->GetMask()->Cell(2, 1), MASK_NOT_MEASURED);  // the hole itself
  EXPECT_EQ(m1->GetMask()->Cell(0, 2), MASK_MEASURED);
  EXPECT_EQ(m1->GetMask()->Cell(2, 2), MASK_MEASURED);
  EXPECT_EQ(m1->GetMask()->Cell(2, 0), MASK_MEASURED);      // (1, -1) mirrors (1, 1)

  // Point symmetry: (-1, 0) has anchor (0, 0) and mirror (1, 0), the hole: non-measured, with the
  // mirror's raw value.
  std::unique_ptr<CKXMatrix16> m2(ExtendMatrixForEndEffects(src.get(), 1, 1, 1, 1, END_EFFECT_POINT_SYMMETRY));
  EXPECT_EQ(m2->GetMask()->Cell(0, 1), MASK_NOT_MEASURED);
  EXPECT_EQ(m2->At(0, 1), src->At(1, 0));
  EXPECT_EQ(m2->GetMask()->Cell(0, 2), MASK_MEASURED);
  EXPECT_EQ(m2->At(0, 2), 2 * src->At(0, 1) - src->At(1, 1));
  // The band above the hole: anchor (1, 0) is the hole.
  EXPECT_EQ(m2->GetMask()->Cell(2, 0), MASK_NOT_MEASURED);
}

TEST(CropProfile, KeepsTheMiddleAndRecordsTheCut) {
  auto src = MakeProfile({1, 2, 3, 4, 5, 6});
  auto out = CropProfile(src.get(), 2, 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Samples(*out), (std::vector<LONG>{3, 4, 5}));
  EXPECT_EQ(out->GetZMin(), 3);
  EXPECT_EQ(CropProfile(src.get(), 3, 3), nullptr);
  EXPECT_EQ(CropProfile(nullptr, 0, 0), nullptr);

  CKXMatrix16 m(100, 50);
  SetIndexRangeAfterCut(5, &m, AXIS_X, 7);
  EXPECT_EQ(m.m_nWindowFirstColumn, -5);
  EXPECT_EQ(m.m_nWindowLastColumn, 106);
  SetIndexRangeAfterCut(2, &m, AXIS_Y, 3);
  EXPECT_EQ(m.m_nWindowFirstRow, -2);
  EXPECT_EQ(m.m_nWindowLastRow, 52);
}
