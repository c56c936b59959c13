// The program's tooltip: a text attached to a whole window shows over any point of it.
#include <gtest/gtest.h>

#include "KXToolTipCtrl.h"
#include "TestInput.h"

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

  for (const CPoint p : {CPoint(1, 1), CPoint(199, 99)}) {
    QTestMouseMove(&child, p);
    ASSERT_TRUE(QTestPumpUntil([&] { return tip.IsWindowVisible() != FALSE; }, 20000));
    EXPECT_EQ(tip.GetShownText(), CString(u"Study Warning"));
    tip.Pop();
  }
  tip.DestroyWindow();
  top.DestroyWindow();
}
