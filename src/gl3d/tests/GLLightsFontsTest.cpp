// Lights handed to OpenGL, and the fonts of the 3-D view: text placement, glyph cells, the atlas and
// the labels drawn from it, and the outline font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DC.h"
#include "DIB.h"
#include "GLFont.h"
#include "GLSpotLight.h"
#include "GLTestKit.h"
#include "GdiObject.h"

namespace {

// The position and direction here are what OpenGL must report after Apply, not what the light was
// given. For a light that stays off they are the sentinel values set before the call.
struct TLightCase {
  const char* name;
  CGLSpotLight light;
  bool enabled;
  float position[4];
  float direction[3];
};

// The lists are copied without a length check, so neither may be longer than the light's array.
// Fields not set here keep what the constructor gave them.
CGLSpotLight MakeLight(BOOL bEnabled, BOOL bDirectional, std::initializer_list<float> position,
                   std::initializer_list<float> direction) {
  CGLSpotLight l;
  l.m_bEnabled = bEnabled;
  l.m_bDirectional = bDirectional;
  std::copy(position.begin(), position.end(), l.m_vPosition);
  std::copy(direction.begin(), direction.end(), l.m_vSpotDirection);
  return l;
}

TEST(GLLights, ApplyHandsOpenGLWhatTheLightHolds) {
  CGLTestSurface surface(8, 8);
  ASSERT_TRUE(surface.Ok());
  // The light's direction is expected back at unit length: {3, 4, 0} has length 5 and returns as
  // {0.6, 0.8, 0}, and {0, 0, -2} as {0, 0, -1}. A direction of length zero cannot be normalised
  // and is expected as {0, 0, -1}.
  const TLightCase cases[] = {
      {"switched off: nothing sent", MakeLight(FALSE, TRUE, {0, 0, 100}, {0, 0, -1}), false, {9, 8, 7, 1}, {1, 0, 0}},
      {"on only when exactly 1", MakeLight(2, TRUE, {0, 0, 100}, {0, 0, -1}), false, {9, 8, 7, 1}, {1, 0, 0}},
      {"directional: w = 0", MakeLight(TRUE, TRUE, {0, 0, 100}, {0, 0, -2}), true, {0, 0, 100, 0}, {0, 0, -1}},
      {"positional: w = 1", MakeLight(TRUE, FALSE, {0.7f, 0, 0.25f}, {3, 4, 0}), true, {0.7f, 0, 0.25f, 1}, {0.6f, 0.8f, 0}},
      {"direction of length zero", MakeLight(TRUE, FALSE, {1, 2, 3}, {0, 0, 0}), true, {1, 2, 3, 1}, {0, 0, -1}},
  };
  for (const TLightCase& c : cases) {
    SCOPED_TRACE(c.name);
    glMatrixMode(GL_MODELVIEW);
    // OpenGL transforms a light's position and spot direction by the modelview matrix current at
    // the call. With the identity, the values read back can be compared directly with those sent.
    glLoadIdentity();
    // what a switched-off light must leave in place
    const float sentinel[4] = {9, 8, 7, 1}, sentinelDirection[3] = {1, 0, 0};
    glLightfv(GL_LIGHT2, GL_POSITION, sentinel);
    glLightfv(GL_LIGHT2, GL_SPOT_DIRECTION, sentinelDirection);
    // The light is on before Apply, so the cases expecting it off show that Apply itself disables
    // it.
    glEnable(GL_LIGHT2);
    CGLSpotLight light = c.light;
    light.m_fSpotCutoff = 45;
    light.m_fQuadraticAttenuation = 0.5f;
    light.m_Ambient[1] = 0.25f;
    ASSERT_NO_THROW(light.Apply(GL_LIGHT2));
    EXPECT_EQ(glIsEnabled(GL_LIGHT2) == GL_TRUE, c.enabled);
    float position[4], direction[3], cutoff = 0, quadratic = 0, ambient[4];
    glGetLightfv(GL_LIGHT2, GL_POSITION, position);
    glGetLightfv(GL_LIGHT2, GL_SPOT_DIRECTION, direction);
    glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, &cutoff);
    glGetLightfv(GL_LIGHT2, GL_QUADRATIC_ATTENUATION, &quadratic);
    glGetLightfv(GL_LIGHT2, GL_AMBIENT, ambient);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(position[i], c.position[i], 1e-6) << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(direction[i], c.direction[i], 1e-6) << i;
    // A light that stays off must still show OpenGL's defaults, a cutoff of 180 and no quadratic
    // attenuation, instead of the 45 and 0.5 set on the copy.
    EXPECT_EQ(cutoff, c.enabled ? 45.f : 180.f);
    EXPECT_EQ(quadratic, c.enabled ? 0.5f : 0.f);
    EXPECT_EQ(ambient[1], c.enabled ? 0.25f : 0.f);
    // back to what the next case expects of a light that is left alone
    glLightf(GL_LIGHT2, GL_SPOT_CUTOFF, 180);
    // Light state outlives the loop pass, so without these resets a later switched-off case would
    // read the previous case's values.
    glLightf(GL_LIGHT2, GL_QUADRATIC_ATTENUATION, 0);
    const float black[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT2, GL_AMBIENT, black);
  }
}

// A font that only records where its glyphs would start.
class CPlacementFont : public CGLFont {
 public:
  int DrawGlyphs(const CString&, const double* p, const float*) override {
    x = p[0], y = p[1];
    return 0;
  }
  // Fixed sizes of 100 by 20 make the alignment offsets plain numbers: 50 or 100 across, 10 or 20
  // down.
  float GetTextWidth(const CString&) override { return 100; }
  int GetTextHeight() override { return 20; }
  double x = 0, y = 0;
};

TEST(GLFonts, TextIsPlacedAroundItsAnchorByTheAlignments) {
  CGLTestSurface surface(400, 100);
  ASSERT_TRUE(surface.Ok());
  struct Case {
    int v, h;
    double x, y;
  };
  const float white[4] = {1, 1, 1, 1};
  const double anchor[3] = {200, 50, 0};
  // With the anchor at (200, 50), horizontal 4 moves the start left by half the width to 150 and 2
  // by the whole width to 100, while 0 and 3 leave it. Vertical 1 lowers it by the height to 30
  // and 4 by half of that to 40, while 0 and 2 leave it.
  for (const Case& c : {Case{0, 4, 150, 50}, Case{0, 2, 100, 50}, Case{0, 0, 200, 50}, Case{0, 3, 200, 50},
                        Case{1, 0, 200, 30}, Case{4, 0, 200, 40}, Case{2, 0, 200, 50}}) {
    CPlacementFont font;
    EXPECT_EQ(font.DrawText2D(u"label", anchor, white, c.v, c.h), 0);
    EXPECT_EQ(font.x, c.x) << c.v << "," << c.h;
    EXPECT_EQ(font.y, c.y) << c.v << "," << c.h;
  }
  CPlacementFont font;
  EXPECT_EQ(font.DrawText3D(u"", anchor, white, 0, 0), 0);
  // a projection that sends every point to infinity
  glMatrixMode(GL_PROJECTION);
  // A zero matrix gives every point w = 0, so there is no window position to draw at, and the
  // error is expected as the return value.
  const GLdouble zero[16] = {};
  glLoadMatrixd(zero);
  EXPECT_EQ(font.DrawText3D(u"x", anchor, white, 0, 0), GL_INVALID_OPERATION);
  glLoadIdentity();
}

TEST(GLFonts, GlyphCellsLeaveRoomForWhatLeansOut) {
  struct Case {
    int cx, cell;
  };
  // The expected cell is one and a half times the advance, rounded down, and at least 1: an
  // advance of 3 gives 4, and 0 gives 1.
  for (const Case& c : {Case{0, 1}, Case{2, 3}, Case{3, 4}, Case{4, 6}, Case{10, 15}}) EXPECT_EQ(GlyphCellWidth(c.cx), c.cell) << c.cx;
}

// A memory DC with the labels' default font selected.
class CFontDC {
 public:
  CFontDC() {
    dc.CreateCompatibleDC(nullptr);
    LOGFONT lf{};
    lf.lfHeight = 16;
    // Six units take in the terminating zero after the five letters.
    std::copy_n(u"Arial", 6, lf.lfFaceName);
    font.CreateFontIndirect(&lf);
    old = dc.SelectObject(&font);
  }
  // The font member is destroyed before dc, so it has to be deselected here, while both still
  // exist.
  ~CFontDC() { dc.SelectObject(old); }
  CDC dc;
  CFont font;
  CFont* old = nullptr;
};

constexpr int kFontW = 160, kFontH = 48;
const float kYellow[4] = {1, 1, 0, 1};

// The atlas rectangle of a character as texel coordinates.
struct TGlyphCell {
  int x0, y0, w, h;
};
// The corner comes from the atlas entry's normalised coordinates times the texture size, rounded
// because the product may fall just beside a whole texel. A character without an entry in m_Glyphs
// makes at() throw.
TGlyphCell GlyphCellOf(CGLBitmapFont& f, WCHAR c) {
  const CGLBitmapFont::CharInfos& infos = f.m_Glyphs.at(c);
  float vMin, uMin, vMax, uMax;
  // Find fills v before u, so the order of these arguments matters.
  EXPECT_TRUE(Find(f.m_Atlas, infos.id, vMin, uMin, vMax, uMax));
  return {int(std::lround(uMin * f.m_Atlas.m_Texture.m_nWidth)), int(std::lround(vMin * f.m_Atlas.m_Texture.m_nHeight)),
          infos.cellWidth, infos.cellHeight};
}

// Members are destroyed in reverse order, so the bitmap font goes before the DC and the surface it
// was created with. Keep the surface declared first.
class GLBitmapFont : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Surface.Ok());
    ASSERT_TRUE(m_Font.Create(&m_DC.dc));
  }
  // The label drawn at an integer point over a cleared background, read back.
  TGLPixels Draw(const CString& text, int x, int y, const char* pszName = nullptr) {
    // The same 40, 60, 80 background is built into the expected image of the label test, so the
    // two must change together.
    glClearColor(40 / 255.f, 60 / 255.f, 80 / 255.f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const double point[3] = {double(x), double(y), 0};
    EXPECT_EQ(m_Font.DrawText2D(text, point, kYellow, 0, 0), 0);
    return ReadPixelsToImage(0, 0, kFontW, kFontH, pszName);
  }
  CGLTestSurface m_Surface{kFontW, kFontH};
  CFontDC m_DC;
  CGLBitmapFont m_Font;
};

TEST_F(GLBitmapFont, TheAtlasHoldsEachGlyphAsTheTextEngineDrawsIt) {
  EXPECT_EQ(m_Font.m_Atlas.m_nMargin, 4);
  for (WCHAR c : {u'A', u'g', u'5', u'\u00b5', u'W'}) {
    SCOPED_TRACE(static_cast<int>(c));
    const TGlyphCell cell = GlyphCellOf(m_Font, c);
    const CSize extent = m_DC.dc.GetTextExtent(&c, 1);
    ASSERT_EQ(cell.w, GlyphCellWidth(extent.cx));
    ASSERT_EQ(cell.h, extent.cy);
    // the test's own rendering of the glyph: white on black in a cell, coverage as alpha
    std::unique_ptr<CDIB> dib(NewDIB(cell.w, cell.h, 32));
    ASSERT_TRUE(dib);
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CFont* oldFont = mem.SelectObject(&m_DC.font);
    CBitmap* oldBitmap = mem.SelectObject(dib.get());
    mem.FillSolidRect(0, 0, cell.w, cell.h, RGB(0, 0, 0));
    mem.SetTextColor(RGB(255, 255, 255));
    mem.SetBkColor(RGB(0, 0, 0));
    mem.TextOut(0, 0, &c, 1);
    // The old bitmap and font go back first, so that neither dib nor the shared font is still
    // selected when mem is destroyed.
    mem.SelectObject(oldBitmap);
    mem.SelectObject(oldFont);
    int lit = 0;
    for (int r = 0; r < cell.h; ++r)
      for (int x = 0; x < cell.w; ++x) {
        // The glyph is white on black, so any colour byte equals its coverage; byte 2 is the red
        // one.
        const BYTE coverage = dib->GetPixelAddress(x, r)[2];  // bottom-up memory row r is texel row r
        const CGLRGBATRIPLE expected{255, 255, 255, coverage};
        ASSERT_EQ(m_Font.m_Atlas.m_Texture.At(cell.x0 + x, cell.y0 + r), expected) << x << "," << r;
        lit += coverage != 0;
      }
    // Without this, a glyph that came out blank in both renderings would pass the comparison.
    EXPECT_GT(lit, 0);
  }
  // no glyph place reaches another one's
  const auto& entries = m_Font.m_Atlas.m_Entries;
  for (size_t i = 0; i < entries.size(); ++i)
    for (size_t k = i + 1; k < entries.size(); ++k) {
      // Two rectangles are apart if they are separated along one axis, and shared edges are
      // allowed. An entry of zero width takes no room and cannot collide.
      const bool apart = entries[i].uMax <= entries[k].uMin || entries[k].uMax <= entries[i].uMin ||
                         entries[i].vMax <= entries[k].vMin || entries[k].vMax <= entries[i].vMin ||
                         entries[i].uMax == entries[i].uMin || entries[k].uMax == entries[k].uMin;
      ASSERT_TRUE(apart) << i << " " << k;
    }
}

TEST_F(GLBitmapFont, ALabelIsTheAtlasCellsBlendedOverTheBackground) {
  const CString text(u"12.5 \u00b5m");
  const int x = 10, y = 12;
  const TGLPixels drawn = Draw(text, x, y, "font_bitmap_label");
  // expected: the background, and in each cell the font colour where the glyph covers
  TGLPixels expected;
  expected.nWidth = kFontW;
  expected.nHeight = kFontH;
  expected.argb.assign(size_t(kFontW) * kFontH, 0xFF000000u | (40u << 16) | (60u << 8) | 80u);
  // The pen moves by each character's text extent, not by its cell width. Cells are wider than
  // that, so neighbours overlap, and uncovered texels must not erase the glyph before.
  double pen = x;
  for (int i = 0; i < text.GetLength(); ++i) {
    const WCHAR c = text[i];
    const TGlyphCell cell = GlyphCellOf(m_Font, c);
    const int left = int(std::lround(pen));
    for (int r = 0; r < cell.h; ++r)
      for (int k = 0; k < cell.w; ++k) {
        // OpenGL counts rows from the bottom and the image from the top: with y = 12, texel row 0
        // lands in image row 48 - 1 - 12 = 35.
        const int px = left + k, py = kFontH - 1 - (y + r);
        if (px < 0 || px >= kFontW || py < 0) continue;
        // Only full coverage gives the pure font colour. A partly covered texel would stay
        // background in this expected image.
        if (m_Font.m_Atlas.m_Texture.At(cell.x0 + k, cell.y0 + r).alpha == 255)
          expected.argb[size_t(py) * kFontW + px] = 0xFFFFFF00u;
      }
    const CSize extent = m_DC.dc.GetTextExtent(&c, 1);
    pen += extent.cx;
  }
  EXPECT_TRUE(ExpectSamePixels(drawn, expected));
  EXPECT_FLOAT_EQ(m_Font.GetTextWidth(text), float(m_DC.dc.GetTextExtent(text).cx));
}

TEST_F(GLBitmapFont, ACharacterAbove255ResetsTheAtlasAndStillDraws) {
  const WCHAR omega = 0x3A9;
  ASSERT_EQ(m_Font.m_Glyphs.count(omega), 0u);
  const TGLPixels drawn = Draw(CString(&omega, 1), 20, 10, "font_bitmap_reset");
  ASSERT_EQ(m_Font.m_Glyphs.count(omega), 1u);
  EXPECT_NE(m_Font.m_Glyphs.at(omega).id, -1);
  // Adding the new glyph empties the atlas, leaving it as the single entry. The earlier characters
  // keep their records in m_Glyphs, but with id -1 until a label needs them again.
  EXPECT_EQ(m_Font.m_Atlas.m_Entries.size(), 1u);
  EXPECT_EQ(m_Font.m_Glyphs.at(u'A').id, -1);
  int lit = 0;
  for (DWORD p : drawn.argb) lit += p == 0xFFFFFF00u;
  EXPECT_GT(lit, 10);
  // the freed glyphs come back one by one as labels need them
  const TGLPixels again = Draw(u"A", 20, 10);
  EXPECT_NE(m_Font.m_Glyphs.at(u'A').id, -1);
  lit = 0;
  for (DWORD p : again.argb) lit += p == 0xFFFFFF00u;
  EXPECT_GT(lit, 10);
}

TEST_F(GLBitmapFont, CharactersOutsideTheWidthTableTakeTheDefaultCharacter) {
  const UINT first = m_Font.m_TextMetrics.tmFirstChar;
  ASSERT_GT(first, 1u);
  const float plain = m_Font.GetTextWidth(u"ab");
  // The middle character lies just below the table's first one. The check that first is above 1
  // keeps it from being the zero character.
  const WCHAR outside[3] = {u'a', WCHAR(first - 1), u'b'};
  const WCHAR fallback = m_Font.m_TextMetrics.tmDefaultChar;
  const bool inTable = fallback >= first && fallback <= m_Font.m_TextMetrics.tmLastChar;
  // The default character adds its own width only if it lies inside the table itself; otherwise
  // the outside character adds nothing.
  EXPECT_FLOAT_EQ(m_Font.GetTextWidth(CString(outside, 3)), plain + (inTable ? m_Font.GetTextWidth(CString(&fallback, 1)) : 0));
}

TEST(GLMeshFont, GlyphsAreOutlinesAdvancingByTheirEmWidths) {
  CGLTestSurface surface(kFontW, kFontH);
  ASSERT_TRUE(surface.Ok());
  CFontDC dc;
  CGLMeshFont font;
  ASSERT_TRUE(font.Create(&dc.dc));
  EXPECT_FALSE(font.Create(&dc.dc));  // once
  // The table is indexed directly by character code, so it covers codes 0 to 254. Advances are
  // fractions of the em and become widths when multiplied by the text height.
  ASSERT_EQ(font.m_Advances.size(), 255u);
  const float h = float(font.GetTextHeight());
  EXPECT_FLOAT_EQ(font.GetTextWidth(u"AB"), (font.m_Advances[u'A'] + font.m_Advances[u'B']) * h);
  // codes from 255 on advance by nothing and draw nothing
  const WCHAR wide[3] = {u'A', 0x3A9, u'B'};
  EXPECT_FLOAT_EQ(font.GetTextWidth(CString(wide, 3)), font.GetTextWidth(u"AB"));
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const double point[3] = {10, 12, 0};
  const float white[4] = {1, 1, 1, 1};
  EXPECT_EQ(font.DrawText2D(u"12.5 \u00b5m", point, white, 0, 0), 0);
  const TGLPixels label = ReadPixelsToImage(0, 0, kFontW, kFontH, "font_outline_label");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  int lit = 0, right = 0;
  for (int yy = 0; yy < kFontH; ++yy)
    for (int xx = 0; xx < kFontW; ++xx)
      if (label.Colour(xx, yy) != RGB(0, 0, 0)) ++lit, right = std::max(right, xx);
  EXPECT_GT(lit, 50);
  // The label starts at x = 10, so no lit pixel may lie further right than 10 plus the text width,
  // rounded up.
  EXPECT_LE(right, 10 + int(std::ceil(font.GetTextWidth(u"12.5 \u00b5m"))));
  const std::string reference = std::string(std::getenv("Q_TESTDATA") ? std::getenv("Q_TESTDATA") : ".") + "/font_outline_label.png";
  EXPECT_TRUE(ExpectNearPixels(label, LoadPixelsFromFile(reference.c_str()), 8, 0.02));
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(font.DrawText2D(CString(wide, 3), point, white, 0, 0), 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Display lists belong to the OpenGL context, so the font is destroyed while the surface still
  // exists. A first list of 0 marks it as holding none.
  font.Destroy();
  EXPECT_EQ(font.m_nFirstList, 0u);
}

}  // namespace
