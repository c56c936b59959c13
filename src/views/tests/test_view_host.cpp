// The contract between a view and its host: the view is a visible, disabled child, so the mouse over
// it reaches the host in the host's coordinates; the host forwards it to the view.
#include "ObjectView.h"
#include "TestInput.h"
#include "ViewTestHost.h"

using namespace view_test;

TEST(ViewHost, MouseOverADisabledViewReachesTheHostInItsCoordinates) {
  CDocumentPalettes palettes;
  CTestHost host;
  ASSERT_TRUE(host.Make(300, 200));
  auto surface = MakeSurface(50, 50);
  CSurfaceView view;
  ASSERT_TRUE(view.Create(surface.get(), 20, 30, 220, 180, 1, 1, 0.0, 0.0, &host, 1000));
  host.views.push_back(&view);
  view.m_nZoomWindowState = 1;  // the first left button release records a corner
  QTestMouseMove(&view, CPoint(5, 6));
  QTestMouseButton(&view, CPoint(40, 50), 1, true);
  QTestMouseButton(&view, CPoint(40, 50), 1, false);
  EXPECT_EQ(host.received, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(view.m_ptMouse, CPoint(5, 6));
  EXPECT_EQ(view.m_ptFirstCorner, CPoint(40, 50));
  // An enabled child keeps its own mouse.
  view.EnableWindow(TRUE);
  host.received.clear();
  QTestMouseMove(&view, CPoint(5, 6));
  EXPECT_TRUE(host.received.empty());
}

TEST(ViewHost, BaseViewAnswersNothingUntilCreated) {
  CObjectView v;
  EXPECT_FALSE(v.IsCreated());
  EXPECT_EQ(v.GetMask(), nullptr);
  EXPECT_EQ(v.GetSnake(0), nullptr);
  EXPECT_EQ(v.GetMainSnake(), nullptr);
  EXPECT_EQ(v.GetSnakeCount(), 0);
  EXPECT_EQ(v.GetStudiable(), nullptr);
  EXPECT_EQ(v.GetZoomDivisions(), 0);
  EXPECT_EQ(v.GetDragMode(), 0);
  struct Case {
    int mode;
    bool automaticOrFull;
  };
  for (Case c : {Case{0, true}, Case{1, false}, Case{2, true}}) {
    v.m_ZPrefs.m_nRangeMode = c.mode;
    EXPECT_EQ(!!v.IsRangeAutomaticOrFull(), c.automaticOrFull) << c.mode;
  }
  v.SetAutomaticRange();
  EXPECT_EQ(v.m_ZPrefs.m_nRangeMode, 0);
}

TEST(ViewHost, DragRectangleDrawnOnTheWindowErasesItselfByXor) {
  CTestHost host;
  ASSERT_TRUE(host.Make(120, 100));
  {
    CClientDC dc(&host);
    dc.FillSolidRect(0, 0, 120, 100, RGB(10, 200, 30));
  }
  const QImage before = QWindowSurface(host.m_hWnd)->copy();
  CBrush white;
  white.CreateSolidBrush(RGB(255, 255, 255));
  const CRect a(10, 10, 60, 50), b(20, 15, 90, 70);
  {
    CClientDC dc(&host);
    dc.DrawDragRect(&a, CSize(1, 1), nullptr, CSize(1, 1), &white, &white);
  }
  QImage drawn = *QWindowSurface(host.m_hWnd);
  // The frame's pixels are inverted, the inside is not.
  EXPECT_EQ(PixelOf(drawn, 10, 30), RGB(245, 55, 225));
  EXPECT_EQ(PixelOf(drawn, 59, 49), RGB(245, 55, 225));
  EXPECT_EQ(PixelOf(drawn, 30, 30), RGB(10, 200, 30));
  EXPECT_EQ(PixelOf(drawn, 60, 30), RGB(10, 200, 30));
  {
    CClientDC dc(&host);
    dc.DrawDragRect(&b, CSize(1, 1), &a, CSize(1, 1), &white, &white);  // moves the band
  }
  drawn = *QWindowSurface(host.m_hWnd);
  EXPECT_EQ(PixelOf(drawn, 10, 30), RGB(10, 200, 30));
  EXPECT_EQ(PixelOf(drawn, 20, 40), RGB(245, 55, 225));
  {
    CClientDC dc(&host);
    dc.DrawDragRect(nullptr, CSize(1, 1), &b, CSize(1, 1), &white, &white);
  }
  EXPECT_EQ(*QWindowSurface(host.m_hWnd), before);
}
