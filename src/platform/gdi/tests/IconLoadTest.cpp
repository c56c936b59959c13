// Icons read from icon-file bytes and from the program's resources.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <vector>

#include "GdiTestSupport.h"
#include "Resources.h"

namespace {

// Appends the low 16 bits of x, least significant byte first, the order icon files use: 0x0102
// goes in as 02 01.
void Put16(std::vector<BYTE>& v, UINT x) {
  v.push_back(BYTE(x));
  v.push_back(BYTE(x >> 8));
}
void Put32(std::vector<BYTE>& v, DWORD x) {
  for (int i = 0; i < 4; ++i) v.push_back(BYTE(x >> (8 * i)));
}

// One image: a packed DIB of w x h (bpp 24 or 32) filled with colour, its top-left pixel transparent
// through the mask (bpp 24) or through alpha 0 (bpp 32); or a PNG of that picture.
struct Image {
  // ImageBytes handles bpp 24 and 32 only. IconFile stores w and h as one byte each, so an image
  // must stay under 256 pixels a side for its directory entry to tell the truth.
  int w, h, bpp;
  // Held as 0xRRGGBB, the reverse of COLORREF's byte order: kIcoRed, 0xC80000, is compared with
  // RGB(200, 0, 0).
  QRgb colour;
  bool png = false;
};

// Builds the bytes one directory entry points at. A PNG goes in whole, with no DIB header or mask;
// otherwise the result is a 40-byte header, the colour rows and then the 1-bit mask rows.
std::vector<BYTE> ImageBytes(const Image& im) {
  std::vector<BYTE> v;
  if (im.png) {
    QImage q(im.w, im.h, QImage::Format_ARGB32);
    q.fill(im.colour | 0xFF000000u);
    q.setPixel(0, 0, 0);
    QByteArray a;
    QBuffer buf(&a);
    buf.open(QIODevice::WriteOnly);
    q.save(&buf, "PNG");
    return std::vector<BYTE>(a.begin(), a.end());
  }
  Put32(v, 40);
  Put32(v, DWORD(im.w));
  // An icon's DIB header counts the colour rows and the mask rows together, so a 4 x 3 image
  // states a height of 6.
  Put32(v, DWORD(im.h * 2));
  Put16(v, 1);
  Put16(v, UINT(im.bpp));
  // The header's remaining 24 bytes, which bring it to 40; zero compression means plain,
  // uncompressed pixels.
  for (int i = 0; i < 6; ++i) Put32(v, 0);
  // Rows of both parts are padded to 4 bytes: 5 pixels at 24 bits take 15 bytes and a stride of
  // 16, and their mask row takes 4 bytes though it needs only 5 bits.
  const int bytes = im.bpp / 8, stride = (im.w * bytes + 3) & ~3, maskStride = ((im.w + 31) / 32) * 4;
  for (int y = im.h - 1; y >= 0; --y) {  // bottom-up
    for (int x = 0; x < im.w; ++x) {
      const bool clear = x == 0 && y == 0;
      v.push_back(BYTE(qBlue(im.colour)));
      v.push_back(BYTE(qGreen(im.colour)));
      v.push_back(BYTE(qRed(im.colour)));
      if (bytes == 4) v.push_back(clear ? 0 : 255);
    }
    v.resize(v.size() + size_t(stride - im.w * bytes), 0);
  }
  // The mask is bottom-up as well, so the top row, the one with y == 0, is written last.
  for (int y = im.h - 1; y >= 0; --y) {
    std::vector<BYTE> row(size_t(maskStride), 0);
    // The highest bit of a mask byte is its leftmost pixel, and a set bit means transparent. At 32
    // bits the mask stays zero, so only the alpha can make the corner transparent.
    if (y == 0 && im.bpp == 24) row[0] = 0x80;
    v.insert(v.end(), row.begin(), row.end());
  }
  return v;
}

// Lays out the 6-byte header, one 16-byte directory entry for each image, then the image data in
// the same order. The data is built first because the entries state its sizes and offsets.
std::vector<BYTE> IconFile(const std::vector<Image>& images) {
  std::vector<BYTE> v;
  Put16(v, 0);
  Put16(v, 1);
  Put16(v, UINT(images.size()));
  std::vector<std::vector<BYTE>> data;
  for (const Image& im : images) data.push_back(ImageBytes(im));
  // Offsets count from the start of the file: with two images the first begins at 6 + 32 = 38, and
  // each later one where the previous ends.
  DWORD at = DWORD(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    v.push_back(BYTE(images[i].w));
    v.push_back(BYTE(images[i].h));
    v.push_back(0);
    v.push_back(0);
    Put16(v, 1);
    Put16(v, UINT(images[i].bpp));
    Put32(v, DWORD(data[i].size()));
    Put32(v, at);
    at += DWORD(data[i].size());
  }
  for (const auto& d : data) v.insert(v.end(), d.begin(), d.end());
  return v;
}

// The icon drawn on white: its size and the colours of its top-left and bottom-right pixels.
struct Drawn {
  int w = 0, h = 0;
  COLORREF corner = 0, inside = 0;
};
// Measures the icon through its mask bitmap, then draws it at its own size. A handle that
// GetIconInfo refuses gives a Drawn of all zeros.
Drawn Draw(HICON icon) {
  Drawn d;
  ICONINFO ii{};
  if (!::GetIconInfo(icon, &ii)) return d;
  BITMAP bm{};
  ::GetObject(ii.hbmMask, sizeof bm, &bm);
  d.w = bm.bmWidth;
  // An icon without a colour bitmap keeps two masks stacked in one bitmap, so its real height is
  // half of it.
  d.h = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
  ::DeleteObject(ii.hbmMask);
  // GetIconInfo hands out bitmaps that belong to the caller; without these deletes each call would
  // leak them.
  if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
  RgbCanvas c(d.w, d.h);
  ::DrawIconEx(c.dc.m_hDC, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  d.corner = c.At(0, 0);
  d.inside = c.At(d.w - 1, d.h - 1);
  return d;
}

constexpr QRgb kIcoRed = 0xC80000, kIcoBlue = 0x0000C8, kIcoGreen = 0x00C800;

}  // namespace

TEST(IconLoad, ImagesOfEveryFormKeepTheirTransparencyAndTheNearestSizeIsTaken) {
  struct Case {
    const char* name;
    std::vector<Image> images;
    // The size asked for, used for both width and height; 0 asks for none. The w below is the
    // width the icon must then have.
    int cx;
    int w;
    COLORREF inside;
  };
  const Case cases[] = {
      {"masked 24-bit", {{4, 3, 24, kIcoRed}}, 0, 4, RGB(200, 0, 0)},
      {"alpha 32-bit", {{5, 5, 32, kIcoBlue}}, 0, 5, RGB(0, 0, 200)},
      {"png", {{6, 6, 32, kIcoGreen, true}}, 0, 6, RGB(0, 200, 0)},
      {"no size: the first", {{4, 4, 24, kIcoRed}, {8, 8, 24, kIcoGreen}}, 0, 4, RGB(200, 0, 0)},
      {"exact size", {{4, 4, 24, kIcoRed}, {8, 8, 24, kIcoGreen}}, 8, 8, RGB(0, 200, 0)},
      {"nearest, scaled", {{4, 4, 24, kIcoRed}, {16, 16, 24, kIcoGreen}}, 6, 6, RGB(200, 0, 0)},
  };
  // In the scaled case 6 is 2 away from the 4-pixel image and 10 away from the 16-pixel one, so
  // the red image is taken and enlarged to 6.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BYTE> file = IconFile(c.images);
    HICON icon = QGdiIconFromIcoBytes(file.data(), file.size(), c.cx, c.cx, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr);
    const Drawn d = Draw(icon);
    EXPECT_EQ(d.w, c.w);
    EXPECT_EQ(d.inside, c.inside);
    if (c.cx == 0) {
      EXPECT_EQ(d.corner, RGB(255, 255, 255));  // transparent
    }
    ::DestroyIcon(icon);
  }
}

TEST(IconLoad, DamagedFilesGiveNoIcon) {
  const std::vector<BYTE> good = IconFile({{4, 4, 24, kIcoRed}, {5, 5, 32, kIcoBlue}});
  // The header and two entries take 38 bytes. The first image takes 40 + 4 * 12 + 4 * 4 = 104, so
  // it ends at 142 of the file's 302 bytes.
  const size_t firstEnd = 6 + 32 + ImageBytes({4, 4, 24, kIcoRed}).size();
  for (size_t n = 0; n < good.size(); ++n) {
    // the first image is taken: a cut before its end leaves no icon, one after it does not matter
    HICON icon = QGdiIconFromIcoBytes(good.data(), n, 0, 0, 0);
    EXPECT_EQ(icon != nullptr, n >= firstEnd) << n;
    if (icon) ::DestroyIcon(icon);
  }
  auto bad = good;
  bad[2] = 3;  // neither icon nor cursor
  EXPECT_EQ(QGdiIconFromIcoBytes(bad.data(), bad.size(), 0, 0, 0), nullptr);
  bad = good;
  // Byte 12 of an entry starts its data offset. The offset goes from 38 to 240, which is still
  // inside the file, but 240 + 104 = 344 passes its end at 302.
  bad[6 + 12] = 0xF0;  // first image beyond the end
  EXPECT_EQ(QGdiIconFromIcoBytes(bad.data(), bad.size(), 0, 0, 0), nullptr);
  bad = good;
  // Byte 8 of the DIB header is the low byte of its height: 8 becomes 127, which cannot be split
  // into equal colour and mask halves.
  bad[6 + 32 + 8] = 0x7F;  // odd, huge double height
  EXPECT_EQ(QGdiIconFromIcoBytes(bad.data(), bad.size(), 0, 0, 0), nullptr);
}

TEST(IconLoad, ResourcesLoadByIdOrNameAndGreysTakeTheThreeDimensionalColours) {
  // Static because the resource tables below hold bare pointers into these bytes.
  static const std::vector<BYTE> grey = IconFile({{4, 4, 24, 0xC0C0C0}});
  static const std::vector<BYTE> red = IconFile({{4, 4, 24, kIcoRed}, {32, 32, 24, kIcoGreen}});
  static const QRcRawResource raw[] = {
      {QRC_TYPE_ICON, nullptr, 7, nullptr, u"res/grey.ico", grey.data(), UINT(grey.size())},
      {QRC_TYPE_ICON, nullptr, 0, u"RED", u"res/red.ico", red.data(), UINT(red.size())},
  };
  static const QResourceTables tables = {0x409, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, raw, 2};
  // The resource handle is shared state, so the old one is kept here and put back at the end.
  const HINSTANCE before = AfxGetResourceHandle();
  AfxSetResourceHandle(QResourceHandleFromTables(&tables));

  HICON plain = static_cast<HICON>(::LoadImage(nullptr, MAKEINTRESOURCE(7), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
  // LR_LOADMAP3DCOLORS turns the light grey RGB(192, 192, 192) into the system's face colour; the
  // plain load above must leave it alone.
  HICON mapped = static_cast<HICON>(::LoadImage(nullptr, MAKEINTRESOURCE(7), IMAGE_ICON, 0, 0, LR_LOADMAP3DCOLORS));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(Draw(plain).inside, RGB(192, 192, 192));
  EXPECT_EQ(Draw(mapped).inside, ::GetSysColor(COLOR_3DFACE));
  // The resource is stored as RED and asked for as red, so names must match without regard to
  // case.
  HICON big = ::LoadIcon(nullptr, u"red");  // the system size: the 32-pixel image
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(Draw(big).w, 32);
  EXPECT_EQ(Draw(big).inside, RGB(0, 200, 0));
  EXPECT_EQ(::LoadIcon(nullptr, MAKEINTRESOURCE(8)), nullptr);
  // Id 7 exists, but as an icon; asking for a bitmap must not find it.
  EXPECT_EQ(::LoadImage(nullptr, MAKEINTRESOURCE(7), IMAGE_BITMAP, 0, 0, 0), nullptr);
  for (HICON h : {plain, mapped, big}) ::DestroyIcon(h);
  AfxSetResourceHandle(before);
}

// An icon loaded by id is one handle for the process (a frame that loads one on every paint must not
// grow): the same handle each time, which DestroyIcon leaves able to draw; each instance its own.
TEST(IconLoad, ResourceIconsAreSharedPerInstanceAndSurviveDestroyIcon) {
  static const std::vector<BYTE> red = IconFile({{16, 16, 24, kIcoRed}, {32, 32, 24, kIcoRed}});
  static const std::vector<BYTE> blue = IconFile({{32, 32, 24, kIcoBlue}});
  static const QRcRawResource rawRed[] = {{QRC_TYPE_ICON, nullptr, 9, nullptr, u"res/a.ico", red.data(), UINT(red.size())},
                                          {QRC_TYPE_ICON, nullptr, 0, u"MARK", u"res/a.ico", red.data(), UINT(red.size())}};
  // The same id 9 as in the red table but another colour, so a handle shared across instances by
  // mistake would show in the drawing.
  static const QRcRawResource rawBlue[] = {{QRC_TYPE_ICON, nullptr, 9, nullptr, u"res/b.ico", blue.data(), UINT(blue.size())}};
  static const QResourceTables first = {0x409, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, rawRed, 2};
  static const QResourceTables second = {0x40C, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, rawBlue, 1};
  const HINSTANCE before = AfxGetResourceHandle();
  const HINSTANCE one = QResourceHandleFromTables(&first), two = QResourceHandleFromTables(&second);
  AfxSetResourceHandle(one);

  struct TLoad {
    const char* what;
    HANDLE (*load)(HINSTANCE);
    int size;
  };
  // The first two lambdas name HANDLE as their return type because LoadIcon returns HICON, and a
  // function pointer's return type must match exactly.
  const TLoad shared[] = {
      {"LoadIcon by id", [](HINSTANCE h) -> HANDLE { return ::LoadIcon(h, MAKEINTRESOURCE(9)); }, 32},
      {"LoadIcon by name", [](HINSTANCE h) -> HANDLE { return ::LoadIcon(h, u"mark"); }, 32},
      {"LR_SHARED at 16", [](HINSTANCE h) { return ::LoadImage(h, MAKEINTRESOURCE(9), IMAGE_ICON, 16, 16, LR_SHARED); }, 16},
  };
  std::vector<HANDLE> seen;
  for (const TLoad& c : shared) {
    HICON h = static_cast<HICON>(c.load(one));
    ASSERT_NE(h, nullptr) << c.what;
    EXPECT_EQ(h, c.load(one)) << c.what;
    EXPECT_EQ(h, c.load(nullptr)) << c.what << ": no instance reads the same resources";
    // The id, the name and the 16-pixel size must each have a handle of their own, even though the
    // id and the name lead to the same bytes.
    for (HANDLE other : seen) EXPECT_NE(h, other) << c.what;
    seen.push_back(h);
    EXPECT_TRUE(::DestroyIcon(h)) << c.what;
    EXPECT_EQ(h, c.load(one)) << c.what;
    const Drawn d = Draw(h);
    EXPECT_EQ(d.w, c.size) << c.what;
    EXPECT_EQ(d.inside, RGB(200, 0, 0)) << c.what;
  }
  // Another instance's icon of the same id is its own.
  AfxSetResourceHandle(two);
  HICON other = ::LoadIcon(two, MAKEINTRESOURCE(9));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, seen[0]);
  EXPECT_EQ(Draw(other).inside, RGB(0, 0, 200));
  AfxSetResourceHandle(one);
  // Loading from the second instance must not have displaced the first one's icon; seen[0] is the
  // one loaded by id.
  EXPECT_EQ(::LoadIcon(one, MAKEINTRESOURCE(9)), seen[0]);

  // Without LR_SHARED each load is the caller's own, and DestroyIcon frees it.
  HICON own = static_cast<HICON>(::LoadImage(one, MAKEINTRESOURCE(9), IMAGE_ICON, 16, 16, 0));
  HICON again = static_cast<HICON>(::LoadImage(one, MAKEINTRESOURCE(9), IMAGE_ICON, 16, 16, 0));
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, again);
  EXPECT_TRUE(::DestroyIcon(own));
  ICONINFO ii{};
  // A freed handle is no longer known, which shows that DestroyIcon really released this one,
  // unlike the shared icons above.
  EXPECT_FALSE(::GetIconInfo(own, &ii));
  ::DestroyIcon(again);
  AfxSetResourceHandle(before);
}
