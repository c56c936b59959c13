// The corner number: drawn blue in the top-right corner, left out when the window is too small.
#include <gtest/gtest.h>

#include <QImage>

#include "KXCornerNumber.h"
#include "WndDC.h"

namespace {

// Checks the corner number by counting pure blue pixels in parts of a window's surface after
// drawing. The alpha byte is masked off, and the area's edges are inclusive, as QRect's right and
// bottom are.
int BluePixels(const QImage& img, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == 0x0000FFu) ++n;
  return n;
}

}  // namespace

TEST(CornerNumber, DrawnInTopRightCornerOrLeftOut) {
  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), u"w", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
  w.Invalidate();
  w.UpdateWindow();
  EXPECT_EQ(DrawCornerNumber(&w, 42), 1);
  const QImage& img = *QWindowSurface(w.m_hWnd);
  EXPECT_GT(BluePixels(img, QRect(160, 0, 40, 14)), 5);
  EXPECT_EQ(BluePixels(img, QRect(0, 0, 150, 100)), 0);
  w.DestroyWindow();

  CWnd tiny;
  ASSERT_TRUE(tiny.CreateEx(0, AfxRegisterWndClass(0), u"t", WS_POPUP, 0, 0, 10, 8, nullptr, nullptr));
  tiny.Invalidate();
  tiny.UpdateWindow();
  // Returns 1 although nothing is drawn: a number that does not fit is no failure. Only the null
  // window below gives 0.
  EXPECT_EQ(DrawCornerNumber(&tiny, 12345), 1);
  EXPECT_EQ(BluePixels(*QWindowSurface(tiny.m_hWnd), QRect(0, 0, 10, 8)), 0);
  tiny.DestroyWindow();
  EXPECT_EQ(DrawCornerNumber(nullptr, 1), 0);
}
