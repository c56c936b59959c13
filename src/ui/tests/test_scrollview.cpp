// The scroll view base: bars by need and by user mode, exact thumb tracking past 16 bits, the wheel.
#include <gtest/gtest.h>

#include <set>

#include "AppGui.h"
#include "KXScrollView.h"
#include "UiServices.h"
#include "WndDC.h"

namespace {

// Drawing is left empty, and the using line makes the wheel handler public so that the tests can
// call it directly and see its return value.
class CTestView : public CKXScrollView {
 public:
  void OnDraw(CDC*) override {}
  using CKXScrollView::OnMouseWheel;
};

// The service callbacks below capture nothing, so they read their answers from these globals. A
// g_smooth of (-1, -1) means that no smooth scroll was asked for.
std::set<UINT> g_denied;
int g_screenMode = 0;
int g_userMode = 0;
int g_page = 1, g_pages = 3;
CPoint g_smooth(-1, -1);

// Installs the test's services and puts the defaults back at the end. It must be declared before
// the view, and before a test sets denied commands or modes, because the constructor clears those.
// The page numbers and g_smooth are not reset.
struct ServicesScope {
  ServicesScope() {
    auto& s = KXUiServices();
    s.pfnIsCommandAllowed = [](UINT id) -> BOOL { return g_denied.count(id) ? FALSE : TRUE; };
    s.pfnGetScreenMode = [] { return g_screenMode; };
    s.pfnGetUserMode = [] { return g_userMode; };
    s.pfnGetPageInfo = [](CKXScrollView*, int* c, int* n, int* h) -> BOOL {
      *c = g_page;
      *n = g_pages;
      *h = 1000;
      return TRUE;
    };
    s.pfnSmoothScrollTo = [](CKXScrollView*, int x, int y) { g_smooth = CPoint(x, y); };
    g_denied.clear();
    g_screenMode = g_userMode = 0;
  }
  ~ServicesScope() { KXUiServices() = CKXUiServices(); }
};

// A frame-less view of the given client size.
CTestView* MakeView(int cx, int cy) {
  auto* v = new CTestView;  // deletes itself when destroyed
  // A popup window without a border has the requested size as its client area while no bars are
  // shown. The tests stop on a null result.
  if (!v->CreateEx(0, AfxRegisterWndClass(0), u"v", WS_POPUP | WS_VISIBLE, 0, 0, cx, cy, nullptr, nullptr)) return nullptr;
  return v;
}

}  // namespace

TEST(ScrollView, SmallTotalHidesBarsAndResetsPosition) {
  ServicesScope services;
  CTestView* v = MakeView(400, 300);
  ASSERT_TRUE(v);
  v->SetScrollSizes(MM_TEXT, CSize(2000, 3000));
  EXPECT_TRUE(v->GetStyle() & WS_VSCROLL);
  EXPECT_TRUE(v->GetStyle() & WS_HSCROLL);
  v->ScrollToClamped(500, 700);
  EXPECT_EQ(v->GetDeviceScrollPosition(), CPoint(500, 700));
  // The new total fits in 400 by 300, so there is nothing to scroll and the old position has to be
  // given up.
  v->SetScrollSizes(MM_TEXT, CSize(100, 100));
  EXPECT_FALSE(v->GetStyle() & (WS_VSCROLL | WS_HSCROLL));
  EXPECT_EQ(v->GetDeviceScrollPosition(), CPoint(0, 0));
  v->DestroyWindow();
}

TEST(ScrollView, UserModeHidesBarsButWheelAndKeysStillScroll) {
  ServicesScope services;
  g_denied = {ID_KX_ALLOW_HSCROLL, ID_KX_ALLOW_VSCROLL};
  CTestView* v = MakeView(400, 300);
  ASSERT_TRUE(v);
  v->SetScrollSizes(MM_TEXT, CSize(2000, 50000));
  EXPECT_FALSE(v->GetStyle() & (WS_VSCROLL | WS_HSCROLL));
  EXPECT_TRUE(v->OnMouseWheel(0, -120, CPoint()));
  EXPECT_EQ(v->GetDeviceScrollPosition().y, 120);
  v->ScrollToClamped(10, 99999999);
  // With the bars denied the client keeps its full height of 300, so the furthest position is
  // 50000 - 300 = 49700.
  EXPECT_EQ(v->GetDeviceScrollPosition(), CPoint(10, 50000 - 300));
  v->DestroyWindow();
}

TEST(ScrollView, WheelNotchIs120PixelsClampedAtTheEnds) {
  ServicesScope services;
  CTestView* v = MakeView(400, 300);
  ASSERT_TRUE(v);
  v->SetScrollSizes(MM_TEXT, CSize(300, 500));
  // The limit is about 200 for 500 pixels in a client of 300. The first notch reaches 120, and the
  // double notch would go to 360 and is held at the limit.
  int limit = v->GetScrollLimit(SB_VERT);
  EXPECT_TRUE(v->OnMouseWheel(0, -120, CPoint()));
  EXPECT_EQ(v->GetDeviceScrollPosition().y, std::min(120, limit));
  EXPECT_TRUE(v->OnMouseWheel(0, -240, CPoint()));
  EXPECT_EQ(v->GetDeviceScrollPosition().y, limit);
  EXPECT_FALSE(v->OnMouseWheel(0, -120, CPoint()));  // nothing moves at the end
  // Upwards there is room to move, so the refusal here comes from the control key.
  EXPECT_FALSE(v->OnMouseWheel(MK_CONTROL, 120, CPoint()));
  v->DestroyWindow();
}

TEST(ScrollView, PageTurningWheelStopsAtFirstAndLastPage) {
  ServicesScope services;
  g_screenMode = 1;
  g_userMode = 6;
  CTestView* v = MakeView(400, 300);
  ASSERT_TRUE(v);
  g_page = 1;
  EXPECT_FALSE(v->OnMouseWheel(0, 120, CPoint()));
  EXPECT_TRUE(v->OnMouseWheel(0, -120, CPoint()));
  // Pages are 1000 high in these services, so page 2 begins at 1000.
  EXPECT_EQ(g_smooth, CPoint(0, 1000));
  g_page = 3;
  g_smooth = CPoint(-1, -1);
  EXPECT_FALSE(v->OnMouseWheel(0, -120, CPoint()));
  EXPECT_EQ(g_smooth, CPoint(-1, -1));
  g_userMode = 2;  // another screen mode: handled, nothing moves
  // The page is still the last one, so the changed result comes from the user mode alone.
  EXPECT_TRUE(v->OnMouseWheel(0, -120, CPoint()));
  v->DestroyWindow();
}

TEST(ScrollView, ThumbBeyond16BitsFollowsCursorAndDegenerateTrackKeepsPosition) {
  ServicesScope services;
  CTestView* v = MakeView(400, 300);
  ASSERT_TRUE(v);
  v->SetScrollSizes(MM_TEXT, CSize(300, 200000));
  int limit = v->GetScrollLimit(SB_VERT);
  // Makes sure the range really exceeds a signed 16-bit position, without which the test would
  // prove nothing.
  ASSERT_GE(limit, 32768);
  CRect rc;
  v->GetClientRect(&rc);
  // The cursor on the bottom arrow reaches the last page exactly.
  CPoint pt(5, rc.Height() - GetSystemMetrics(SM_CYVSCROLL));
  v->ClientToScreen(&pt);
  SetCursorPos(pt.x, pt.y);
  // The low byte 0xFF leaves the horizontal direction alone, and the high byte carries the
  // vertical code. The position 1234 is deliberately wrong: the limit can be reached only by
  // reading the cursor.
  v->OnScroll(MAKEWORD(0xFF, SB_THUMBTRACK), 1234);
  EXPECT_EQ(v->GetDeviceScrollPosition().y, limit);
  v->DestroyWindow();

  // A client only two arrows high: no division by zero, the position stays.
  CTestView* w = MakeView(400, 2 * GetSystemMetrics(SM_CYVSCROLL));
  ASSERT_TRUE(w);
  w->SetScrollSizes(MM_TEXT, CSize(300, 200000));
  // A position other than 0 is needed to tell staying in place from a jump to the top.
  w->ScrollToClamped(0, 5000);
  int before = w->GetDeviceScrollPosition().y;
  w->OnScroll(MAKEWORD(0xFF, SB_THUMBTRACK), 0);
  EXPECT_EQ(w->GetDeviceScrollPosition().y, before);
  w->DestroyWindow();
}

TEST(ScrollView, PrepareDCOffsetsByScrollPosition) {
  ServicesScope services;
  CTestView* v = MakeView(400, 300);
  ASSERT_TRUE(v);
  v->SetScrollSizes(MM_TEXT, CSize(3000, 3000));
  v->ScrollToClamped(40, 70);
  CClientDC dc(v);
  v->OnPrepareDC(&dc);
  // The origin moves by the negated position, so the point (40, 70) of the drawing lands in the
  // client's top left corner.
  EXPECT_EQ(dc.GetViewportOrg(), CPoint(-40, -70));
  v->DestroyWindow();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The application object must exist before a test creates a window.
  QEnsureApplication();
  return RUN_ALL_TESTS();
}
