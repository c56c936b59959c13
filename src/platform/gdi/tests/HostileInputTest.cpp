// Mutated metafiles and bitmap files: every reader refuses or copes, none reads out of bounds (the
// sanitiser build runs the same cases).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>

#include "BmpFile.h"
#include "GdiTestSupport.h"

namespace {

std::vector<BYTE> SampleMetafile() {
  CMetaFileDC mf;
  CRect frame(0, 0, 1000, 1000);
  mf.CreateEnhanced(nullptr, nullptr, &frame, nullptr);
  CPen pen(PS_DASH, 1, RGB(1, 2, 3));
  mf.SelectObject(&pen);
  mf.Rectangle(1, 1, 20, 20);
  POINT pts[4] = {{0, 0}, {10, 3}, {4, 9}, {1, 1}};
  mf.Polygon(pts, 4);
  mf.TextOut(2, 2, u"xyz", 3);
  CRgn rgn;
  rgn.CreateEllipticRgn(0, 0, 30, 30);
  mf.SelectClipRgn(&rgn);
  IndexedCanvas img(3, 3);
  mf.StretchBlt(0, 0, 9, 9, &img.dc, 0, 0, 3, 3, SRCCOPY);
  mf.TransparentBlt(0, 0, 9, 9, &img.dc, 0, 0, 3, 3, RGB(0, 0, 0));
  HENHMETAFILE h = mf.CloseEnhanced();
  std::vector<BYTE> b(::GetEnhMetaFileBits(h, 0, nullptr));
  ::GetEnhMetaFileBits(h, static_cast<UINT>(b.size()), b.data());
  ::DeleteEnhMetaFile(h);
  return b;
}

TEST(HostileInput, MutatedMetafilesReplayOrAreRefused) {
  const std::vector<BYTE> good = SampleMetafile();
  std::mt19937 rng(12345);
  RgbCanvas c(40, 40);
  CRect all(0, 0, 40, 40);
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<BYTE> b = good;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = rng() % b.size();
      switch (rng() % 3) {
        case 0: b[at] = BYTE(rng()); break;
        case 1: b[at] = 0xFF; break;
        default: b.resize(at + 1); break;
      }
    }
    HENHMETAFILE h = ::SetEnhMetaFileBits(static_cast<UINT>(b.size()), b.data());
    if (!h) continue;
    ++accepted;
    c.dc.PlayMetaFile(h, &all);
    ::DeleteEnhMetaFile(h);
  }
  EXPECT_GT(accepted, 0);
}

// A point size (tenths of a point) of any int on a context of any resolution: the height it makes is
// the size times the resolution over 720, rounded, held to the range of a height; never a product
// past an int.
TEST(HostileInput, PointFontHeightsAtTheEndsOfTheRange) {
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  const int dpi = dc.GetDeviceCaps(LOGPIXELSY);
  for (LONG tenths : {LONG(120), LONG(-120), LONG(0), LONG(INT_MAX), LONG(INT_MIN), LONG(INT_MIN + 1), LONG(INT_MAX / 96 + 1)}) {
    LOGFONT lf{};
    lf.lfHeight = tenths;
    CFont font;
    ASSERT_TRUE(font.CreatePointFontIndirect(&lf, &dc)) << tenths;
    LOGFONT made{};
    font.GetLogFont(&made);
    const double exact = std::fabs(std::round(static_cast<double>(tenths) * dpi / 720.0));
    EXPECT_EQ(made.lfHeight, -static_cast<LONG>(std::min(exact, 2147483647.0))) << tenths;
  }
}

TEST(HostileInput, MutatedBitmapFilesAreRefusedOrRead) {
  // a 5 x 3 8-bit file
  std::vector<BYTE> f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 4, 0, 0, 40, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 1, 0, 8, 0};
  f.resize(14 + 40 + 1024 + 24, 0);
  HBITMAP h = nullptr;
  ASSERT_EQ(CreateDIBFromBmpBytes(f.data(), f.size(), false, h), BmpResult::Ok);
  ::DeleteObject(h);
  std::mt19937 rng(777);
  for (int round = 0; round < 400; ++round) {
    std::vector<BYTE> b = f;
    size_t at = rng() % 54;  // the headers
    b[at] = BYTE(rng());
    if (rng() % 4 == 0) b.resize(rng() % b.size());
    h = nullptr;
    if (CreateDIBFromBmpBytes(b.data(), b.size(), rng() % 2 == 0, h) == BmpResult::Ok) ::DeleteObject(h);
  }
}

}  // namespace
