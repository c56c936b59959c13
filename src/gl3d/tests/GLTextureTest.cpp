/*
 * Checks RGBA textures texel by texel: filled from bitmaps, masks and height matrices, resized,
 * archived, rebuilt from custom parameters and packed into an atlas, with a last check on
 * reference counting. Texture rows run from the bottom, as the bitmap's do, while mask rows run
 * from the top, so a masked cell shows up in a mirrored row. Several tests reuse one texture or
 * parameter object from step to step, so the order of those steps matters.
 */
#include <gtest/gtest.h>

#include <memory>

#include "DIB.h"
#include "GLAtlas.h"
#include "GLCustomTextureParams.h"
#include "GLTestKit.h"
#include "GLTexture.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "Mask.h"
#include "StudiableImages.h"
#include "objects_fixture.h"

namespace {

// Heights are slope * j, rising along x and equal in all rows: slope 100 with nx 6 gives 0 to 500.
// The Z range is derived from the cells, so it is recomputed after they are filled.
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
  // RGBQUAD lists blue first, so {10, 20, 30} is red 30, green 20, blue 10. The entries go to
  // indices 7 and 8, the two pixel values used below.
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
  // Mask row 0 of 5 lands on texture row 5 - 1 - 0 = 4, where the texel takes the given colour
  // with alpha 0.
  mask.Cell(0, 0) = MASK_NOT_MEASURED;
  ASSERT_TRUE(t.AddMask(&mask, 0x00FFFFFF));
  EXPECT_EQ(t.At(0, 4), (CGLRGBATRIPLE{255, 255, 255, 0}));
  EXPECT_EQ(t.At(0, 0).alpha, 255);
  EXPECT_EQ(t.At(1, 4).alpha, 255);
  // 5 x 10 has the same 50 cells as 10 x 5, so comparing counts would let it through; the sides
  // themselves have to match.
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
  // The relief's pixel byte serves as the index into this ramp, so it has to stay below 250.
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

TEST(GLTextureSize, PowersOfTwoAndFailedScaling) {
  CGLTestSurface s(4, 4);
  ASSERT_TRUE(s.Ok());
  // Each side goes up to the next power of two but not past max: 300 becomes 512 under 1024 and
  // 256 under 256. Sides of 64 and 1 are powers already and stay, and an empty texture counts as
  // success.
  struct Case {
    int w, h, max, w2, h2;
  } cases[] = {{300, 100, 1024, 512, 128}, {300, 100, 256, 256, 128}, {64, 1, 256, 64, 1}, {0, 0, 1024, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    CRGBATexture t;
    t.Resize(c.w, c.h, {10, 20, 30, 255});
    ASSERT_TRUE(t.ResizeToPowerOfTwo(c.max));
    EXPECT_EQ(t.m_nWidth, c.w2);
    EXPECT_EQ(t.m_nHeight, c.h2);
    EXPECT_EQ(t.m_Pixels.size(), size_t(c.w2) * c.h2);
    // A uniform colour must survive scaling, and the last texel shows that the buffer is filled to
    // its end. back() on an empty vector is undefined, hence the guard.
    if (!t.m_Pixels.empty()) EXPECT_EQ(t.m_Pixels.back(), (CGLRGBATRIPLE{10, 20, 30, 255}));
  }
  // a format GLU cannot scale: the texels stay, at their own size
  CRGBATexture t;
  t.Resize(3, 2, {1, 2, 3, 4});
  t.m_nFormat = 0x1234;
  EXPECT_FALSE(t.Rescale(8, 8));
  EXPECT_EQ(t.m_nWidth, 3);
  EXPECT_EQ(t.m_nHeight, 2);
  EXPECT_EQ(t.m_Pixels.size(), 6u);
  EXPECT_FALSE(t.Rescale(0, 8));
  // The texture already has this size, so the call succeeds even with the format that just failed.
  EXPECT_TRUE(t.Rescale(3, 2));
}

TEST(GLTextureSize, ResizeKeepsCommonTexelsAndCopiesToABitmap) {
  CRGBATexture t;
  t.Resize(2, 2, {100, 50, 200, 255});
  t.At(1, 1) = {255, 255, 255, 128};
  // One row of 3 keeps (0, 0) and (1, 0), gives (2, 0) the fill colour and drops row 1, which is
  // why (1, 1) is written again after the next Resize.
  t.Resize(3, 1, {0, 0, 0, 0});
  ASSERT_EQ(t.m_Pixels.size(), 3u);
  EXPECT_EQ(t.At(0, 0), (CGLRGBATRIPLE{100, 50, 200, 255}));
  EXPECT_EQ(t.At(2, 0), (CGLRGBATRIPLE{0, 0, 0, 0}));
  t.Resize(2, 2, {7, 7, 7, 7});
  t.At(1, 1) = {255, 255, 255, 128};
  CDIB dib;
  ASSERT_TRUE(t.CopyToDIB(&dib));
  ASSERT_EQ(dib.BitsPerPixel(), 32);
  const BYTE* top = dib.GetPixelAddress(1, 1);  // texture row 1, the top image row
  // Colour is multiplied by alpha on the way to the bitmap. Byte 2 is red, as the pixel bytes run
  // blue, green, red, alpha.
  EXPECT_EQ(top[2], 128);                        // 255 * 128 / 255
  EXPECT_EQ(dib.GetPixelAddress(0, 0)[0], 200);
  CRGBATexture empty;
  EXPECT_FALSE(empty.CopyToDIB(&dib));
}

TEST(GLTextureArchive, TwoByTwoIsThirtyTwoBytesAndCraftedCountsFail) {
  using namespace objects_test;
  CRGBATexture t;
  t.Resize(2, 2, {1, 2, 3, 4});
  t.At(1, 1) = {5, 6, 7, 8};
  // Width, height, texel count and byte count come first, as 32-bit integers: 16 + 4 x 4 = 32
  // bytes.
  const Bytes stored = Store([&](CArchive& ar) { t.Serialize(ar); });
  ASSERT_EQ(stored.size(), 32u);
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 16), B().i32(2).i32(2).i32(4).i32(16).v);
  CRGBATexture back;
  Load(stored, [&](CArchive& ar) { back.Serialize(ar); });
  EXPECT_EQ(back.m_nWidth, 2);
  EXPECT_EQ(back.m_Pixels, t.m_Pixels);

  // The headers fail in different ways. -2 x -2 gives the right count of 4, so the signs need
  // their own check. 30000 x 30000 x 4 is 3600000000, which wraps to -694967296 in 32 bits, so
  // that byte count agrees with a wrapped product and must still be refused. The last header is
  // consistent, but only 16 of its 4000000 bytes follow.
  struct Crafted {
    Bytes bytes;
    int cause;
  } crafted[] = {
      {B().i32(2).i32(2).i32(3).i32(12).zeros(12).v, CArchiveException::genericException},   // count != w x h
      {B().i32(2).i32(2).i32(4).i32(15).zeros(16).v, CArchiveException::genericException},   // bytes != 4 x count
      {B().i32(-2).i32(-2).i32(4).i32(16).zeros(16).v, CArchiveException::genericException}, // negative sides
      {B().i32(30000).i32(30000).i32(900000000).i32(-694967296).v, CArchiveException::genericException},
      {B().i32(1000).i32(1000).i32(1000000).i32(4000000).zeros(16).v, CArchiveException::endOfFile},  // past the end
  };
  for (const Crafted& c : crafted) {
    CRGBATexture x;
    x.Resize(1, 1, {9, 9, 9, 9});
    EXPECT_EQ(ArchiveCause([&] { Load(c.bytes, [&](CArchive& ar) { x.Serialize(ar); }); }), c.cause);
    EXPECT_EQ(x.m_nWidth, 1);  // nothing taken from a bad archive
    EXPECT_EQ(x.m_Pixels.size(), 1u);
  }
}

TEST(GLCustomTextureParams, SchemasKindsAndStudiables) {
  using namespace objects_test;
  // schema 1: no studiable; kinds other than 3 read as 0
  for (const auto& [kind, expected] : {std::pair{2, 0}, std::pair{1, 0}, std::pair{3, 3}}) {
    // The third integer is the one expected in m_nSelection2. In schema 1 the two 64-byte blocks
    // are adjacent; schema 2 has the studiable object between them.
    const Bytes bytes = B().newClass("CGLCustomTextureParams", 1)
                            .i32(kind).i32(4).i32(5).wide(u"a.png").i32(2).i32(0).zeros(64).zeros(64).v;
    std::unique_ptr<CGLCustomTextureParams> p(LoadObject<CGLCustomTextureParams>(bytes));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m_nKind, expected);
    EXPECT_EQ(p->m_nSelection2, 5);
    EXPECT_EQ(p->m_strPath, CString(u"a.png"));
    EXPECT_EQ(p->m_pStudiable, nullptr);
  }
  EXPECT_EQ(LoadCause(B().newClass("CGLCustomTextureParams", 3).i32(0).i32(1).i32(1).wide(u"").v),
            CArchiveException::badSchema);

  CGLCustomTextureParams params;
  params.m_nKind = 2;
  params.m_nSelection2 = 7;
  params.m_strPath = u"/no/such/picture.png";  // text only: never opened
  params.m_pStudiable = Tilted(4, 3, 10).release();
  const Bytes stored = StoreObject(&params);
  std::unique_ptr<CGLCustomTextureParams> back(LoadObject<CGLCustomTextureParams>(stored));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_nKind, 2);
  EXPECT_EQ(back->m_strPath, params.m_strPath);
  ASSERT_TRUE(back->m_pStudiable);
  EXPECT_EQ(back->m_pStudiable->GetNx(), 4);
  // Another studiable object with the same heights is the same source: OK on an unchanged source
  // rebuilds nothing.
  EXPECT_FALSE(back->IsDifferent(params));
  CGLCustomTextureParams copy;
  copy.CopyFrom(params);
  ASSERT_TRUE(copy.m_pStudiable);
  // The matrix is cloned: with a shared pointer, the edits to copy below would change params too
  // and no difference would show.
  EXPECT_NE(copy.m_pStudiable, params.m_pStudiable);
  EXPECT_FALSE(copy.IsDifferent(params));
  EXPECT_EQ(copy.m_nSelection2, 7);
  copy.m_pStudiable->At(3, 2) += 1;
  EXPECT_TRUE(copy.IsDifferent(params));
  // The height is put back first, so that the doubled step alone has to make the difference.
  copy.m_pStudiable->At(3, 2) -= 1;
  copy.m_pStudiable->SetStep(AXIS_X, params.m_pStudiable->GetStep(AXIS_X) * 2);
  EXPECT_TRUE(copy.IsDifferent(params));
  CGLCustomTextureParams without;
  without.CopyFrom(params);
  delete without.m_pStudiable;
  // Cleared after the delete, so that IsDifferent meets a null studiable and not a freed one.
  without.m_pStudiable = nullptr;
  EXPECT_TRUE(without.IsDifferent(params));
  EXPECT_TRUE(params.IsDifferent(without));

  // a studiable that is not a surface matrix is refused
  CMask notAMatrix(2, 2);
  Bytes other = stored;
  const Bytes mask = StoreObject(&notAMatrix);
  const Bytes head = B().newClass("CGLCustomTextureParams", 2).i32(2).i32(1).i32(1).wide(u"").i32(2).i32(0).zeros(64).v;
  // A complete mask object sits where the matrix belongs, between the two zero blocks, so its
  // class is what has to be refused.
  Bytes forged = head;
  forged.insert(forged.end(), mask.begin(), mask.end());
  forged.insert(forged.end(), 64, 0);
  EXPECT_NE(LoadCause(forged), -1);

  CRGBATexture t;
  CKXPalette palette;
  palette.AddControlPoint(0, 0, 0, 0);
  palette.AddControlPoint(255, 255, 255, 255);
  EXPECT_TRUE(MakeCustomTexture(&t, &params, &palette));
  EXPECT_EQ(t.m_nWidth, 4);
  EXPECT_EQ(t.m_nHeight, 3);
  CGLCustomTextureParams none;
  none.m_nKind = 3;
  EXPECT_FALSE(MakeCustomTexture(&t, &none, &palette));
  none.m_nKind = 5;
  EXPECT_FALSE(MakeCustomTexture(&t, &none, &palette));
}

TEST(GLAtlas, GrowsBySmallerSideAndKeepsPlaces) {
  CGLAtlas<CRGBATexture> atlas;
  atlas.m_nMargin = 1;
  CRGBATexture glyph;
  glyph.Resize(10, 20, {255, 0, 0, 255});
  int index = -1;
  ASSERT_TRUE(AddTexture(atlas, glyph, index, {0, 0, 0, 0}));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(atlas.m_Texture.m_nWidth, 64);
  EXPECT_EQ(atlas.m_Texture.m_nHeight, 64);
  const CGLAtlasEntry& first = atlas.m_Entries[0];
  EXPECT_FLOAT_EQ(first.uMin, 0);
  EXPECT_FLOAT_EQ(first.vMin, 0);
  EXPECT_FLOAT_EQ(first.uMax, 10.f / 64);
  EXPECT_FLOAT_EQ(first.vMax, 20.f / 64);
  EXPECT_EQ(atlas.m_Texture.At(9, 19), (CGLRGBATRIPLE{255, 0, 0, 255}));
  EXPECT_EQ(atlas.m_Texture.At(10, 19), (CGLRGBATRIPLE{0, 0, 0, 0}));

  CGLAtlas<CRGBATexture> wide;
  CRGBATexture big;
  big.Resize(60, 40, {0, 255, 0, 255});
  // Two 60 x 40 pictures fit neither side by side nor stacked in 64 x 64. At equal sides the width
  // doubles first; the third picture then doubles the height, by now the smaller side.
  const int sizes[][2] = {{64, 64}, {128, 64}, {128, 128}};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(AddTexture(wide, big, index, {0, 0, 0, 0}));
    EXPECT_EQ(index, i);
    EXPECT_EQ(wide.m_Texture.m_nWidth, sizes[i][0]);
    EXPECT_EQ(wide.m_Texture.m_nHeight, sizes[i][1]);
  }
  // the first place, halved along the doubled width, still covers its texels
  EXPECT_FLOAT_EQ(wide.m_Entries[0].uMax, 60.f / 128);
  EXPECT_FLOAT_EQ(wide.m_Entries[0].vMax, 40.f / 128);
  // The third picture starts above the first one's 40 rows and a margin of one, at row 41.
  EXPECT_FLOAT_EQ(wide.m_Entries[2].vMin, 41.f / 128);
  EXPECT_EQ(wide.m_Texture.At(59, 39), (CGLRGBATRIPLE{0, 255, 0, 255}));

  CGLAtlas<CRGBATexture> small;
  small.m_nMaxSize = 64;
  CRGBATexture huge;
  huge.Resize(70, 10, {});
  EXPECT_FALSE(AddTexture(small, huge, index, {}));
  CRGBATexture empty;
  EXPECT_FALSE(AddTexture(small, empty, index, {}));
}

TEST(GLRefs, TheLastHolderDeletes) {
  static int deleted = 0;
  struct Counted : CObject {
    ~Counted() override { ++deleted; }
  };
  // No delete follows for p: the last SmartRef to let go destroys it, and after the block only the
  // counter may be read.
  auto* p = new Ref<Counted>;
  {
    SmartRef<Counted> a(p);
    EXPECT_EQ(p->GetRefCount(), 1);
    SmartRef<Counted> b = a;
    EXPECT_EQ(p->GetRefCount(), 2);
    b = p;  // the same target again
    EXPECT_EQ(p->GetRefCount(), 2);
    a.Release();
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_FALSE(a);
  }
  EXPECT_EQ(deleted, 1);
}

}  // namespace
