// Tooltips: a subclassed window tool shows its text when the mouse rests over it, without its owner
// relaying anything; callback texts, titles, popping, relayed rectangle tools.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include "AppGui.h"
#include "ToolTipCtrl.h"
#include "WndImpl.h"

namespace {

// The parent of the tools: answers TTN_NEEDTEXT and counts TTN_SHOW.
class CToolParent : public CWnd {
 public:
  int shows = 0;
  BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) override {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code == TTN_NEEDTEXTW) {
      auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
      const char16_t text[] = u"From the parent";
      std::copy(std::begin(text), std::end(text), info->szText);
      *pResult = 0;
      return TRUE;
    }
    if (hdr->code == TTN_SHOW) {
      ++shows;
      *pResult = 0;
      return TRUE;
    }
    return FALSE;
  }
};

struct Fixture {
  CToolParent parent;
  CWnd tool, other;
  CToolTipCtrl tip;
  Fixture() {
    EXPECT_TRUE(parent.CreateEx(0, nullptr, u"tips", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, nullptr, nullptr));
    EXPECT_TRUE(tool.CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), &parent, 1));
    EXPECT_TRUE(other.CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(200, 10, 300, 60), &parent, 2));
    parent.ShowWindow(SW_SHOW);
    EXPECT_TRUE(tip.Create(&parent, TTS_ALWAYSTIP));
    tip.SetDelayTime(TTDT_INITIAL, 20);
  }
  ~Fixture() {
    tip.DestroyWindow();
    parent.DestroyWindow();
  }
};

void MoveMouse(CWnd& w, QPoint p) {
  QWidget* client = w.QImpl()->client;
  QMouseEvent move(QEvent::MouseMove, QPointF(p), client->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(client, &move);
}

void Leave(CWnd& w) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(w.QImpl()->client, &leave);
}

// Runs the loop until the tip shows or the time passes (the initial delay is 20 ms). The default only
// stops a failing test: the tip shows as soon as it may, however late a loaded machine runs the loop.
bool WaitShown(CToolTipCtrl& tip, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!tip.IsWindowVisible() && t.elapsed() < ms) QProcessPendingMessages();
  return tip.IsWindowVisible();
}

}  // namespace

TEST(ToolTip, WindowToolAddedWithTheShortDescriptionShowsOverItWithoutRelaying) {
  Fixture fx;
  TOOLINFOW ti{};
  ti.cbSize = 44;
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  EXPECT_EQ(ti.uFlags, 17u);
  ti.hwnd = fx.tool.m_hWnd;
  ti.uId = reinterpret_cast<UINT_PTR>(fx.tool.m_hWnd);
  ti.lpszText = const_cast<LPWSTR>(u"Hello");
  ASSERT_TRUE(fx.tip.SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  EXPECT_EQ(fx.tip.GetToolCount(), 1);

  // Anywhere over the window: the tip shows its text just below the mouse.
  MoveMouse(fx.tool, QPoint(90, 40));
  ASSERT_TRUE(WaitShown(fx.tip));
  EXPECT_EQ(fx.tip.GetShownText(), CString(u"Hello"));
  POINT at{90, 40};
  fx.tool.ClientToScreen(&at);
  CRect r;
  fx.tip.GetWindowRect(&r);
  EXPECT_EQ(r.left, at.x);
  EXPECT_GT(r.top, at.y);
  EXPECT_LT(r.top, at.y + 40);

  // Leaving the window hides it; the other window has no tool.
  Leave(fx.tool);
  EXPECT_FALSE(fx.tip.IsWindowVisible());
  MoveMouse(fx.other, QPoint(5, 5));
  EXPECT_FALSE(WaitShown(fx.tip, 150));
}

TEST(ToolTip, CallbackTextTitleShowNotificationAndPop) {
  Fixture fx;
  ASSERT_TRUE(fx.tip.AddTool(&fx.tool));  // LPSTR_TEXTCALLBACK: the parent is asked
  EXPECT_TRUE(fx.tip.SetTitle(TTI_INFO, u"Online Help"));
  MoveMouse(fx.tool, QPoint(5, 5));
  ASSERT_TRUE(WaitShown(fx.tip));
  EXPECT_EQ(fx.tip.GetShownText(), CString(u"From the parent"));
  EXPECT_EQ(fx.parent.shows, 1);
  fx.tip.SendMessage(TTM_POP);
  EXPECT_FALSE(fx.tip.IsWindowVisible());

  // Text updated through the control; deleting the tool ends its tip.
  fx.tip.UpdateTipText(u"Fixed", &fx.tool);
  CString text;
  fx.tip.GetText(text, &fx.tool);
  EXPECT_EQ(text, CString(u"Fixed"));
  fx.tip.DelTool(&fx.tool);
  EXPECT_EQ(fx.tip.GetToolCount(), 0);
  MoveMouse(fx.tool, QPoint(6, 6));
  EXPECT_FALSE(WaitShown(fx.tip, 150));
}

TEST(ToolTip, RectangleToolShowsOnlyInsideItsRectangleAndTakesRelayedMessages) {
  Fixture fx;
  const CRect area(0, 0, 50, 25);
  ASSERT_TRUE(fx.tip.AddTool(&fx.tool, u"Left half", &area, 7));
  // Outside the rectangle nothing shows.
  MoveMouse(fx.tool, QPoint(80, 40));
  EXPECT_FALSE(WaitShown(fx.tip, 150));
  // A relayed mouse move inside it shows the tip.
  MSG msg{fx.tool.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10), 0, {0, 0}};
  fx.tip.RelayEvent(&msg);
  ASSERT_TRUE(WaitShown(fx.tip));
  EXPECT_EQ(fx.tip.GetShownText(), CString(u"Left half"));
}
