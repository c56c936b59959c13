// Qt input becomes messages: double clicks only for CS_DBLCLKS classes, a wheel notch of 120, keys
// with their virtual codes and characters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "AppGui.h"
#include "CmdUI.h"
#include "Controls.h"
#include "DocView.h"
#include "TestInput.h"
#include "TestTables.h"
#include "WinApp.h"
#include "MsgMap.h"
#include "WndImpl.h"

namespace {

class CInputWnd : public CWnd {
 public:
  std::vector<UINT> msgs;
  short wheel = 0;
  UINT key = 0, ch = 0;
  void OnLButtonDown(UINT, CPoint) { msgs.push_back(WM_LBUTTONDOWN); }
  void OnLButtonDblClk(UINT, CPoint) { msgs.push_back(WM_LBUTTONDBLCLK); }
  BOOL OnMouseWheel(UINT, short z, CPoint) {
    wheel = z;
    return TRUE;
  }
  void OnKeyDown(UINT n, UINT, UINT) { key = n; }
  void OnChar(UINT c, UINT, UINT) { ch = c; }

 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CInputWnd, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEWHEEL()
ON_WM_KEYDOWN()
ON_WM_CHAR()
END_MESSAGE_MAP()

void DoubleClick(CWnd& w) {
  QWidget* c = w.QImpl()->client;
  QPointF p(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, p, c->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(c, &press);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, p, c->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(c, &dbl);
}

}  // namespace

TEST(Input, DoubleClicksOnlyWithClassStyle) {
  CInputWnd plain, dbl;
  ASSERT_TRUE(plain.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
  ASSERT_TRUE(dbl.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), u"d", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
  DoubleClick(plain);
  DoubleClick(dbl);
  EXPECT_EQ(plain.msgs, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
  EXPECT_EQ(dbl.msgs, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));
  plain.DestroyWindow();
  dbl.DestroyWindow();
}

TEST(Input, WheelNotchAndKeys) {
  CInputWnd w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), u"w", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
  QWidget* c = w.QImpl()->client;
  QWheelEvent wheel(QPointF(5, 5), c->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(c, &wheel);
  EXPECT_EQ(w.wheel, -120);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_qs);
  QApplication::sendEvent(c, &key);
  EXPECT_EQ(w.key, static_cast<UINT>('A'));
  EXPECT_EQ(w.ch, static_cast<UINT>('a'));
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QApplication::sendEvent(c, &f5);
  EXPECT_EQ(w.key, static_cast<UINT>(VK_F5));
  w.DestroyWindow();
}

namespace {

class CClickCounter : public CWnd {
 public:
  int clicks = 0;
  void OnGo() { ++clicks; }

 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CClickCounter, CWnd)
ON_BN_CLICKED(101, &CClickCounter::OnGo)
END_MESSAGE_MAP()

void PostClick(QWidget* w, QEvent::Type type) {
  const QPointF p(5, 5);
  QCoreApplication::postEvent(w, new QMouseEvent(type, p, w->mapToGlobal(p), Qt::LeftButton,
                                                 type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                                 Qt::NoModifier));
}

}  // namespace

// A busy loop polling one window with PeekMessage sees the clicks on that window's buttons; a click
// made elsewhere meanwhile is neither run nor lost: it arrives once the loop runs again.
TEST(Input, PeekingAWindowDeliversItsInputAndKeepsTheRest) {
  CClickCounter progress;
  ASSERT_TRUE(progress.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 80, nullptr, nullptr));
  CButton stop;
  ASSERT_TRUE(stop.Create(u"STOP", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 40), &progress, 101));
  CInputWnd other;
  ASSERT_TRUE(other.CreateEx(0, AfxRegisterWndClass(0), u"o", WS_POPUP | WS_VISIBLE, 300, 0, 50, 50, nullptr, nullptr));
  QProcessPendingMessages();

  PostClick(other.QImpl()->client, QEvent::MouseButtonPress);
  PostClick(stop.QImpl()->client, QEvent::MouseButtonPress);
  PostClick(stop.QImpl()->client, QEvent::MouseButtonRelease);
  MSG msg;
  while (::PeekMessage(&msg, progress.m_hWnd, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
  EXPECT_EQ(progress.clicks, 1);
  EXPECT_TRUE(other.msgs.empty());

  QProcessPendingMessages();
  EXPECT_EQ(other.msgs, (std::vector<UINT>{WM_LBUTTONDOWN}));
  EXPECT_EQ(progress.clicks, 1);
  other.DestroyWindow();
  progress.DestroyWindow();
}

namespace {

// Drops its queued moves from inside its move handler, as a view that redraws on each move does.
class CMoveDropper : public CWnd {
 public:
  std::vector<std::pair<UINT, bool>> msgs;  // each message and whether it came inside the move handler
  bool inMove = false;
  void OnMouseMove(UINT, CPoint) {
    msgs.emplace_back(WM_MOUSEMOVE, inMove);
    if (inMove) return;
    inMove = true;
    MSG msg;
    while (::PeekMessage(&msg, m_hWnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    }
    inMove = false;
  }
  void OnRButtonDown(UINT, CPoint) { msgs.emplace_back(WM_RBUTTONDOWN, inMove); }
  void OnRButtonUp(UINT, CPoint) { msgs.emplace_back(WM_RBUTTONUP, inMove); }

 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMoveDropper, CWnd)
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

}  // namespace

// A look for the window's moves alone takes its moves only: a right click waiting behind them runs
// after the move handler, not inside it (its context menu would track inside that look).
TEST(Input, PeekingAWindowsMovesLeavesItsClicksForTheLoop) {
  CMoveDropper w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), u"m", WS_POPUP | WS_VISIBLE, 0, 0, 80, 80, nullptr, nullptr));
  QProcessPendingMessages();
  QWidget* c = w.QImpl()->client;
  const QPointF p(5, 5);
  auto post = [&](QEvent::Type type, Qt::MouseButton b, Qt::MouseButtons held) {
    QCoreApplication::postEvent(c, new QMouseEvent(type, p, c->mapToGlobal(p), b, held, Qt::NoModifier));
  };
  // The first move is being handled while the rest waits.
  post(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
  post(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
  post(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
  QMouseEvent first(QEvent::MouseMove, p, c->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(c, &first);
  QProcessPendingMessages();
  const std::vector<std::pair<UINT, bool>> want{
      {WM_MOUSEMOVE, false}, {WM_MOUSEMOVE, true}, {WM_RBUTTONDOWN, false}, {WM_RBUTTONUP, false}};
  EXPECT_EQ(w.msgs, want);
  w.DestroyWindow();
}

TEST(Input, WaitCursorNestsAndComesBackAfterAChange) {
  QEnsureApplication();
  CCmdTarget target;
  auto shape = []() { return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor; };
  target.EndWaitCursor();  // without a begin: nothing to end
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  target.BeginWaitCursor();
  target.BeginWaitCursor();
  target.EndWaitCursor();
  EXPECT_EQ(shape(), Qt::WaitCursor);
  QApplication::changeOverrideCursor(Qt::IBeamCursor);
  target.RestoreWaitCursor();
  EXPECT_EQ(shape(), Qt::WaitCursor);
  target.EndWaitCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

namespace {

constexpr UINT kShortcuts = 9300, kOpen = 41701, kPrint = 41702;
const QRcAccel kAccels[] = {{0x01 | 0x08, 'O', kOpen}, {0x01 | 0x08, 'P', kPrint}, {0x01, VK_F1, kOpen}};
const QRcAccelTable kAccelTables[] = {{kShortcuts, nullptr, kAccels, 3}};

std::string g_run;

class CShortcutFrame : public CFrameWnd {
 public:
  void OnOpen() { g_run += "open "; }
  void OnPrint() { g_run += "print "; }
  void OnUpdatePrint(CCmdUI* p) { p->Enable(FALSE); }

 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CShortcutFrame, CFrameWnd)
ON_COMMAND(kOpen, &CShortcutFrame::OnOpen)
ON_COMMAND(kPrint, &CShortcutFrame::OnPrint)
ON_UPDATE_COMMAND_UI(kPrint, &CShortcutFrame::OnUpdatePrint)
END_MESSAGE_MAP()

}  // namespace

// Keys pressed in a window of the frame, or in a tool window of the program, run the commands of the
// frame's accelerator table; a command its update handler disables is not run.
TEST(Input, ShortcutsRunTheFramesCommandsUnlessDisabled) {
  QResourceTables tables{};
  tables.pAccelTables = kAccelTables;
  tables.nAccelTables = 1;
  QTablesScope scope(tables);
  struct CShortcutApp : CWinApp {} app;
  auto* frame = new CShortcutFrame;
  ASSERT_TRUE(frame->Create(nullptr, u"keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
  ASSERT_TRUE(frame->LoadAccelTable(MAKEINTRESOURCE(kShortcuts)));
  app.m_pMainWnd = frame;
  CInputWnd view, tool;
  ASSERT_TRUE(view.CreateEx(0, AfxRegisterWndClass(0), u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame->m_hWnd, nullptr));
  ASSERT_TRUE(tool.CreateEx(WS_EX_TOOLWINDOW, AfxRegisterWndClass(0), u"tool", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                            frame->m_hWnd, nullptr));
  struct Case {
    CWnd* target;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* run;
  };
  const Case cases[] = {
      {&view, Qt::Key_O, Qt::ControlModifier, "open "},
      {&view, Qt::Key_F1, Qt::NoModifier, "open "},
      {&view, Qt::Key_P, Qt::ControlModifier, ""},  // disabled
      {&view, Qt::Key_O, Qt::NoModifier, ""},       // a plain letter is no shortcut
      {&tool, Qt::Key_O, Qt::ControlModifier, "open "},
  };
  for (const Case& c : cases) {
    g_run.clear();
    QKeyEvent key(QEvent::KeyPress, c.key, c.mods);
    QApplication::sendEvent(c.target->QImpl()->client, &key);
    EXPECT_EQ(g_run, c.run) << c.key << " " << c.mods;
  }
  app.m_pMainWnd = nullptr;
  tool.DestroyWindow();
  frame->DestroyWindow();
}

namespace {

class CTimerCounter : public CWnd {
 public:
  int ticks = 0;
  void OnTimer(UINT_PTR) { ++ticks; }

 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTimerCounter, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

}  // namespace

// A computation polling its progress window runs that window's timers, not another window's: a
// command file's next line (the main window's timer) would change the document under the computation.
// The other timer stays armed and fires once the loop runs again.
TEST(Input, PeekingAWindowRunsOnlyItsOwnTimers) {
  CTimerCounter progress, other;
  ASSERT_TRUE(progress.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 80, nullptr, nullptr));
  ASSERT_TRUE(other.CreateEx(0, AfxRegisterWndClass(0), u"o", WS_POPUP | WS_VISIBLE, 300, 0, 50, 50, nullptr, nullptr));
  QProcessPendingMessages();
  other.SetTimer(1, 0);
  progress.SetTimer(2, 0);
  // The deadline only ends a failing test.
  QElapsedTimer clock;
  clock.start();
  MSG msg;
  while (progress.ticks < 5 && clock.elapsed() < 20000)
    while (::PeekMessage(&msg, progress.m_hWnd, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
  EXPECT_GE(progress.ticks, 5);
  EXPECT_EQ(other.ticks, 0);
  while (other.ticks == 0 && clock.elapsed() < 20000) QProcessPendingMessages();
  EXPECT_GT(other.ticks, 0);
  other.KillTimer(1);
  progress.KillTimer(2);
  other.DestroyWindow();
  progress.DestroyWindow();
}

// A wait on a run that keeps moving lasts as long as the run, many times its stall bound; one whose
// progress stops gives up once the bound has passed with nothing moving, whatever it waits for.
TEST(Input, AWaitGivesUpOnlyWhenNothingMovesForItsBound) {
  constexpr int kStallMs = 400;
  constexpr int kTickMs = 10;
  constexpr std::uint64_t kForever = ~std::uint64_t{0};
  struct Case {
    const char* name;
    std::uint64_t nMovesUntil;  // ticks after which the progress stays put
    std::uint64_t nDoneAt;      // ticks after which the condition holds
    bool bExpected;
  };
  for (const Case& c : {Case{"moving until done, far past the bound", kForever, 4 * kStallMs / kTickMs, true},
                        Case{"stopping before done", 5, 4 * kStallMs / kTickMs, false},
                        Case{"never moving", 0, kForever, false}, Case{"done at once", 0, 0, true}}) {
    SCOPED_TRACE(c.name);
    std::uint64_t ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(kTickMs);
    QElapsedTimer clock;
    clock.start();
    // When the probe's value last changed (its first reading counting as one).
    qint64 movedAt = -1;
    std::uint64_t shown = kForever;
    const bool got = QTestPumpWhileProgressing([&] { return ticks >= c.nDoneAt; },
                                               [&] {
                                                 const std::uint64_t v = std::min(ticks, c.nMovesUntil);
                                                 if (v != shown) movedAt = clock.elapsed();
                                                 shown = v;
                                                 return v;
                                               },
                                               kStallMs);
    EXPECT_EQ(got, c.bExpected);
    if (got) EXPECT_GE(ticks, c.nDoneAt);
    // A stall is told only once the bound has passed since the progress last moved.
    if (!got) EXPECT_GE(clock.elapsed() - movedAt, kStallMs);
  }
}
