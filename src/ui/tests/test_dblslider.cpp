// The range sliders: thumbs placed and read as fractions, drags that never cross, what the parent
// hears, the cursor clip given back, and the track and thumbs as drawn.
#include <gtest/gtest.h>

#include <vector>

#include "DC.h"
#include "DblSlider.h"
#include "GdiObject.h"
#include "MsgMap.h"
#include "WindowLooks.h"

namespace {

// Drives real slider windows under a popup parent and checks what they report, send and paint.
// Mouse input goes in through SendMessage, so a handler has finished, and the parent has stored
// the wParam of its notification, before the next check runs. Painting is checked apart from that:
// Drawn has a slider paint into a bitmap in memory and returns the pixels row by row. Expected
// positions follow from the window's size, so the tests create a slider before they place its
// thumbs.
class CSliderParent : public CWnd {
 public:
  std::vector<WPARAM> m_notes;

 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT OnNote(WPARAM wParam, LPARAM) {
    m_notes.push_back(wParam);
    return 0;
  }
};

BEGIN_MESSAGE_MAP(CSliderParent, CWnd)
ON_MESSAGE(WM_DBLSLIDER_NOTIFY, &CSliderParent::OnNote)
END_MESSAGE_MAP()

class DblSliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_parent.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400, nullptr, nullptr));
  }
  void TearDown() override { m_parent.DestroyWindow(); }
  CSliderParent m_parent;
};

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// The slider drawn into a bitmap of its size.
std::vector<COLORREF> Drawn(CDblSlider& s, int w, int h) {
  // A colour bitmap, as the screen's (a memory context's own would be monochrome).
  HDC hScreen = ::GetDC(nullptr);
  CDC* screen = CDC::FromHandle(hScreen);
  CDC mem;
  mem.CreateCompatibleDC(screen);
  CBitmap bm;
  bm.CreateCompatibleBitmap(screen, w, h);
  CBitmap* old = mem.SelectObject(&bm);
  s.Draw(&mem);
  std::vector<COLORREF> px(static_cast<size_t>(w * h));
  // The top byte is masked off so that pixels compare equal to plain 24-bit constants.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y * w + x)] = mem.GetPixel(x, y) & 0xFFFFFF;
  // A bitmap still selected into a context cannot be deleted, and bm is destroyed on return, so
  // the old one goes back first.
  mem.SelectObject(old);
  ::ReleaseDC(nullptr, hScreen);
  return px;
}

}  // namespace

TEST_F(DblSliderTest, ThumbsStartAtTheTrackEndsAndFollowFractions) {
  CHorizontalDblSlider h;
  ASSERT_TRUE(h.Create(10, 10, 210, 60, &m_parent, 1565));
  EXPECT_EQ(h.GetTrackRect(), CRect(32, 0, 168, 50));
  DblFraction a, b;
  h.GetThumbFractions(a, b);
  EXPECT_EQ(a.x, 0.0);
  EXPECT_EQ(b.x, 1.0);
  EXPECT_EQ(h.GetThumbPosition(1), CPoint(32, 25));
  // The two fraction setters take no thumb number and act on the current thumb, so it has to be
  // chosen first.
  h.m_nCurrentThumb = 1;
  EXPECT_EQ(h.SetThumbXFraction(0.5), 1);
  // The track is 136 pixels long, so half of it gives 32 + 68 = 100.
  EXPECT_EQ(h.GetThumbPosition(1).x, 100);
  EXPECT_EQ(h.SetThumbYFraction(0.9), 1);  // a horizontal slider ignores it
  EXPECT_EQ(h.GetThumbPosition(1).y, 25);
  EXPECT_EQ(h.GetThumbFraction(3).x, 0.0);
  // Fractions set back come home exactly (the rounding bias).
  h.SetThumbFractions(CRect(0, 0, 200, 50), DblFraction{0.25, 0.5}, DblFraction{0.75, 0.5});
  EXPECT_EQ(h.GetThumbPosition(1), CPoint(66, 25));
  EXPECT_EQ(h.GetThumbPosition(2), CPoint(134, 25));
  CVerticalDblSlider v;
  ASSERT_TRUE(v.Create(250, 10, 310, 210, &m_parent, 1135));
  EXPECT_EQ(v.GetThumbPosition(1), CPoint(30, 32));
  EXPECT_EQ(v.GetThumbPosition(2), CPoint(30, 168));
}

TEST_F(DblSliderTest, DragsNeverCrossTheOtherThumbAndTheClipComesBack) {
  RECT before{};
  // Taken before the first press, so that a clip left behind by a drag shows up as a difference
  // after it.
  GetClipCursor(&before);
  struct Case {
    bool vertical;
    int thumb;
    POINT press, to;
    POINT expect1, expect2;
  };
  // Each press lands 12 pixels beyond the thumb's position and still catches it. The thumb then
  // takes the pointer's coordinate with no grip offset: in the last case the press at 180 catches
  // the thumb at 168, and the drag to 90 leaves it at 90, not 78. The pointer's y of 40 is ignored
  // there.
  const Case cases[] = {
      // thumb 1 dragged past thumb 2 stops on it; thumb 2 dragged past thumb 1 as well
      {true, 1, {30, 20}, {30, 190}, {30, 168}, {30, 168}},
      {true, 2, {30, 180}, {30, 5}, {30, 32}, {30, 32}},
      {false, 1, {20, 25}, {199, 25}, {168, 25}, {168, 25}},
      {false, 2, {180, 25}, {90, 40}, {32, 25}, {90, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vertical ? "vertical " : "horizontal ") + std::to_string(c.thumb));
    m_parent.m_notes.clear();
    // New sliders for each case put the thumbs back at the ends; only the one the case names gets
    // a window.
    CVerticalDblSlider v;
    CHorizontalDblSlider h;
    CDblSlider& s = c.vertical ? static_cast<CDblSlider&>(v) : h;
    ASSERT_TRUE(c.vertical ? v.Create(0, 0, 60, 200, &m_parent, 1135) : h.Create(0, 0, 200, 50, &m_parent, 1565));
    s.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(c.press.x, c.press.y));
    EXPECT_EQ(s.GetHitThumb(), c.thumb);
    s.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At((c.press.x + c.to.x) / 2, (c.press.y + c.to.y) / 2));
    s.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(c.to.x, c.to.y));
    s.SendMessage(WM_LBUTTONUP, 0, At(c.to.x, c.to.y));
    EXPECT_EQ(s.GetThumbPosition(1), CPoint(c.expect1));
    EXPECT_EQ(s.GetThumbPosition(2), CPoint(c.expect2));
    // The press sends 0, each of the two moves 1 and the release 2.
    EXPECT_EQ(m_parent.m_notes, (std::vector<WPARAM>{0, 1, 1, 2}));
    RECT after{};
    GetClipCursor(&after);
    EXPECT_TRUE(EqualRect(&before, &after));
    // Moves over an idle slider are told too, and move nothing.
    s.SendMessage(WM_MOUSEMOVE, 0, At(10, 10));
    // The list ended in 2 after the release, so a 1 at the back can only come from this move.
    EXPECT_EQ(m_parent.m_notes.back(), 1u);
    EXPECT_EQ(s.GetThumbPosition(1), CPoint(c.expect1));
  }
}

TEST_F(DblSliderTest, ASingleThumbIsNeitherHitNorDrawnTwice) {
  CVerticalDblSlider v;
  ASSERT_TRUE(v.Create(0, 0, 60, 200, &m_parent, 1135));
  const std::vector<COLORREF> both = Drawn(v, 60, 200);
  v.m_bSingleThumb = 1;
  EXPECT_EQ(v.HitTest(30, 180), 0);
  EXPECT_EQ(v.HitTest(30, 20), 1);
  const std::vector<COLORREF> single = Drawn(v, 60, 200);
  // Below the track only thumb 2 draws: with one thumb it is background.
  int differing = 0;
  for (int y = 169; y < 200; ++y)
    for (int x = 0; x < 60; ++x) {
      EXPECT_EQ(single[static_cast<size_t>(y * 60 + x)], 0xC0C0C0u) << x << "," << y;
      differing += both[static_cast<size_t>(y * 60 + x)] != 0xC0C0C0u;
    }
  // Shows that thumb 2 does paint below the track when it is present; otherwise the background
  // check above would prove nothing.
  EXPECT_GT(differing, 100);
}

TEST_F(DblSliderTest, TheTrackIsASunkenGroove) {
  struct Case {
    bool vertical;
    POINT at;
    COLORREF colour;
  };
  // Vertical 60 x 200: track 32..168, centre x 30. Horizontal 200 x 50: track 32..168, centre y 25.
  const COLORREF black = 0x000000, white = 0xFFFFFF, light = 0xC0C0C0, dark = 0x848484;
  // Across the vertical groove at y 100, x 28 to 32 reads light, dark, black, light, white: dark
  // on the left, white on the right. The ends match, dark at 32 and white at 168, so (29, 167) is
  // still dark while (29, 168) is white.
  const Case cases[] = {
      {true, {30, 100}, black}, {true, {32, 100}, white}, {true, {31, 100}, light}, {true, {29, 100}, dark},
      {true, {28, 100}, light}, {true, {30, 32}, dark},   {true, {31, 32}, dark},   {true, {29, 168}, white}, {true, {29, 167}, dark},
      {true, {30, 168}, white}, {true, {31, 167}, light}, {true, {30, 167}, light},
      {false, {100, 25}, black}, {false, {100, 27}, white}, {false, {100, 26}, light}, {false, {100, 24}, dark},
      {false, {100, 23}, light}, {false, {32, 25}, dark},   {false, {168, 26}, white}, {false, {167, 25}, light},
  };
  CVerticalDblSlider v;
  ASSERT_TRUE(v.Create(0, 0, 60, 200, &m_parent, 1135));
  CHorizontalDblSlider h;
  ASSERT_TRUE(h.Create(0, 220, 200, 270, &m_parent, 1565));
  // Thumbs away from the pixels looked at.
  v.SetThumbFractions(CRect(0, 0, 60, 200), DblFraction{0.5, 0.3}, DblFraction{0.5, 0.7});
  h.SetThumbFractions(CRect(0, 0, 200, 50), DblFraction{0.3, 0.5}, DblFraction{0.7, 0.5});
  const std::vector<COLORREF> pv = Drawn(v, 60, 200), ph = Drawn(h, 200, 50);
  for (const Case& c : cases) {
    const COLORREF got = c.vertical ? pv[static_cast<size_t>(c.at.y * 60 + c.at.x)] : ph[static_cast<size_t>(c.at.y * 200 + c.at.x)];
    EXPECT_EQ(got, c.colour) << (c.vertical ? "vertical " : "horizontal ") << c.at.x << "," << c.at.y;
  }
  m_parent.UpdateWindow();
  QSaveWindowPicture(m_parent.m_hWnd, (std::string(::testing::TempDir()) + "range-sliders.png").c_str());
}
