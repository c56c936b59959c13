#include <gtest/gtest.h>

#include "GdiTestSupport.h"
#include "ImageList.h"

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// A strip of three 4 x 3 images: image k is filled with colour k (red, green, blue) except its
// diagonal pixels (x == y), which hold the key colour.
void MakeStrip(CBitmap& strip) {
  CDC screen;
  screen.CreateDC(u"DISPLAY", nullptr, nullptr, nullptr);
  strip.CreateCompatibleBitmap(&screen, 12, 3);
  CDC dc;
  dc.CreateCompatibleDC(&screen);
  CBitmap* old = dc.SelectObject(&strip);
  const COLORREF fill[3] = {kRed, kGreen, kBlue};
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) dc.SetPixelV(4 * k + x, y, x == y ? kKey : fill[k]);
  dc.SelectObject(old);
}

// A list of 4 x 3 images holding the strip, added with its key colour.
bool MakeList(CImageList& list, UINT flags) {
  CBitmap strip;
  MakeStrip(strip);
  return list.Create(4, 3, flags, 0, 2) && list.Add(&strip, kKey) == 0 && list.GetImageCount() == 3;
}

}  // namespace

TEST(ImageList, StripWithKeyColourDrawsTransparentOpaqueAndAsMask) {
  CImageList list;
  ASSERT_TRUE(MakeList(list, ILC_COLOR24 | ILC_MASK));
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 4);
  EXPECT_EQ(cy, 3);

  struct Case {
    const char* name;
    UINT style;
    COLORREF bk;
    COLORREF diagonal, rest;  // what lands on the diagonal and elsewhere, drawn over white
  };
  const Case cases[] = {
      {"transparent", ILD_TRANSPARENT, kBlue, RGB(255, 255, 255), kGreen},
      {"normal without background colour", ILD_NORMAL, CLR_NONE, RGB(255, 255, 255), kGreen},
      {"normal over the background colour", ILD_NORMAL, kBlue, kBlue, kGreen},
      {"image only", ILD_IMAGE, CLR_NONE, RGB(0, 0, 0), kGreen},
      {"mask", ILD_MASK, CLR_NONE, RGB(255, 255, 255), RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    list.SetBkColor(c.bk);
    RgbCanvas canvas(10, 10);
    ASSERT_TRUE(list.Draw(&canvas.dc, 1, CPoint(3, 2), c.style)) << c.name;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(canvas.At(3 + x, 2 + y), x == y ? c.diagonal : c.rest) << c.name << " " << x << "," << y;
    EXPECT_EQ(canvas.At(7, 2), RGB(255, 255, 255)) << c.name;  // nothing outside the image
    EXPECT_EQ(canvas.At(3, 5), RGB(255, 255, 255)) << c.name;
    EXPECT_EQ(canvas.dc.GetBkColor(), RGB(255, 255, 255)) << c.name;  // the context's colours are kept
  }
  EXPECT_EQ(list.GetBkColor(), CLR_NONE);
  RgbCanvas canvas(4, 4);
  EXPECT_FALSE(list.Draw(&canvas.dc, 3, CPoint(0, 0), ILD_NORMAL));
  EXPECT_FALSE(list.Draw(&canvas.dc, -1, CPoint(0, 0), ILD_NORMAL));
}

TEST(ImageList, IconsReplaceRemoveAndInfo) {
  CImageList list;
  ASSERT_TRUE(MakeList(list, ILC_COLOR32 | ILC_MASK));

  // An extracted icon draws as the image does, and adds back as the same image.
  HICON icon = list.ExtractIcon(2);
  ASSERT_TRUE(icon);
  RgbCanvas a(6, 5), b(6, 5);
  ::DrawIconEx(a.dc.GetSafeHdc(), 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL);
  list.Draw(&b.dc, 2, CPoint(1, 1), ILD_TRANSPARENT);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(a.At(x, y), b.At(x, y)) << x << "," << y;
  ASSERT_EQ(list.Add(icon), 3);
  RgbCanvas c(6, 5);
  list.Draw(&c.dc, 3, CPoint(1, 1), ILD_TRANSPARENT);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(c.At(x, y), b.At(x, y)) << x << "," << y;

  // Replacing image 0 by the icon (blue) leaves the others in place.
  EXPECT_EQ(list.Replace(0, icon), 0);
  ::DestroyIcon(icon);
  RgbCanvas d(4, 3);
  list.Draw(&d.dc, 0, CPoint(0, 0), ILD_TRANSPARENT);
  EXPECT_EQ(d.At(1, 0), kBlue);
  EXPECT_EQ(d.At(1, 1), RGB(255, 255, 255));

  IMAGEINFO info{};
  ASSERT_TRUE(list.GetImageInfo(1, &info));
  EXPECT_TRUE(info.hbmImage && info.hbmMask);
  EXPECT_EQ(CRect(info.rcImage), CRect(0, 0, 4, 3));
  EXPECT_FALSE(list.GetImageInfo(4, &info));

  EXPECT_TRUE(list.Remove(1));
  EXPECT_EQ(list.GetImageCount(), 3);
  RgbCanvas e(4, 3);
  list.Draw(&e.dc, 1, CPoint(0, 0), ILD_TRANSPARENT);  // the former image 2
  EXPECT_EQ(e.At(1, 0), kBlue);
  EXPECT_FALSE(list.Remove(3));
  EXPECT_TRUE(list.Remove(-1));
  EXPECT_EQ(list.GetImageCount(), 0);
  EXPECT_EQ(list.Replace(0, static_cast<HICON>(nullptr)), -1);
}

TEST(ImageList, UnmaskedListsAreOpaqueAndHandlesMove) {
  CImageList list;
  ASSERT_TRUE(MakeList(list, ILC_COLOR24));  // no mask: the key colour is an ordinary colour
  RgbCanvas canvas(4, 3);
  list.Draw(&canvas.dc, 0, CPoint(0, 0), ILD_TRANSPARENT);
  EXPECT_EQ(canvas.At(0, 0), kKey);
  EXPECT_EQ(canvas.At(1, 0), kRed);
  IMAGEINFO info{};
  ASSERT_TRUE(list.GetImageInfo(0, &info));
  EXPECT_EQ(info.hbmMask, nullptr);

  CImageList other;
  HIMAGELIST h = list.Detach();
  EXPECT_FALSE(list.GetSafeHandle());
  EXPECT_EQ(list.GetImageCount(), 0);
  ASSERT_TRUE(other.Attach(h));
  EXPECT_EQ(other.GetImageCount(), 3);
  EXPECT_FALSE(other.Attach(h));  // already holds a list
  EXPECT_FALSE(list.Create(0, 3, ILC_COLOR24, 0, 1));
}

TEST(ImageList, DisabledImageIsShadowOverHighlightOffsetByOne) {
  CImageList list;
  ASSERT_TRUE(MakeList(list, ILC_COLOR24 | ILC_MASK));
  CSize size;
  ASSERT_TRUE(list.GetImageSize(size));
  EXPECT_EQ(size, CSize(4, 3));
  // Image 2 is blue (dark) but for its transparent diagonal: every other pixel takes the shadow colour,
  // and the highlight shows only one pixel down and right of a dark pixel that is not dark itself.
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  RgbCanvas canvas(8, 8);
  canvas.dc.FillSolidRect(0, 0, 8, 8, RGB(1, 2, 3));
  ASSERT_TRUE(list.DrawDisabled(&canvas.dc, 2, CPoint(1, 1)));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool dark = x != y;
      const bool lit = x >= 1 && y >= 1 && (x - 1) != (y - 1);  // the pixel up and left is dark
      EXPECT_EQ(canvas.At(1 + x, 1 + y), dark ? shadow : lit ? light : RGB(1, 2, 3)) << x << "," << y;
    }
  EXPECT_EQ(canvas.At(5, 4), RGB(1, 2, 3));  // the highlight stays inside the image
  EXPECT_FALSE(list.DrawDisabled(&canvas.dc, 3, CPoint(0, 0)));
  EXPECT_FALSE(list.DrawDisabled(nullptr, 0, CPoint(0, 0)));
}
