// A paint handler that polls another window's messages (a progress window during a long drawing):
// what Qt has waiting, which could paint the window again, is left until the paint is over.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#include "AppGui.h"
#include "MsgMap.h"
#include "WndDC.h"
#include "WndImpl.h"

namespace {

int g_recursive = 0;
int g_painterFailures = 0;

void Watch(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (text.contains(QLatin1String("Recursive repaint"))) ++g_recursive;
  if (text.startsWith(QLatin1String("QPainter::"))) ++g_painterFailures;
}

class CPollingPaintWnd : public CWnd {
 public:
  CWnd* m_pTop = nullptr;
  CWnd* m_pProgress = nullptr;
  bool m_bArmed = false, m_bPolling = false;
  int m_nShown = 0, m_nShownWhilePolling = 0;
  void OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, RGB(0, 128, 0));
    if (!m_bArmed) return;
    m_bArmed = false;
    // While the progress window is polled, the whole window is asked to show again at once (as an
    // expose from the window system would).
    QWndImpl* top = QWndImpl::FromHandle(m_pTop->m_hWnd);
    QWidget* shown = top->outer ? top->outer.data() : top->client.data();
    QTimer::singleShot(0, shown, [this, shown] {
      ++m_nShown;
      if (m_bPolling) ++m_nShownWhilePolling;
      shown->repaint();
    });
    m_bPolling = true;
    MSG msg;
    for (int i = 0; i < 20; ++i) ::PeekMessage(&msg, m_pProgress->m_hWnd, 0, 0, PM_REMOVE);
    m_bPolling = false;
  }

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPollingPaintWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

}  // namespace

TEST(PaintReentry, PollingAnotherWindowDuringAPaintLeavesQtsEventsUntilThePaintIsOver) {
  CWnd top, progress;
  CPollingPaintWnd page;
  ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0), u"top", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr));
  ASSERT_TRUE(progress.CreateEx(0, AfxRegisterWndClass(0), u"progress", WS_CHILD | WS_VISIBLE, 0, 120, 200, 30,
                                top.m_hWnd, nullptr));
  page.m_pTop = &top;
  page.m_pProgress = &progress;
  ASSERT_TRUE(page.CreateEx(0, AfxRegisterWndClass(0), u"page", WS_CHILD | WS_VISIBLE, 0, 0, 200, 120, top.m_hWnd,
                            nullptr));
  QProcessPendingMessages();
  page.m_bArmed = true;
  g_recursive = g_painterFailures = 0;
  const QtMessageHandler previous = qInstallMessageHandler(&Watch);
  page.Invalidate();
  for (int i = 0; i < 5; ++i) QProcessPendingMessages();
  qInstallMessageHandler(previous);
  EXPECT_FALSE(page.m_bArmed);  // the page was painted by Qt's paint event
  EXPECT_EQ(page.m_nShown, 1);
  EXPECT_EQ(page.m_nShownWhilePolling, 0);
  EXPECT_EQ(g_recursive, 0);
  EXPECT_EQ(g_painterFailures, 0);
  page.DestroyWindow();
  progress.DestroyWindow();
  top.DestroyWindow();
}
