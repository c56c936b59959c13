/*
 * Checks the drawing layer by painting into small canvases and reading single pixels or raw bytes
 * back. The tests share no state: each makes its own contexts and bitmaps. They cover shapes,
 * mapping modes, clipping, blits between depths, text measuring, stale handles, and conversion to
 * and from Qt images. Many expected values depend on exact pixel edges, so a change in rounding
 * shows up here first.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "CString.h"

#include "GdiTestSupport.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

// Right and bottom edges are exclusive: the rectangle from 2, 2 to 8, 6 covers columns 2 to 7 and
// rows 2 to 5. A line likewise stops one pixel short of its end point.
TEST(DC, RectangleAndLineLeaveOutRightBottomAndLastPixel) {
  RgbCanvas c(20, 20);
  c.dc.SelectStockObject(BLACK_PEN);
  c.dc.SelectStockObject(NULL_BRUSH);
  c.dc.Rectangle(2, 2, 8, 6);
  EXPECT_EQ(c.At(2, 2), kBlack);
  EXPECT_EQ(c.At(7, 5), kBlack);
  EXPECT_EQ(c.At(8, 5), kWhite);
  EXPECT_EQ(c.At(7, 6), kWhite);
  EXPECT_EQ(c.At(4, 4), kWhite);  // hollow brush
  c.dc.MoveTo(0, 10);
  c.dc.LineTo(5, 10);
  EXPECT_EQ(c.At(4, 10), kBlack);
  EXPECT_EQ(c.At(5, 10), kWhite);
  // a solid brush with the null pen fills one pixel less each way
  CBrush red(RGB(255, 0, 0));
  c.dc.SelectObject(&red);
  c.dc.SelectStockObject(NULL_PEN);
  c.dc.Rectangle(10, 10, 14, 14);
  EXPECT_EQ(c.At(12, 12), RGB(255, 0, 0));
  // Without a pen the border column is left unpainted, so the fill of 10 to 14 ends at 12.
  EXPECT_EQ(c.At(13, 12), kWhite);
}

TEST(DC, IndexedDibTakesColourIndices) {
  IndexedCanvas c(16, 8);
  // The pen carries an index and not a colour, so 253 lands in the pixels without any colour
  // matching.
  CPen pen(PS_SOLID, 1, DIBINDEX(253));
  c.dc.SelectObject(&pen);
  c.dc.MoveTo(0, 0);
  c.dc.LineTo(10, 0);
  EXPECT_EQ(c.At(0, 0), 253);
  EXPECT_EQ(c.At(9, 0), 253);
  EXPECT_EQ(c.At(10, 0), 0);
  // an RGB colour takes the first exact entry of the table
  c.dc.SetPixel(3, 3, RGB(77, 77, 77));
  EXPECT_EQ(c.At(3, 3), 77);
  // XOR on indices
  c.dc.SetROP2(R2_XORPEN);
  // PALETTEINDEX supplies the operand as an index; the expected result is 253 ^ 255 = 2.
  CPen x(PS_SOLID, 1, PALETTEINDEX(0xFF));
  c.dc.SelectObject(&x);
  c.dc.MoveTo(0, 0);
  c.dc.LineTo(2, 0);
  EXPECT_EQ(c.At(0, 0), 253 ^ 0xFF);
}

TEST(DC, SaveRestoreKeepsObjectsAndMapping) {
  RgbCanvas c(10, 10);
  int s = c.dc.SaveDC();
  c.dc.SetMapMode(MM_ANISOTROPIC);
  c.dc.SetWindowExt(1, 1);
  c.dc.SetViewportExt(2, 2);
  c.dc.SetTextColor(RGB(1, 2, 3));
  EXPECT_TRUE(c.dc.RestoreDC(s));
  EXPECT_EQ(c.dc.GetMapMode(), MM_TEXT);
  EXPECT_EQ(c.dc.GetTextColor(), kBlack);
  // The one saved state was used up by the restore above, so asking for the latest finds none.
  EXPECT_FALSE(c.dc.RestoreDC(-1));
}

// A window of 100 by 100 on a viewport of 50 by -20 gives scales of 0.5 and 0.2. The smaller wins,
// so the width drops to 20, while the sign of the height stays and keeps y flipped.
TEST(DC, IsotropicAdjustsTheViewportExtent) {
  RgbCanvas c(100, 100);
  c.dc.SetMapMode(MM_ISOTROPIC);
  c.dc.SetWindowExt(100, 100);
  c.dc.SetViewportExt(50, -20);
  CSize v = c.dc.GetViewportExt();
  EXPECT_EQ(v.cx, 20);
  EXPECT_EQ(v.cy, -20);
}

TEST(DC, FocusRectTwiceRestores) {
  IndexedCanvas c(12, 12);
  // Rows of 12 bytes need no padding, so this gives each of the 144 pixels a different index.
  for (int i = 0; i < 12 * 12; ++i) c.bits[i] = BYTE(i);
  std::vector<BYTE> before(c.bits, c.bits + c.stride * c.h);
  CRect r(1, 1, 10, 9);
  c.dc.DrawFocusRect(&r);
  // Proves that the first call drew something; otherwise the final comparison could pass with
  // nothing drawn.
  EXPECT_NE(std::vector<BYTE>(c.bits, c.bits + c.stride * c.h), before);
  // A second rectangle is drawn and removed while the outer one is showing, so the two must not
  // disturb each other.
  CRect inner(3, 3, 7, 7);
  c.dc.DrawFocusRect(&inner);
  c.dc.DrawFocusRect(&inner);
  c.dc.DrawFocusRect(&r);
  EXPECT_EQ(std::vector<BYTE>(c.bits, c.bits + c.stride * c.h), before);
}

TEST(DC, PathClipFillsOnlyTheTriangle) {
  RgbCanvas c(20, 20);
  c.dc.BeginPath();
  c.dc.MoveTo(0, 0);
  c.dc.LineTo(19, 0);
  c.dc.LineTo(0, 19);
  c.dc.EndPath();  // open figure: the region closes it
  CRgn rgn;
  ASSERT_TRUE(rgn.CreateFromPath(&c.dc));
  c.dc.SelectClipRgn(&rgn);
  c.dc.FillSolidRect(0, 0, 20, 20, kBlack);
  // Reading is clipped too, so the check that this pixel stayed white has to wait until the clip
  // is removed. The point lies outside the triangle as 15 + 15 is more than 19.
  EXPECT_EQ(c.At(15, 15), CLR_INVALID);  // outside the clip
  c.dc.SelectClipRgn(nullptr);
  EXPECT_EQ(c.At(2, 2), kBlack);
  EXPECT_EQ(c.At(15, 15), kWhite);
  CRect box;
  c.dc.GetClipBox(&box);
  EXPECT_EQ(box, CRect(0, 0, 20, 20));
}

TEST(DC, StaleHandlesFail) {
  // Follows one handle past its deletion: deleting it again, asking its type and selecting it must
  // each fail cleanly.
  HPEN p = ::CreatePen(PS_SOLID, 1, 0);
  EXPECT_TRUE(::DeleteObject(p));
  EXPECT_FALSE(::DeleteObject(p));
  EXPECT_EQ(::GetObjectType(p), 0u);
  RgbCanvas c(4, 4);
  EXPECT_EQ(::SelectObject(c.dc.m_hDC, p), nullptr);
  EXPECT_FALSE(::DeleteObject(::GetStockObject(BLACK_PEN)));
}

TEST(DC, BlitsCopyIndicesAndShrinkKeepsThinLines) {
  IndexedCanvas a(8, 8), b(8, 8);
  // The rows are stored bottom to top, so the first byte is the pixel that At calls (0, 7).
  a.bits[0] = 200;  // bottom-left
  b.dc.BitBlt(0, 0, 8, 8, &a.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(b.At(0, 7), 200);
  // a one-pixel black line on white survives a 4:1 black-on-white shrink
  RgbCanvas big(40, 40), small(10, 10);
  // Row 17 belongs to source rows 16 to 19, which shrink into destination row 4. AND keeps the
  // black, dropping rows loses it, and averaging one black with three white rows gives about 191,
  // inside the range tested below.
  big.dc.MoveTo(0, 17);
  big.dc.LineTo(40, 17);
  small.dc.SetStretchBltMode(BLACKONWHITE);
  small.dc.StretchBlt(0, 0, 10, 10, &big.dc, 0, 0, 40, 40, SRCCOPY);
  EXPECT_EQ(small.At(5, 4), kBlack);
  small.dc.SetStretchBltMode(COLORONCOLOR);
  small.dc.StretchBlt(0, 0, 10, 10, &big.dc, 0, 0, 40, 40, SRCCOPY);
  EXPECT_EQ(small.At(5, 4), kWhite);
  small.dc.SetStretchBltMode(HALFTONE);
  small.dc.StretchBlt(0, 0, 10, 10, &big.dc, 0, 0, 40, 40, SRCCOPY);
  COLORREF g = small.At(5, 4);
  EXPECT_GT(GetRValue(g), 150);
  EXPECT_LT(GetRValue(g), 230);
}

// A copy between true-colour bitmaps of any depths gives each pixel the colour its source pixel has,
// as the destination holds it (a 16-bit side keeps five bits a channel, a 32-bit one its own alpha),
// plain and through a raster operation that mixes in the destination; a pixel with no source pixel
// is left as it was.
TEST(DC, BlitsBetweenTrueColourDepthsKeepTheColours) {
  // An 8 by 3 bitmap of a given depth, selected into a context of its own, with a pointer to its
  // pixels.
  struct Dib {
    CDC dc;
    CBitmap bm;
    CBitmap* old = nullptr;
    const BYTE* bits = nullptr;
    int bpp;
    explicit Dib(int nBpp) : bpp(nBpp) {
      BITMAPINFO bmi = {};
      bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      bmi.bmiHeader.biWidth = 8;
      // Negative, so row 0 is first in memory and Bytes can use y as it is.
      bmi.bmiHeader.biHeight = -3;
      bmi.bmiHeader.biPlanes = 1;
      bmi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
      void* p = nullptr;
      bm.Attach(::CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0));
      bits = static_cast<const BYTE*>(p);
      dc.CreateCompatibleDC(nullptr);
      old = dc.SelectObject(&bm);
    }
    // bm is declared after dc and so destroyed before it; putting the old bitmap back first means
    // bm is not selected when it goes.
    ~Dib() { dc.SelectObject(old); }
    // the bytes of a pixel as they stand in memory
    std::vector<BYTE> Bytes(int x, int y) const {
      // Rows are rounded up to four bytes; for 8 pixels that gives 16, 24 and 32 bytes at the
      // three depths.
      const int stride = (8 * bpp / 8 + 3) & ~3, n = bpp / 8;
      return std::vector<BYTE>(bits + y * stride + x * n, bits + y * stride + (x + 1) * n);
    }
  };
  const COLORREF colours[] = {RGB(0, 0, 0),    RGB(255, 255, 255), RGB(255, 0, 0),  RGB(0, 255, 0),
                              RGB(0, 0, 255),  RGB(1, 2, 3),       RGB(250, 7, 129), RGB(128, 128, 127)};
  const COLORREF mixed = RGB(0x55, 0xAA, 0xF0), left = RGB(9, 99, 199);
  for (const int from : {16, 24, 32}) {
    for (const int to : {16, 24, 32}) {
      SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
      // scratch has the destination's depth, so SetPixel on it yields the bytes a correct copy
      // should leave.
      Dib src(from), dst(to), scratch(to);
      for (int x = 0; x < 8; ++x) {
        src.dc.SetPixel(x, 0, colours[x]);
        dst.dc.SetPixel(x, 0, RGB(0, 0, 0));
        dst.dc.SetPixel(x, 1, mixed);
        dst.dc.SetPixel(x, 2, left);
      }
      dst.dc.BitBlt(0, 0, 8, 1, &src.dc, 0, 0, SRCCOPY);
      dst.dc.BitBlt(0, 1, 8, 1, &src.dc, 0, 0, SRCINVERT);
      // Destination column 3 receives source column 0, and columns 0 to 2 keep the colour set
      // before.
      dst.dc.BitBlt(0, 2, 8, 1, &src.dc, -3, 0, SRCCOPY);  // three columns before the source's first
      for (int x = 0; x < 8; ++x) {
        // What the destination holds of the source's colour, and of that colour mixed with its own.
        const COLORREF seen = src.dc.GetPixel(x, 0);
        scratch.dc.SetPixel(0, 0, seen);
        scratch.dc.SetPixel(1, 0, mixed);
        // The mix uses the destination's stored form of the colour, as SRCINVERT works on what is
        // in the bitmap.
        scratch.dc.SetPixel(2, 0, (seen ^ scratch.dc.GetPixel(1, 0)) & 0xFFFFFF);
        scratch.dc.SetPixel(3, 0, x < 3 ? left : src.dc.GetPixel(x - 3, 0));
        // Bytes are compared instead of colours so that alpha and unused bits count as well.
        EXPECT_EQ(dst.Bytes(x, 0), scratch.Bytes(0, 0)) << x;
        EXPECT_EQ(dst.Bytes(x, 1), scratch.Bytes(2, 0)) << x;
        EXPECT_EQ(dst.Bytes(x, 2), scratch.Bytes(3, 0)) << x;
      }
    }
  }
}

TEST(DC, TextMetricsAndExtents) {
  RgbCanvas c(200, 40);
  CFont f;
  ASSERT_TRUE(f.CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"ARIAL"));
  c.dc.SelectObject(&f);
  TEXTMETRIC tm;
  ASSERT_TRUE(c.dc.GetTextMetrics(&tm));
  // The font was asked for with height -20, an em size, hence the leading is taken off.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
  CSize ab = c.dc.GetTextExtent(u"ab", 2), a = c.dc.GetTextExtent(u"a", 1), b = c.dc.GetTextExtent(u"b", 1);
  // Holds only while no kerning is applied between the two letters.
  EXPECT_EQ(ab.cx, a.cx + b.cx);
  c.dc.SetBkMode(TRANSPARENT);
  c.dc.TextOut(2, 2, u"Hi", 2);
  int dark = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) dark += c.At(x, y) == kBlack;
  EXPECT_GT(dark, 20);
  CString face;
  c.dc.GetTextFace(face);
  // The face comes back spelled as it was requested, capitals included.
  EXPECT_EQ(face, CString(u"ARIAL"));
}

TEST(DC, CharacterWidthsAddUpToTheExtentsAndCoverTheFontsRange) {
  RgbCanvas c(20, 20);
  CFont f;
  ASSERT_TRUE(f.CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Arial"));
  c.dc.SelectObject(&f);
  TEXTMETRIC tm;
  ASSERT_TRUE(c.dc.GetTextMetrics(&tm));
  EXPECT_GE(tm.tmFirstChar, 0x20);
  EXPECT_LE(tm.tmFirstChar, u'!');
  EXPECT_GE(tm.tmLastChar, 0x20AC);  // the euro sign is the font's own
  EXPECT_LE(tm.tmLastChar, 0xFFFC);
  // The sample has the space, letters that may overhang, and two characters beyond ASCII.
  for (WCHAR ch : {u' ', u'A', u'W', u'f', u'j', u'.', u'\u00b5', u'\u20ac'}) {
    ABCFLOAT w{};
    ASSERT_TRUE(c.dc.GetCharABCWidthsFloat(ch, ch, &w));
    EXPECT_EQ(w.abcfA + w.abcfB + w.abcfC, float(c.dc.GetTextExtent(&ch, 1).cx)) << int(ch);
  }
  // a range, and refusals
  std::vector<ABCFLOAT> range(3);
  ASSERT_TRUE(c.dc.GetCharABCWidthsFloat(u'a', u'c', range.data()));
  EXPECT_EQ(range[1].abcfA + range[1].abcfB + range[1].abcfC, float(c.dc.GetTextExtent(u"b", 1).cx));
  // A reversed range and a missing buffer must be refused, not treated as empty.
  EXPECT_FALSE(c.dc.GetCharABCWidthsFloat(u'c', u'a', range.data()));
  EXPECT_FALSE(c.dc.GetCharABCWidthsFloat(u'a', u'c', nullptr));
}

TEST(DC, DrawTextVCenterOnlyWithSingleLine) {
  RgbCanvas c(100, 100);
  CRect r(0, 0, 100, 100);
  // The returned height limits the search below to the rows that the text would take at the top.
  int h1 = c.dc.DrawText(u"x", 1, &r, DT_VCENTER);
  // without DT_SINGLELINE the text stays at the top
  bool top = false;
  for (int y = 0; y < h1; ++y)
    for (int x = 0; x < 20; ++x) top |= c.At(x, y) == kBlack;
  EXPECT_TRUE(top);
  RgbCanvas d(100, 100);
  d.dc.DrawText(u"x", 1, &r, DT_VCENTER | DT_SINGLELINE);
  bool high = false;
  // A centred line in a box 100 high leaves the first 30 rows empty.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 20; ++x) high |= d.At(x, y) == kBlack;
  EXPECT_FALSE(high);
}

// A word wider than the line (a path) is broken only in the edit control's way; words that fit are
// never broken.
TEST(DC, WordBreakOfAWordWiderThanTheLine) {
  RgbCanvas c(100, 100);
  const CString path = u"/a/rather/long/folder/of/the/user/exported.csv";
  CRect one(0, 0, 100, 100);
  // The height of a single line, against which the cases below tell one line from several.
  const int line = c.dc.DrawText(u"x", 1, &one, DT_CALCRECT);
  struct Case {
    const char* what;
    const WCHAR* text;
    UINT flags;
    bool several;   // more than one line
    bool inside;    // no line wider than the rectangle
  } cases[] = {
      {"word break alone", path, DT_WORDBREAK, false, false},
      {"edit control", path, DT_WORDBREAK | DT_EDITCONTROL, true, true},
      {"short words", u"ab cd", DT_WORDBREAK | DT_EDITCONTROL, false, true},
  };
  for (const Case& k : cases) {
    // Made afresh for each case because DT_CALCRECT overwrites it; a right edge beyond 80 means
    // that a line came out too wide.
    CRect r(0, 0, 80, 10);
    const int h = c.dc.DrawText(k.text, -1, &r, k.flags | DT_CALCRECT);
    EXPECT_EQ(k.several, h > line) << k.what;
    EXPECT_EQ(k.inside, r.right <= 80) << k.what;
  }
}

TEST(DC, DrawsIntoAnImage) {
  QImage img(10, 10, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  // The last two sizes are width and height, so columns and rows 2 to 4 turn red and (5, 5) stays
  // white.
  dc.FillSolidRect(2, 2, 3, 3, RGB(255, 0, 0));
  EXPECT_EQ(img.pixel(2, 2), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(5, 5), qRgb(255, 255, 255));
}

}  // namespace

#include "GdiQt.h"

namespace {

TEST(DC, BitmapsAndImagesConvert) {
  QImage img(3, 2, QImage::Format_RGB32);
  img.fill(qRgb(1, 2, 3));
  // The odd pixel sits in the last column and row, where a wrong stride or flipped rows would
  // misplace it.
  img.setPixel(2, 1, qRgb(200, 100, 50));
  HBITMAP h = QGdiBitmapFromImage(img);
  ASSERT_NE(h, nullptr);
  QImage back = QGdiImageFromBitmap(h);
  EXPECT_EQ(back.pixel(2, 1), qRgb(200, 100, 50));
  EXPECT_EQ(back.pixel(0, 0), qRgb(1, 2, 3));
  ::DeleteObject(h);
  // The handle is stale by now and must give a null image.
  EXPECT_TRUE(QGdiImageFromBitmap(h).isNull());
}

}  // namespace

namespace {

TEST(DC, IconsKeepTheBackgroundWhereTheMaskIsSet) {
  QImage img(4, 4, QImage::Format_ARGB32);
  img.fill(qRgba(0, 0, 0, 0));
  // The one opaque pixel; drawn at 2, 2 it lands on 3, 3, while the transparent corner leaves the
  // green at 2, 2.
  img.setPixel(1, 1, qRgba(255, 0, 0, 255));
  HICON h = QGdiIconFromImage(img, TRUE, 0, 0);
  ASSERT_NE(h, nullptr);
  RgbCanvas c(8, 8);
  c.dc.FillSolidRect(0, 0, 8, 8, RGB(0, 200, 0));
  ASSERT_TRUE(c.dc.DrawIcon(2, 2, h));
  EXPECT_EQ(c.At(3, 3), RGB(255, 0, 0));
  EXPECT_EQ(c.At(2, 2), RGB(0, 200, 0));
  // Copied while the original still exists; the copy must then outlive it and be destroyed
  // separately.
  HICON copy = ::CopyIcon(h);
  EXPECT_TRUE(::DestroyIcon(h));
  EXPECT_FALSE(::DestroyIcon(h));
  EXPECT_TRUE(::DestroyIcon(copy));
}

}  // namespace
