// Painting: WM_PAINT over the update region into the surface, client contexts drawing at once.
#include <gtest/gtest.h>

#include <QImage>

#include "AppGui.h"
#include "MsgMap.h"
#include "WndDC.h"

namespace {

// Checks what ends up in a window's surface by reading pixels back after painting, drawing
// directly, printing and scrolling. CPaintWnd fills its whole client with one colour from its
// paint handler and records the paint count and rcPaint, so a pixel that keeps an older colour
// shows that the update region clipped the fill. Three of the tests call Invalidate and then
// UpdateWindow to get a known surface, draw on it through a CClientDC held in its own block, and
// compare.
class CPaintWnd : public CWnd {
 public:
  int paints = 0;
  CRect lastPaint;
  COLORREF colour = RGB(255, 0, 0);
  void OnPaint() {
    CPaintDC dc(this);
    ++paints;
    lastPaint = dc.m_ps.rcPaint;
    // Paints the whole client red: only the update region may change.
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, colour);
  }

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPaintWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

QRgb Pixel(const CWnd& w, int x, int y) { return QWindowSurface(w.m_hWnd)->pixel(x, y) & 0xFFFFFF; }

}  // namespace

TEST(Paint, UpdateRegionOnlyAndValidatedAfterPaint) {
  CPaintWnd w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)), u"p",
                         WS_POPUP, 0, 0, 100, 80, nullptr, nullptr));
  w.Invalidate();
  w.UpdateWindow();
  EXPECT_EQ(w.paints, 1);
  EXPECT_EQ(w.lastPaint, CRect(0, 0, 100, 80));
  EXPECT_EQ(Pixel(w, 50, 40), 0xFF0000u);
  {
    // Covers the red of the first paint with blue, so that red found later can only come from the
    // second paint.
    CClientDC dc(&w);
    dc.FillSolidRect(0, 0, 100, 80, RGB(0, 0, 255));
  }
  // Right and bottom are exclusive: x 10 to 19, y 10 to 29. So (15, 15) must turn red again while
  // (25, 15) stays blue.
  CRect part(10, 10, 20, 30);
  w.InvalidateRect(&part, FALSE);
  w.UpdateWindow();
  EXPECT_EQ(w.paints, 2);
  EXPECT_EQ(w.lastPaint, part);
  EXPECT_EQ(Pixel(w, 15, 15), 0xFF0000u);
  EXPECT_EQ(Pixel(w, 25, 15), 0x0000FFu);  // outside the update region: untouched
  w.UpdateWindow();                         // nothing invalid: no paint
  EXPECT_EQ(w.paints, 2);
  w.DestroyWindow();
}

TEST(Paint, HiddenWindowWithItsChildrenPrintedIntoAContext) {
  CPaintWnd w, child;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr));
  child.colour = RGB(0, 0, 255);
  // The child covers x 10 to 39 and y 20 to 34 of its parent, so (25, 27) falls inside it and (5,
  // 5) does not.
  ASSERT_TRUE(child.CreateEx(0, AfxRegisterWndClass(0), u"c", WS_CHILD | WS_VISIBLE, 10, 20, 30, 15, w.m_hWnd, nullptr));
  w.Invalidate();
  child.Invalidate();
  // Larger than the 100 by 80 window, so the white left at (100, 80) shows that printing stops at
  // the window's edge.
  QImage img(140, 100, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  EXPECT_FALSE(w.IsWindowVisible());
  EXPECT_TRUE(PrintWindow(w.m_hWnd, dc.m_hDC, PW_CLIENTONLY));
  EXPECT_FALSE(PrintWindow(nullptr, dc.m_hDC, 0));
  EXPECT_FALSE(PrintWindow(w.m_hWnd, nullptr, 0));
  dc.DeleteDC();
  EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(img.pixel(25, 27) & 0xFFFFFF, 0x0000FFu);  // the child, at its place
  EXPECT_EQ(img.pixel(99, 79) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(img.pixel(100, 80) & 0xFFFFFF, 0xFFFFFFu);  // nothing beyond the window
  EXPECT_FALSE(w.IsWindowVisible());
  w.DestroyWindow();
}

TEST(Paint, FocusRectangleDrawnTwiceLeavesSurfaceUnchanged) {
  CPaintWnd w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP, 0, 0, 120, 90, nullptr, nullptr));
  w.Invalidate();
  w.UpdateWindow();
  {
    CClientDC dc(&w);
    dc.FillSolidRect(30, 20, 40, 40, RGB(10, 200, 30));
  }
  QImage before = *QWindowSurface(w.m_hWnd);
  // The rectangle crosses two colours: its right and bottom edges run partly over the green block,
  // which starts at (30, 20). Drawing it twice must restore both colours.
  CRect focus(5, 5, 70, 50);
  {
    CClientDC dc(&w);
    dc.DrawFocusRect(&focus);
  }
  EXPECT_NE(*QWindowSurface(w.m_hWnd), before);  // drawn at once, outside any paint
  {
    CClientDC dc(&w);
    dc.DrawFocusRect(&focus);
  }
  EXPECT_EQ(*QWindowSurface(w.m_hWnd), before);
  w.DestroyWindow();
}

TEST(Paint, ScrollWindowMovesContentsAndInvalidatesWhatItUncovers) {
  CPaintWnd w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  w.Invalidate();
  w.UpdateWindow();
  {
    CClientDC dc(&w);
    dc.FillSolidRect(0, 0, 100, 100, RGB(0, 0, 255));
    // A green band on rows 50 to 59. Scrolled up by 20 it lies on rows 30 to 39, where row 35 is
    // sampled, and the bottom 20 rows, 80 to 99, become the update region.
    dc.FillSolidRect(0, 50, 100, 10, RGB(0, 255, 0));
  }
  w.ScrollWindow(0, -20);
  EXPECT_EQ(Pixel(w, 5, 35), 0x00FF00u);
  CRect upd;
  EXPECT_TRUE(w.GetUpdateRect(&upd));
  EXPECT_EQ(upd, CRect(0, 80, 100, 100));
  w.DestroyWindow();
}
