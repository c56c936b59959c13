// Mapping modes and clip rectangles given in logical units: units per inch of each fixed mode, the
// y axis pointing up, origins, and x and y scaled apart (every case has dx != dy, so a swap shows).
#include <gtest/gtest.h>

#include "GdiTestSupport.h"

namespace {

const COLORREF kInk = RGB(0, 0, 0);

TEST(MappingMode, FixedModesMapTheirUnitsPerInchToTheScreenResolutionWithYUp) {
  struct Case {
    int nMode;
    int nUnitsPerInch;  // 0: one unit per pixel, y down
  };
  const Case cases[] = {{MM_TEXT, 0},          {MM_LOMETRIC, 254},  {MM_HIMETRIC, 2540},
                        {MM_LOENGLISH, 100},   {MM_HIENGLISH, 1000}, {MM_TWIPS, 1440}};
  RgbCanvas c(8, 8);
  ASSERT_EQ(96, c.dc.GetDeviceCaps(LOGPIXELSX));
  ASSERT_EQ(96, c.dc.GetDeviceCaps(LOGPIXELSY));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nMode);
    c.dc.SetMapMode(k.nMode);
    c.dc.SetWindowOrg(10, 20);
    c.dc.SetViewportOrg(3, 7);
    // one inch right and two inches up (down in MM_TEXT, one pixel per unit)
    const int u = k.nUnitsPerInch;
    CPoint p = u ? CPoint(10 + u, 20 + 2 * u) : CPoint(10 + 96, 20 + 192);
    c.dc.LPtoDP(&p);
    EXPECT_EQ(CPoint(3 + 96, u ? 7 - 192 : 7 + 192), p);
    c.dc.DPtoLP(&p);
    EXPECT_EQ(u ? CPoint(10 + u, 20 + 2 * u) : CPoint(10 + 96, 20 + 192), p);
  }
}

TEST(MappingMode, ClipRectanglesAreLogicalAndFollowTheScale) {
  RgbCanvas c(60, 40);
  const int nSaved = c.dc.SaveDC();
  c.dc.SetMapMode(MM_ANISOTROPIC);
  c.dc.SetWindowExt(1, 1);
  c.dc.SetViewportExt(2, 3);  // device = 2 x + 4, 3 y + 2
  c.dc.SetViewportOrg(4, 2);
  c.dc.IntersectClipRect(0, 0, 10, 8);  // device (4, 2) - (24, 26)
  c.dc.ExcludeClipRect(2, 2, 4, 4);     // device (8, 8) - (12, 14)
  c.dc.OffsetClipRgn(1, 2);             // device by (2, 6)
  c.dc.IntersectClipRect(0, 0, 9, 20);  // keeps what is left of device x 22
  CRect box;
  c.dc.GetClipBox(&box);
  EXPECT_EQ(CRect(1, 2, 9, 10), box);
  EXPECT_TRUE(c.dc.PtVisible(1, 2));
  EXPECT_FALSE(c.dc.PtVisible(3, 4));  // inside the excluded hole
  c.dc.FillSolidRect(-10, -10, 100, 100, kInk);
  ASSERT_TRUE(c.dc.RestoreDC(nSaved));

  // Expected in device pixels: (6, 8) - (22, 32) less the hole (10, 14) - (14, 20).
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool bInside = x >= 6 && x < 22 && y >= 8 && y < 32 && !(x >= 10 && x < 14 && y >= 14 && y < 20);
      ASSERT_EQ(bInside, c.At(x, y) == kInk) << "pixel " << x << "," << y;
    }
}

}  // namespace
