// Drawing helpers: colour arithmetic, HLS, companion and contrast indexes, gripper, thick frame,
// double buffering, control-point sorting, sizes scaled to a device's resolution.
#include <gtest/gtest.h>

#include <QImage>

#include "DeviceScaling.h"
#include "GdiObject.h"
#include "GdiQt.h"
#include "KXDrawing.h"
#include "KXPalette.h"

// Calls the drawing helpers directly and compares the results with values worked out by hand.
// Colour and index functions are checked by what they return; those that paint get a Canvas, a
// white bitmap in a memory context, where a pixel still white shows that nothing was painted.
// Buffered painting is compared with the same painting done directly, and device scaling is tried
// on an image context and on a printer context of 600 dots per inch.
TEST(Drawing, LightenDarkenAndOutOfRangeFractions) {
  EXPECT_EQ(LightenColour(0.75, RGB(255, 255, 255)), RGB(255, 255, 255));
  EXPECT_EQ(DarkenColour(0.02, RGB(200, 200, 200)), RGB(196, 196, 196));
  // Each channel goes that share of the way to 255 and is cut to a whole number: 0 + 127.5 gives
  // 127, 100 + 77.5 gives 177, and 255 stays.
  EXPECT_EQ(LightenColour(0.5, RGB(0, 100, 255)), RGB(127, 177, 255));
  for (double f : {0.0, -0.5, 1.5}) {
    EXPECT_EQ(LightenColour(f, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(DarkenColour(f, RGB(1, 2, 3)), RGB(1, 2, 3));
  }
  EXPECT_EQ(DarkenColour(1.0, RGB(9, 99, 199)), RGB(0, 0, 0));
}

TEST(Drawing, HlsPackingAndRoundTrip) {
  // Pure red: the red formula gives 360 degrees, which stays (only hues above 360 wrap): byte 255;
  // lightness 0.5 and saturation 1.
  EXPECT_EQ(ColourToHLS(RGB(255, 0, 0)), 255u | (127u << 8) | (255u << 16));
  // Blue wins ties with green: cyan takes the blue formula (hue 180 degrees -> 127).
  EXPECT_EQ(ColourToHLS(RGB(0, 255, 255)) & 0xFF, 127u);
  EXPECT_EQ(ColourToHLS(RGB(90, 90, 90)), 0u | (90u << 8));
  EXPECT_EQ(HLSToColour(90u << 8), RGB(90, 90, 90));
  for (COLORREF c : {RGB(255, 0, 0), RGB(0, 128, 255), RGB(200, 30, 90), RGB(10, 240, 20)}) {
    COLORREF back = HLSToColour(ColourToHLS(c));
    // Bytes truncate at both ends: a few units of error per channel.
    EXPECT_NEAR(GetRValue(back), GetRValue(c), 8);
    EXPECT_NEAR(GetGValue(back), GetGValue(c), 8);
    EXPECT_NEAR(GetBValue(back), GetBValue(c), 8);
  }
}

TEST(Drawing, CompanionAndContrastIndexes) {
  // Pairs of index and expected companion. Some point at each other, such as 20 and 21, others
  // form a chain, 31 to 28 to 27, and -1 falls back to 24.
  const int shade[][2] = {{0, 2}, {7, 3}, {6, 4}, {8, 10}, {12, 13}, {13, 11}, {14, 22}, {15, 8}, {23, 17},
                          {18, 19}, {20, 21}, {21, 20}, {22, 14}, {31, 28}, {28, 27}, {29, 30}, {30, 29},
                          {34, 33}, {33, 34}, {38, 36}, {39, 38}, {40, 24}, {-1, 24}};
  for (auto& p : shade) EXPECT_EQ(GetShadeColourIndex(p[0]), p[1]) << p[0];
  const int contrast[][2] = {{10, 24}, {40, 24}, {3, 0}, {0, 6}, {39, 6}, {6, 0}, {99, 24}};
  for (auto& p : contrast) EXPECT_EQ(GetContrastColourIndex(p[0]), p[1]) << p[0];
}

TEST(Drawing, ControlPointSortMovesCurrentIndex) {
  CKXPalette pal;
  pal.m_arrCtrlPoints.RemoveAll();
  // Red repeats the position, so a point can still be recognised after it has moved.
  for (BYTE pos : {200, 10, 120}) pal.AddControlPoint(pos, pos, 0, 0);
  int current = 0;
  // The index is updated in place to follow its point: the one at 200 goes from index 0 to 2.
  SortPaletteControlPoints(&pal, current);
  ASSERT_EQ(pal.m_arrCtrlPoints.GetSize(), 3);
  EXPECT_EQ(pal.m_arrCtrlPoints[0].nPosition, 10);
  EXPECT_EQ(pal.m_arrCtrlPoints[1].nPosition, 120);
  EXPECT_EQ(pal.m_arrCtrlPoints[2].nPosition, 200);
  EXPECT_EQ(current, 2);
  EXPECT_EQ(pal.m_arrCtrlPoints[current].nRed, 200);
}

namespace {

struct Canvas {
  CDC dc;
  CBitmap bmp;
  CBitmap* old = nullptr;
  Canvas(int w, int h) {
    // A 32-bit bitmap: compatible with the screen, not with the fresh memory context (monochrome).
    HDC screen = ::GetDC(nullptr);
    dc.CreateCompatibleDC(nullptr);
    bmp.CreateCompatibleBitmap(CDC::FromHandle(screen), w, h);
    ::ReleaseDC(nullptr, screen);
    old = dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
  }
  COLORREF At(int x, int y) { return dc.GetPixel(x, y); }
};

}  // namespace

TEST(Drawing, GripperLinesEveryTwoPixels) {
  Canvas c(40, 40);
  // Lines fall on rows 6 to 22 in steps of 2, since 30 - 6 = 24 is already outside.
  DrawGripper(CRect(0, 0, 20, 30), &c.dc);
  COLORREF grey = ::GetSysColor(COLOR_GRAYTEXT), bar = ::GetSysColor(COLOR_MENUBAR);
  EXPECT_EQ(c.At(4, 6), grey);
  EXPECT_EQ(c.At(7, 6), grey);
  EXPECT_EQ(c.At(8, 6), bar);  // 4 pixels wide
  EXPECT_EQ(c.At(4, 7), bar);  // every other row
  EXPECT_EQ(c.At(4, 22), grey);
  EXPECT_EQ(c.At(4, 24), bar);  // inset 6 from the bottom
  EXPECT_EQ(c.At(25, 5), RGB(255, 255, 255));
  DrawGripper(CRect(0, 0, 5, 5), nullptr);  // no context: nothing
}

TEST(Drawing, ThickFrameRingsAndInnerColours) {
  Canvas c(30, 30);
  DrawThickFrame(CRect(0, 0, 20, 20), RGB(255, 0, 0), RGB(0, 0, 255), CRect(3, 3, 17, 17), RGB(0, 255, 0),
                 RGB(0, 0, 0), &c.dc);
  // The outer ring fills the gap of 3 pixels between the rectangles: columns 0 to 2 on the left
  // and 17 to 19 on the right.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c.At(i, 10), RGB(255, 0, 0)) << i;
    EXPECT_EQ(c.At(19 - i, 10), RGB(0, 0, 255)) << i;
  }
  EXPECT_EQ(c.At(3, 10), RGB(0, 255, 0));
  // Right edges are exclusive, so the inner rectangle ending at 17 has its last column at 16.
  EXPECT_EQ(c.At(16, 10), RGB(0, 0, 0));
  EXPECT_EQ(c.At(10, 10), RGB(255, 255, 255));
}

TEST(Drawing, BufferedDrawingLandsInTargetRectangleOnly) {
  Canvas direct(60, 50), buffered(60, 50);
  CRect rc(10, 5, 50, 40);
  // Paints beyond rc on all sides and in canvas coordinates, so the buffer must neither spill over
  // nor shift the red block by rc's corner.
  auto paint = [&](CDC* dc) {
    dc->FillSolidRect(0, 0, 60, 50, RGB(0, 0, 200));
    dc->FillSolidRect(20, 10, 10, 10, RGB(250, 0, 0));
  };
  paint(&direct.dc);
  {
    // The block ends the buffer's life before the target's pixels are compared.
    CBufferDC buf(&buffered.dc, &rc);
    paint(&buf);
  }
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) {
      bool inside = rc.PtInRect(CPoint(x, y));
      COLORREF expect = inside ? direct.At(x, y) : RGB(255, 255, 255);
      ASSERT_EQ(buffered.At(x, y), expect) << x << "," << y;
    }
  Canvas red(10, 10);
  CRect r(2, 2, 5, 5);
  FillRectRed(&red.dc, &r);
  EXPECT_EQ(red.At(3, 3), RGB(255, 0, 0));
  EXPECT_EQ(red.At(5, 5), RGB(255, 255, 255));
}

TEST(DeviceScaling, HelpersScaleFromTheScreenResolution) {
  QImage image(10, 10, QImage::Format_RGB32);
  CDC screen;
  ASSERT_TRUE(screen.CreateOnImage(&image));
  EXPECT_EQ(ScaleLengthToDeviceDpi(&screen, 0.1), 1);  // never 0
  EXPECT_EQ(ScaleLengthToDeviceDpi(&screen, 2.5), 3);
  EXPECT_EQ(ScaleYToDeviceDpi(&screen, 10), 10);
  CDC printer;
  ASSERT_TRUE(printer.Attach(QGdiCreatePrinterIC(600, 4960, 7016)));
  // 600 / 96 is 6.25 device pixels per unit: 10 gives 62.5, rounded up to 63, and a length of 1.0
  // gives 6.25, rounded down to 6.
  EXPECT_EQ(ScaleYToDeviceDpi(&printer, 10), 63);
  EXPECT_EQ(ScaleLengthToDeviceDpi(&printer, 1.0), 6);
  EXPECT_EQ(ScaleXPairToDeviceDpi(&printer, 96, 48), std::make_pair(600, 300));
  EXPECT_EQ(CRect(ScaleRectToDeviceDpi(&printer, 0, 96, 192, 960)), CRect(0, 600, 1200, 6000));
}
