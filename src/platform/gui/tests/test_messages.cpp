// Windows and messages: routing through message maps, reflection, posting, timers, threads, capture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "AppGui.h"
#include "CmdUI.h"
#include "Controls.h"
#include "Menu.h"
#include "MsgMap.h"
#include "TestInput.h"
#include "WndImpl.h"

namespace {

constexpr UINT kCmdA = 40001;
constexpr UINT kCmdB = 40002;
constexpr UINT kCmdNone = 40003;

class CTestWnd : public CWnd {
 public:
  std::vector<UINT> log;
  std::vector<UINT_PTR> timers;
  int commandsA = 0;
  int posted = 0;
  LRESULT OnPrivate(WPARAM w, LPARAM) {
    log.push_back(static_cast<UINT>(w));
    return static_cast<LRESULT>(w) * 2;
  }
  void OnTimer(UINT_PTR id) { timers.push_back(id); }
  void OnCmdA() { ++commandsA; }
  void OnUpdateA(CCmdUI* p) { p->SetCheck(2); }
  void OnLButtonDown(UINT, CPoint pt) { log.push_back(static_cast<UINT>(pt.x * 1000 + pt.y)); }

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestWnd, CWnd)
ON_MESSAGE(WM_USER + 5, &CTestWnd::OnPrivate)
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_COMMAND(kCmdA, &CTestWnd::OnCmdA)
ON_UPDATE_COMMAND_UI(kCmdA, &CTestWnd::OnUpdateA)
END_MESSAGE_MAP()

// A derived window whose handler comes first; a command it does not handle reaches the base map.
class CDerivedWnd : public CTestWnd {
 public:
  int commandsB = 0;
  void OnCmdB() { ++commandsB; }
  BOOL OnCmdAEx(UINT) { return FALSE; }  // lets the command go on

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedWnd, CTestWnd)
ON_COMMAND_EX(kCmdA, &CDerivedWnd::OnCmdAEx)
ON_COMMAND(kCmdB, &CDerivedWnd::OnCmdB)
END_MESSAGE_MAP()

// An edit that consumes its own EN_CHANGE: the parent never sees it.
class CReflectEdit : public CEdit {
 public:
  int changes = 0;
  void OnChange() { ++changes; }

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectEdit, CEdit)
ON_CONTROL_REFLECT(EN_CHANGE, &CReflectEdit::OnChange)
END_MESSAGE_MAP()

class CParentWnd : public CTestWnd {
 public:
  int parentChanges = 0;
  int clicks = 0;
  std::vector<std::pair<UINT, UINT>> focusNotes;  // (notification, edit id)
  void OnEditChange() { ++parentChanges; }
  void OnFocusNote(UINT nCode, UINT nID) { focusNotes.emplace_back(nCode, nID); }
  void OnButton() { ++clicks; }
  void OnSetFocusNote(UINT nID) { OnFocusNote(EN_SETFOCUS, nID); }
  void OnKillFocusNote(UINT nID) { OnFocusNote(EN_KILLFOCUS, nID); }

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CParentWnd, CTestWnd)
ON_EN_CHANGE(100, &CParentWnd::OnEditChange)
ON_CONTROL(BN_CLICKED, 101, &CParentWnd::OnButton)
ON_CONTROL_RANGE(EN_SETFOCUS, 200, 201, &CParentWnd::OnSetFocusNote)
ON_CONTROL_RANGE(EN_KILLFOCUS, 200, 201, &CParentWnd::OnKillFocusNote)
END_MESSAGE_MAP()

BOOL CreateTop(CWnd& w, int cx = 300, int cy = 200) {
  return w.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), u"test", WS_OVERLAPPEDWINDOW, 10, 10, cx, cy, nullptr, nullptr);
}

}  // namespace

TEST(Messages, SendCallsThroughAndHandleDiesWithWindow) {
  CTestWnd w;
  ASSERT_TRUE(CreateTop(w));
  HWND h = w.m_hWnd;
  EXPECT_TRUE(IsWindow(h));
  EXPECT_EQ(w.SendMessage(WM_USER + 5, 21), 42);
  EXPECT_EQ(CWnd::FromHandle(h), &w);
  w.DestroyWindow();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(CWnd::FromHandle(h), nullptr);
  EXPECT_EQ(::SendMessage(h, WM_USER + 5, 1, 0), 0);
  EXPECT_FALSE(::PostMessage(h, WM_USER + 5, 1, 0));
}

TEST(Messages, PostedMessagesKeepOrderAndDeadWindowsGetNothing) {
  CTestWnd a, b;
  ASSERT_TRUE(CreateTop(a));
  ASSERT_TRUE(CreateTop(b));
  for (UINT i = 1; i <= 5; ++i) a.PostMessage(WM_USER + 5, i);
  b.PostMessage(WM_USER + 5, 99);
  b.DestroyWindow();
  QProcessPendingMessages();
  EXPECT_EQ(a.log, (std::vector<UINT>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(b.log.empty());
}

TEST(Messages, SendFromWorkerThreadWaitsForGuiThread) {
  CTestWnd w;
  ASSERT_TRUE(CreateTop(w));
  HWND h = w.m_hWnd;
  LRESULT got = 0;
  std::thread t([&] { got = ::SendMessage(h, WM_USER + 5, 7, 0); });
  QElapsedTimer clock;
  clock.start();
  while (got == 0 && clock.elapsed() < 5000) QProcessPendingMessages();
  t.join();
  EXPECT_EQ(got, 14);
  EXPECT_EQ(w.log, std::vector<UINT>{7});
}

TEST(Messages, TimersPerWindowAndIdIncludingZeroPeriod) {
  CTestWnd w;
  ASSERT_TRUE(CreateTop(w));
  auto count = [&](UINT_PTR id) { return std::count(w.timers.begin(), w.timers.end(), id); };
  // Runs the loop until the timers have done what is awaited; the deadline only stops a test that
  // fails, so a loaded machine that runs the loop late changes nothing.
  auto runUntil = [](auto done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000) QProcessPendingMessages();
    return done();
  };
  w.SetTimer(1, 0);
  w.SetTimer(2, 30);
  w.SetTimer(4, 600000);
  // each fires again and again under its own id, the zero period too; the one of ten minutes keeps
  // its period (how often the others fire against each other depends on how the machine runs the loop)
  ASSERT_TRUE(runUntil([&] { return count(1) >= 5 && count(2) >= 2; }));
  w.KillTimer(1);
  w.KillTimer(2);
  w.KillTimer(4);
  EXPECT_EQ(count(4), 0);
  const size_t before = w.timers.size();
  // a timer of the same period that fires twice gave the killed ones their turns too
  w.SetTimer(3, 30);
  ASSERT_TRUE(runUntil([&] { return count(3) >= 2; }));
  w.KillTimer(3);
  EXPECT_EQ(w.timers.size() - before, static_cast<size_t>(count(3)));
}

// A period from the settings past the toolkit's range (the command-file poll's "ScanTime" of 2^31 ms
// or more) runs at the longest period there is, as the system clamps it, rather than leaving the
// timer stopped (a negative period to the toolkit).
TEST(Messages, TimerPeriodsPastTheRangeRunAtTheLongestPeriod) {
  CTestWnd w;
  ASSERT_TRUE(CreateTop(w));
  static std::vector<std::string> warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    warnings.push_back(text.toStdString());
  });
  for (UINT period : {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu}) EXPECT_EQ(w.SetTimer(7, period), 7u) << period;
  qInstallMessageHandler(previous);
  w.KillTimer(7);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST(Routing, DerivedMapFirstThenBaseAndUnhandledCommandGreyed) {
  CDerivedWnd w;
  ASSERT_TRUE(CreateTop(w));
  // The derived map is searched first: its EX handler declines, which sends the command on to the
  // next command target, not to the base class's handler.
  EXPECT_FALSE(w.OnCmdMsg(kCmdA, CN_COMMAND, nullptr, nullptr));
  w.SendMessage(WM_COMMAND, kCmdB, 0);
  EXPECT_EQ(w.commandsA, 0);
  EXPECT_EQ(w.commandsB, 1);

  // Command UI on a menu item: the update handler's check state; a command without handler greyed.
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, kCmdA, u"A");
  menu.AppendMenu(MF_STRING, kCmdNone, u"None");
  for (UINT i = 0; i < 2; ++i) {
    CCmdUI ui;
    ui.m_pMenu = &menu;
    ui.m_nIndex = i;
    ui.m_nID = menu.GetMenuItemID(static_cast<int>(i));
    ui.DoUpdate(&w, TRUE);
  }
  EXPECT_TRUE(menu.GetMenuState(kCmdA, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(menu.GetMenuState(kCmdA, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(menu.GetMenuState(kCmdNone, MF_BYCOMMAND) & MF_GRAYED);
}

TEST(Routing, CmdUIOnButtonSetsCheckEnableAndText) {
  CTestWnd parent;
  ASSERT_TRUE(CreateTop(parent));
  CButton check;
  ASSERT_TRUE(check.Create(u"Check", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(5, 5, 100, 25), &parent, kCmdA));
  CCmdUI ui;
  ui.m_nID = kCmdA;
  ui.m_pOther = &check;
  ui.DoUpdate(&parent, FALSE);
  EXPECT_EQ(check.GetCheck(), 1);  // the third state shows checked on a two-state box
  ui.Enable(FALSE);
  EXPECT_FALSE(check.IsWindowEnabled());
  ui.SetText(u"Renamed");
  CString text;
  check.GetWindowText(text);
  EXPECT_EQ(text, CString(u"Renamed"));
}

TEST(Routing, ReflectedChangeIsConsumedAndClicksReachParent) {
  CParentWnd parent;
  ASSERT_TRUE(CreateTop(parent));
  CReflectEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(5, 5, 100, 25), &parent, 100));
  edit.SetWindowText(u"abc");
  EXPECT_EQ(edit.changes, 1);
  EXPECT_EQ(parent.parentChanges, 0);
  CButton button;
  ASSERT_TRUE(button.Create(u"Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 30, 100, 50), &parent, 101));
  button.Click();
  EXPECT_EQ(parent.clicks, 1);
}

// Edits tell their parent when they get and lose the focus, the one left before the one entered.
TEST(Routing, EditsNotifyTheirParentOfFocus) {
  CParentWnd parent;
  ASSERT_TRUE(CreateTop(parent));
  parent.ShowWindow(SW_SHOW);
  CEdit first, second;
  ASSERT_TRUE(first.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(5, 5, 100, 25), &parent, 200));
  ASSERT_TRUE(second.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(5, 30, 100, 50), &parent, 201));
  QProcessPendingMessages();
  first.SetFocus();
  QProcessPendingMessages();
  parent.focusNotes.clear();
  second.SetFocus();
  QProcessPendingMessages();
  EXPECT_EQ(parent.focusNotes, (std::vector<std::pair<UINT, UINT>>{{EN_KILLFOCUS, 200}, {EN_SETFOCUS, 201}}));
}

TEST(Input, MouseMessagesAndCursorClamping) {
  CTestWnd w;
  ASSERT_TRUE(CreateTop(w));
  w.ShowWindow(SW_SHOW);
  QProcessPendingMessages();
  w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 34));
  EXPECT_EQ(w.log.back(), 12u * 1000 + 34);
  w.SetCapture();
  EXPECT_EQ(CWnd::GetCapture(), &w);
  CRect clip(100, 100, 200, 150);
  ClipCursor(&clip);
  SetCursorPos(500, 20);
  POINT pt;
  GetCursorPos(&pt);
  EXPECT_EQ(pt.x, 199);
  EXPECT_EQ(pt.y, 100);
  ReleaseCapture();  // frees the confinement too
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  RECT r;
  GetClipCursor(&r);
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QEnsureApplication();
  return RUN_ALL_TESTS();
}

// A beep rings without a sound device and leaves its type in the log, which a reader empties.
TEST(Messages, MessageBeepIsLogged) {
  QTakeMessageBeeps();
  EXPECT_TRUE(MessageBeep(0x30));  // the exclamation sound
  EXPECT_TRUE(MessageBeep(0));
  EXPECT_EQ(QTakeMessageBeeps(), (std::vector<UINT>{0x30, 0}));
  EXPECT_TRUE(QTakeMessageBeeps().empty());
}

namespace {

// Logs its size messages; a restore is refused unless allowed, and a hidden window then shows its icon.
class CIconWnd : public CWnd {
 public:
  std::vector<UINT> sizes;
  int asked = 0;
  bool allow = true;
  void OnSize(UINT nType, int, int) { sizes.push_back(nType); }
  BOOL OnQueryOpen() {
    ++asked;
    if (allow) return TRUE;
    if (!IsWindowVisible()) ShowWindow(SW_SHOWMINIMIZED);
    return FALSE;
  }

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CIconWnd, CWnd)
ON_WM_SIZE()
ON_WM_QUERYOPEN()
END_MESSAGE_MAP()

}  // namespace

TEST(Messages, MinimiseAndRestoreAreToldAndARestoreMayBeRefused) {
  CIconWnd w;
  ASSERT_TRUE(CreateTop(w));
  w.ShowWindow(SW_SHOW);
  w.sizes.clear();
  // Asked by the program.
  w.ShowWindow(SW_MINIMIZE);
  EXPECT_TRUE(w.IsIconic());
  w.ShowWindow(SW_RESTORE);
  EXPECT_FALSE(w.IsIconic());
  EXPECT_EQ(w.sizes, (std::vector<UINT>{SIZE_MINIMIZED, SIZE_RESTORED}));
  EXPECT_EQ(w.asked, 1);
  w.allow = false;
  w.ShowWindow(SW_MINIMIZE);
  w.ShowWindow(SW_RESTORE);
  EXPECT_TRUE(w.IsIconic());
  // Hidden: the refusal shows the icon.
  w.ShowWindow(SW_HIDE);
  w.ShowWindow(SW_RESTORE);
  EXPECT_TRUE(w.IsIconic());
  EXPECT_TRUE(w.IsWindowVisible());
  EXPECT_GE(w.asked, 3);

  // Done by the window manager: the window hears of it, and a refused restore is undone. (Showing
  // the icon may bring the toolkit's own passing reports of the state: counts are not exact.)
  QTestPumpUntil([] { return false; }, 100);
  QWidget* outer = QWndImpl::FromHandle(w.m_hWnd)->outer;
  w.allow = true;
  const int asked = w.asked;
  outer->setWindowState(Qt::WindowNoState);
  EXPECT_FALSE(w.IsIconic());
  EXPECT_EQ(w.asked, asked + 1);
  w.sizes.clear();
  outer->setWindowState(Qt::WindowMinimized);
  EXPECT_TRUE(w.IsIconic());
  w.allow = false;
  outer->setWindowState(Qt::WindowNoState);
  QTestPumpUntil([&] { return (outer->windowState() & Qt::WindowMinimized) != 0; }, 2000);
  EXPECT_TRUE(outer->windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(w.IsIconic());
  EXPECT_EQ(w.sizes, (std::vector<UINT>{SIZE_MINIMIZED}));
  EXPECT_GE(w.asked, asked + 2);
  w.DestroyWindow();
}
