#include <gtest/gtest.h>

#include <memory>

#include "DIB.h"
#include "GLTexture.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "Mask.h"
#include "StudiableImages.h"

namespace {

std::unique_ptr<CKXMatrix16> Tilted(int nx, int ny, LONG slope) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j) m->At(j, i) = slope * j;
  m->RecomputeZRange();
  m->m_dZStep = 1;
  m->m_dZRatio = 1;
  m->m_strZLengthUnit = u"µm";
  return m;
}

CGLRGBATRIPLE Texel(COLORREF c, BYTE alpha = 255) { return {GetRValue(c), GetGValue(c), GetBValue(c), alpha}; }

TEST(GLTexture, TexelsFromABitmapKeepTheirRows) {
  CDIB dib;
  ASSERT_TRUE(dib.Create(3, 2, 8));
  const RGBQUAD table[2] = {{10, 20, 30, 0}, {200, 100, 50, 0}};
  dib.SetColorTable(7, 2, table);
  dib.Fill(7);
  *dib.GetPixelAddress(2, 0) = 8;  // bottom row, right
  CRGBATexture t;
  ASSERT_TRUE(t.LoadFromDIB(&dib));
  ASSERT_EQ(t.m_nWidth, 3);
  ASSERT_EQ(t.m_nHeight, 2);
  EXPECT_EQ(t.At(2, 0), (CGLRGBATRIPLE{50, 100, 200, 255}));
  EXPECT_EQ(t.At(2, 1), (CGLRGBATRIPLE{30, 20, 10, 255}));
  CDIB empty;
  EXPECT_FALSE(t.LoadFromDIB(&empty));
  EXPECT_EQ(t.m_nWidth, 3);  // a failed load keeps the texels
}

TEST(GLTexture, MaskRowsCountFromTheTop) {
  CDIB dib;
  ASSERT_TRUE(dib.Create(10, 5, 8));
  CRGBATexture t;
  ASSERT_TRUE(t.LoadFromDIB(&dib));
  CMask mask(10, 5);
  mask.Fill(MASK_MEASURED);
  mask.Cell(0, 0) = MASK_NOT_MEASURED;
  ASSERT_TRUE(t.AddMask(&mask, 0x00FFFFFF));
  EXPECT_EQ(t.At(0, 4), (CGLRGBATRIPLE{255, 255, 255, 0}));
  EXPECT_EQ(t.At(0, 0).alpha, 255);
  EXPECT_EQ(t.At(1, 4).alpha, 255);
  CMask other(5, 10);
  other.Fill(MASK_NOT_MEASURED);
  EXPECT_FALSE(t.AddMask(&other, 0));
  EXPECT_EQ(t.At(1, 4).alpha, 255);
  EXPECT_FALSE(t.AddMask(nullptr, 0));
}

TEST(ShadedTexture, ReliefInPaletteColoursWithNonMeasuredTexels) {
  CKXPalette palette;
  palette.AddControlPoint(0, 255, 0, 0);
  palette.AddControlPoint(255, 0, 0, 255);
  COLORREF ramp[250];
  ASSERT_TRUE(palette.GetColours(250, ramp, 250, 0));

  auto m = Tilted(6, 4, 100);
  std::unique_ptr<CDIB> relief(MakeShadedSurfaceImage(m.get(), FALSE, nullptr, TRUE));
  ASSERT_TRUE(relief);
  CRGBATexture t;
  ASSERT_TRUE(MakeShadedTexture(m.get(), &t, &palette, 0x00FFFFFF));
  ASSERT_EQ(t.m_nWidth, 6);
  ASSERT_EQ(t.m_nHeight, 4);
  for (int row = 0; row < 4; ++row)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(t.At(x, row), Texel(ramp[*relief->GetPixelAddress(x, row)]));

  auto mask = std::make_unique<CMask>(6, 4);
  mask->Fill(MASK_MEASURED);
  mask->Cell(1, 0) = MASK_NOT_MEASURED;
  m->SetMask(mask.release());
  ASSERT_TRUE(MakeShadedTexture(m.get(), &t, &palette, RGB(1, 2, 3)));
  EXPECT_EQ(t.At(1, 3), (CGLRGBATRIPLE{1, 2, 3, 0}));  // top image line, the texture's last row

  // a flat surface: every texel the bottom of the palette
  auto flat = Tilted(3, 3, 0);
  ASSERT_TRUE(MakeShadedTexture(flat.get(), &t, &palette, 0));
  EXPECT_EQ(t.m_nWidth, 3);
  for (const CGLRGBATRIPLE& p : t.m_Pixels) EXPECT_EQ(p, Texel(ramp[0]));
  EXPECT_FALSE(MakeShadedTexture(nullptr, &t, &palette, 0));
  EXPECT_FALSE(MakeShadedTexture(flat.get(), nullptr, &palette, 0));
}

}  // namespace
