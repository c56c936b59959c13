// The program's tooltip: a text attached to a whole window shows over any point of it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include "AppGui.h"
#include "KXToolTipCtrl.h"
#include "WndImpl.h"

TEST(KXToolTipCtrl, WindowToolShowsOverAnyPointWithoutRelaying) {
  CWnd top, child;
  ASSERT_TRUE(top.CreateEx(0, nullptr, u"t", WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, nullptr, nullptr));
  ASSERT_TRUE(child.CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(20, 20, 220, 120), &top, 1));
  top.ShowWindow(SW_SHOW);
  CKXToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&top));
  tip.SetDelayTime(TTDT_INITIAL, 10);
  EXPECT_FALSE(tip.AddWindowTool(nullptr, u"none"));  // no window, no tool
  ASSERT_TRUE(tip.AddWindowTool(&child, u"Study Warning"));

  for (const QPoint p : {QPoint(1, 1), QPoint(199, 99)}) {
    QWidget* w = child.QImpl()->client;
    QMouseEvent move(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    QElapsedTimer t;
    t.start();
    while (!tip.IsWindowVisible() && t.elapsed() < 1000) QProcessPendingMessages();
    ASSERT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetShownText(), CString(u"Study Warning"));
    tip.Pop();
  }
  tip.DestroyWindow();
  top.DestroyWindow();
}
