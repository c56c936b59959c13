// The message queue, timers and loops: PostMessage, SendMessage from other threads, the application's
// loop with idle time, modal loops, and the application object's start (AfxWinMain).
#include <atomic>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QStyleFactory>
#include <QThread>
#include <QWindow>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <condition_variable>
#include <deque>
#include <vector>
#include <mutex>

#include "AppGui.h"

#include "CommandLineInfo.h"
#include "DocView.h"
#include "FileSystem.h"
#include "HeadlessPlatform.h"
#include "RegistryGroup.h"
#include "WinApp.h"
#include "WindowListing.h"
#include "WndImpl.h"
#include "WindowMessage.h"

namespace {

// The window a timer made by SetTimer belongs to (a property of its QTimer).
constexpr char kTimerOwner[] = "q_timer_owner";

// Made on first need and kept until the process ends: destroying it among the static destructors
// would run after Qt's own globals are gone.
QApplication* g_ownedApp = nullptr;
int g_argc = 1;
char g_arg0[] = "quorlands";
char* g_argv[] = {g_arg0, nullptr};

// Posted messages: one queue, kept in order; each post wakes the GUI thread with one Qt event.
std::mutex g_queueMutex;
std::deque<MSG> g_queue;
bool g_quit = false;
int g_quitCode = 0;

constexpr QEvent::Type kPostedEvent = static_cast<QEvent::Type>(QEvent::User + 101);
constexpr QEvent::Type kSendEvent = static_cast<QEvent::Type>(QEvent::User + 102);

struct QCrossSend {
  HWND h;
  UINT m;
  WPARAM w;
  LPARAM l;
  LRESULT result = 0;
  bool done = false;
  std::mutex mx;
  std::condition_variable cv;
};

class QSendEvent : public QEvent {
 public:
  explicit QSendEvent(QCrossSend* p) : QEvent(kSendEvent), m_p(p) {}
  QCrossSend* m_p;
};

void DispatchPosted();

class QDispatcher : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == kPostedEvent) {
      DispatchPosted();
      return true;
    }
    if (e->type() == kSendEvent) {
      QCrossSend* s = static_cast<QSendEvent*>(e)->m_p;
      LRESULT r = IsWindow(s->h) ? ::SendMessage(s->h, s->m, s->w, s->l) : 0;
      std::lock_guard<std::mutex> lock(s->mx);
      s->result = r;
      s->done = true;
      s->cv.notify_all();
      return true;
    }
    return QObject::event(e);
  }
};

QDispatcher* Dispatcher() {
  static QDispatcher* d = nullptr;
  if (!d) {
    d = new QDispatcher;
    if (qApp) d->moveToThread(qApp->thread());
  }
  return d;
}

bool PopPosted(MSG& msg) {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  if (g_queue.empty()) return false;
  msg = g_queue.front();
  g_queue.pop_front();
  return true;
}

void DispatchPosted() {
  MSG msg;
  if (!PopPosted(msg)) return;
  if (msg.message == WM_QUIT) {
    g_quit = true;
    g_quitCode = static_cast<int>(msg.wParam);
    return;
  }
  // A window destroyed since the post receives nothing.
  if (msg.hwnd && !IsWindow(msg.hwnd)) return;
  if (QPreTranslate(&msg)) return;
  DispatchMessage(&msg);
}

// Set by what ends an idle period, as on Windows: input, posted and cross-thread messages, timers,
// clipboard changes. Paints (the idle updates' own repaints among them) and the toolkit's internal
// events leave the program idle, so the idle work runs once per idle period instead of in a loop.
bool g_idleWake = false;

class QIdleWatch : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseMove: {
        // The pointer resting where it was is no news.
        const QPoint at = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        if (at != m_lastPointer) g_idleWake = true;
        m_lastPointer = at;
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Enter:
      case QEvent::Leave:
      case QEvent::FocusIn:
      case QEvent::FocusOut:
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
      case QEvent::WindowStateChange:
      case QEvent::Close:
      case QEvent::Drop:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::DragLeave:
      case QEvent::SockAct:
      case QEvent::MetaCall:
        g_idleWake = true;
        break;
      default:
        if (e->type() == kPostedEvent || e->type() == kSendEvent) g_idleWake = true;
        break;
    }
    return false;
  }

 private:
  QPoint m_lastPointer{INT_MIN, INT_MIN};
};

bool TakeIdleWake() {
  const bool wake = g_idleWake;
  g_idleWake = false;
  return wake;
}

}  // namespace

void QWakeIdle() { g_idleWake = true; }

BOOL QChooseOffscreenPlatform() {
  if (qApp) return FALSE;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The toolkit takes a runtime folder only when it is the user's own with mode 0700.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const CString folder = QGetTempFolder();
    const std::string native = folder.IsEmpty() ? std::string() : QPathToNative(folder.Left(folder.GetLength() - 1));
    struct stat st {};
    if (!native.empty() && ::stat(native.c_str(), &st) == 0 && (st.st_mode & 07777) == 0700 && st.st_uid == ::geteuid())
      qputenv("XDG_RUNTIME_DIR", native.c_str());
  }
  return TRUE;
}

namespace {
PFN_TOOLKIT_MESSAGE_SINK g_pfnToolkitSink = nullptr;
void ToToolkitSink(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (g_pfnToolkitSink) g_pfnToolkitSink(u"TOOLKIT: " + CStr(text));
}
}  // namespace

void QSetToolkitMessageSink(PFN_TOOLKIT_MESSAGE_SINK pfnSink) {
  g_pfnToolkitSink = pfnSink;
  qInstallMessageHandler(pfnSink ? &ToToolkitSink : nullptr);
}

void QEnsureApplication() {
  if (qApp) return;
  // Pixels are pixels: no high-DPI scaling, 96 dots per inch.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("QT_FONT_DPI", "96");
  QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  g_ownedApp = new QApplication(g_argc, g_argv);
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setStyle(QStyleFactory::create(u"Fusion"_qs));
  QPalette pal;
  pal.setColor(QPalette::Window, QColorFromRef(GetSysColor(COLOR_BTNFACE)));
  pal.setColor(QPalette::WindowText, QColorFromRef(GetSysColor(COLOR_WINDOWTEXT)));
  pal.setColor(QPalette::Base, QColorFromRef(GetSysColor(COLOR_WINDOW)));
  pal.setColor(QPalette::Text, QColorFromRef(GetSysColor(COLOR_WINDOWTEXT)));
  pal.setColor(QPalette::Button, QColorFromRef(GetSysColor(COLOR_BTNFACE)));
  pal.setColor(QPalette::ButtonText, QColorFromRef(GetSysColor(COLOR_BTNTEXT)));
  pal.setColor(QPalette::Highlight, QColorFromRef(GetSysColor(COLOR_HIGHLIGHT)));
  pal.setColor(QPalette::HighlightedText, QColorFromRef(GetSysColor(COLOR_HIGHLIGHTTEXT)));
  pal.setColor(QPalette::ToolTipBase, QColorFromRef(GetSysColor(COLOR_INFOBK)));
  pal.setColor(QPalette::ToolTipText, QColorFromRef(GetSysColor(COLOR_INFOTEXT)));
  pal.setColor(QPalette::Disabled, QPalette::WindowText, QColorFromRef(GetSysColor(COLOR_GRAYTEXT)));
  pal.setColor(QPalette::Disabled, QPalette::Text, QColorFromRef(GetSysColor(COLOR_GRAYTEXT)));
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColorFromRef(GetSysColor(COLOR_GRAYTEXT)));
  QApplication::setPalette(pal);
  QApplication::setDoubleClickInterval(static_cast<int>(GetDoubleClickTime()));
  Dispatcher();
  QStartWindowListing();
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow*) { QSyncActiveWindow(); });
  // Begin and end nest; an end without its begin takes nobody else's cursor; a restore shows the
  // wait cursor again after a dialog changed it.
  g_pfnQWaitCursor = [](int nCode) {
    static int depth = 0;
    if (nCode > 0) {
      ++depth;
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (nCode < 0) {
      if (depth == 0) return;
      --depth;
      QApplication::restoreOverrideCursor();
    } else if (depth > 0) {
      const QCursor* c = QApplication::overrideCursor();
      if (!c || c->shape() != Qt::WaitCursor) QApplication::changeOverrideCursor(Qt::WaitCursor);
    }
  };
  g_pfnQRunMessageLoop = [](CWinThread* pThread) -> int {
    CWinApp* pApp = AfxGetApp();
    return static_cast<CWinThread*>(pApp) == pThread ? QRunAppLoop(pApp) : 0;
  };
}

BOOL QIsGuiThread() { return !qApp || QThread::currentThread() == qApp->thread() ? TRUE : FALSE; }

LRESULT QSendMessageCrossThread(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // From another thread the call waits for the GUI thread to handle it.
  if (!IsWindow(hWnd)) return 0;
  QCrossSend s;
  s.h = hWnd;
  s.m = message;
  s.w = wParam;
  s.l = lParam;
  QCoreApplication::postEvent(Dispatcher(), new QSendEvent(&s));
  std::unique_lock<std::mutex> lock(s.mx);
  s.cv.wait(lock, [&] { return s.done; });
  return s.result;
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hWnd && !IsWindow(hWnd)) return FALSE;
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    MSG msg{hWnd, message, wParam, lParam, GetTickCount(), {0, 0}};
    g_queue.push_back(msg);
  }
  if (qApp) QCoreApplication::postEvent(Dispatcher(), new QEvent(kPostedEvent));
  return TRUE;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) { return ::PostMessage(m_hWnd, message, wParam, lParam); }

namespace {

// Posts of code without a window layer (QPostWindowMessage: worker threads, libraries loaded at run
// time) may come from any thread: the handle table belongs to the GUI thread, so the message is
// queued as it is and its window looked up when it is dispatched (a window gone by then gets
// nothing).
BOOL PostFromAnyThread(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hWnd) return FALSE;
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_queue.push_back(MSG{hWnd, message, wParam, lParam, GetTickCount(), {0, 0}});
  }
  if (qApp) QCoreApplication::postEvent(Dispatcher(), new QEvent(kPostedEvent));
  return TRUE;
}

const bool g_bPostHandlerInstalled = (QSetPostMessageHandler(&PostFromAnyThread), true);

}  // namespace

void PostQuitMessage(int nExitCode) { ::PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(nExitCode), 0); }

LRESULT DispatchMessage(const MSG* lpMsg) {
  if (!lpMsg) return 0;
  if (!lpMsg->hwnd) {
    // A thread message goes to the application object's message map.
    if (CWinApp* app = AfxGetApp()) {
      const AFX_MSGMAP_ENTRY* e = CCmdTarget::FindMessageEntry(app->GetMessageMap(), lpMsg->message, 0, 0);
      if (e) {
        LRESULT r = 0;
        AFX_MSGCALL call{lpMsg->message, lpMsg->wParam, lpMsg->lParam, 0, 0, nullptr, &r};
        e->pfn(app, call);
        return r;
      }
    }
    return 0;
  }
  return ::SendMessage(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

// PreTranslateMessage from the target window up to its top-level window, then the thread.
BOOL QPreTranslate(MSG* pMsg) {
  if (CWinApp* app = AfxGetApp()) {
    if (app->ProcessMessageFilter(-1, pMsg)) return TRUE;
  }
  HWND hTop = nullptr;
  for (HWND h = pMsg->hwnd; h;) {
    CWnd* w = CWnd::FromHandle(h);
    if (!w) break;
    if (w->PreTranslateMessage(pMsg)) return TRUE;
    if (!IsWindow(h)) return TRUE;
    hTop = h;
    if (!(w->GetStyle() & WS_CHILD)) break;
    h = ::GetParent(h);
  }
  // Keys in a modeless window of the program (a floating bar) reach the main window's shortcuts
  // too, unless a modal dialog has disabled the main window.
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd && hTop && hTop != app->m_pMainWnd->m_hWnd &&
                                  pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
    CWnd* pMain = app->m_pMainWnd;
    if (pMain->m_hWnd && pMain->IsWindowEnabled() && pMain->PreTranslateMessage(pMsg)) return TRUE;
  }
  if (CWinThread* t = AfxGetApp()) {
    if (t->PreTranslateMessage(pMsg)) return TRUE;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Timers

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
  QWndImpl* p = m_pImpl;
  if (!p || !qApp) return 0;
  QTimerRec& rec = p->timers[nIDEvent];
  if (!rec.timer) {
    rec.timer = new QTimer;
    HWND h = m_hWnd;
    rec.timer->setProperty(kTimerOwner, QVariant::fromValue(reinterpret_cast<quintptr>(h)));
    QObject::connect(rec.timer, &QTimer::timeout, rec.timer, [h, nIDEvent]() {
      QWndImpl* q = QWndImpl::FromHandle(h);
      if (!q) return;
      auto it = q->timers.find(nIDEvent);
      if (it == q->timers.end()) return;
      g_idleWake = true;
      if (it->second.proc) {
        it->second.proc(h, WM_TIMER, nIDEvent, GetTickCount());
        return;
      }
      MSG msg{h, WM_TIMER, nIDEvent, 0, GetTickCount(), {0, 0}};
      if (QPreTranslate(&msg)) return;
      ::SendMessage(h, WM_TIMER, nIDEvent, 0);
    });
  }
  rec.proc = lpfnTimer;
  // Periods below 10 ms run at 10 ms, as the system's timer minimum; 0 is allowed. Periods past
  // 2^31 - 1 ms run at that, the system's maximum (the toolkit would take them as negative and not
  // start the timer).
  rec.timer->start(static_cast<int>(std::clamp<UINT>(nElapse, 10, INT_MAX)));
  return nIDEvent == 0 ? 1 : nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
  QWndImpl* p = m_pImpl;
  if (!p) return FALSE;
  auto it = p->timers.find(nIDEvent);
  if (it == p->timers.end()) return FALSE;
  // Killing a timer from its own handler: the Qt timer goes once its signal has returned.
  it->second.timer->stop();
  it->second.timer->deleteLater();
  p->timers.erase(it);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Loops

namespace {

// Handles what is waiting; true when something was handled.
bool ProcessWaiting(bool wait) {
  // What the last turn wrote to the settings reaches each store's file once, before the loop sleeps.
  if (wait) QRegistryCommitDeferred();
  QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(qApp->thread());
  QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents;
  if (wait) flags |= QEventLoop::WaitForMoreEvents;
  bool did = d ? d->processEvents(flags) : false;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return did;
}

}  // namespace

BOOL AfxPumpMessage() {
  QEnsureApplication();
  ProcessWaiting(true);
  return g_quit ? FALSE : TRUE;
}

void QProcessPendingMessages() {
  QEnsureApplication();
  for (int i = 0; i < 1000 && ProcessWaiting(false); ++i) {
  }
  QCoreApplication::sendPostedEvents();
}

namespace {

bool IsInputEvent(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

// The message a Qt input event becomes, to match against a PeekMessage filter.
UINT MessageOfInput(const QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseMove:
      return WM_MOUSEMOVE;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      const Qt::MouseButton b = static_cast<const QMouseEvent*>(e)->button();
      const UINT first = b == Qt::RightButton ? WM_RBUTTONDOWN : b == Qt::MiddleButton ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
      return first + (e->type() == QEvent::MouseButtonRelease ? 1 : e->type() == QEvent::MouseButtonDblClick ? 2 : 0);
    }
    case QEvent::Wheel:
      return WM_MOUSEWHEEL;
    case QEvent::KeyRelease:
      return WM_KEYUP;
    case QEvent::ContextMenu:
      return WM_CONTEXTMENU;
    default:
      return WM_KEYDOWN;
  }
}

// While a window's messages are looked at, its own input (and its children's) is delivered; input
// for any other widget is kept and handed back to Qt afterwards, so that a busy loop polling its
// progress window neither loses nor runs the clicks made elsewhere. A filtered look takes only the
// window's input of those messages: a handler that drops its queued moves must not run a click
// that came after them from inside itself (a context menu would then track inside this gate, and
// its own input would be kept until it closed).
class QInputGate : public QObject {
 public:
  QInputGate(QWidget* pWindow, UINT nMin, UINT nMax) : m_pWindow(pWindow), m_nMin(nMin), m_nMax(nMax) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Another window's timer waits for the loop: its handler (a command file's next line, say) would
    // run inside the computation that polls this window. The timer stays armed and fires again.
    if (e->type() == QEvent::Timer) return IsOtherWindowsTimer(watched);
    if (!IsInputEvent(e->type()) || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (m_pWindow && (w == m_pWindow || m_pWindow->isAncestorOf(w))) {
      const UINT msg = MessageOfInput(e);
      if (!(m_nMin || m_nMax) || (msg >= m_nMin && msg <= m_nMax)) return false;
      m_kept.emplace_back(QPointer<QWidget>(w), e->clone());
      return true;
    }
    // Pointer moves elsewhere are stale by the time the loop runs again.
    if (e->type() != QEvent::MouseMove) m_kept.emplace_back(QPointer<QWidget>(w), e->clone());
    return true;
  }
  void Release() {
    for (auto& [w, e] : m_kept) {
      if (w) QCoreApplication::postEvent(w, e);
      else delete e;
    }
    m_kept.clear();
  }

 private:
  bool IsOtherWindowsTimer(QObject* watched) const {
    const QVariant owner = watched->property(kTimerOwner);
    if (!owner.isValid()) return false;
    QWndImpl* q = QWndImpl::FromHandle(reinterpret_cast<HWND>(owner.value<quintptr>()));
    QWidget* w = q ? (q->outer ? q->outer.data() : q->client.data()) : nullptr;
    return !(m_pWindow && w && (w == m_pWindow || m_pWindow->isAncestorOf(w)));
  }
  QPointer<QWidget> m_pWindow;
  UINT m_nMin, m_nMax;
  std::vector<std::pair<QPointer<QWidget>, QEvent*>> m_kept;
};

int g_nGates = 0;  // windows taking their own input now, nested

// Delivers what input is waiting for the window and its children, through their message handlers.
void DeliverWindowInput(HWND hWnd, UINT nMin, UINT nMax) {
  QWndImpl* p = QWndImpl::FromHandle(hWnd);
  if (!p) return;
  QWidget* top = p->outer ? p->outer.data() : p->client.data();
  if (!top) return;
  QInputGate gate(top, nMin, nMax);
  qApp->installEventFilter(&gate);
  ++g_nGates;
  ProcessWaiting(false);
  --g_nGates;
  qApp->removeEventFilter(&gate);
  gate.Release();
}

}  // namespace

bool QTestInputWaits() { return g_nGates > 0; }

BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  // Posted messages are returned; a window's own input is delivered to it on the way (a click on a
  // progress window's button during a computation), other input waits for the loop.
  QEnsureApplication();
  // The input kept for other windows is posted again: it must not be sent on here.
  // Inside a paint, Qt's waiting events stay for the loop: an expose or update handled here would
  // paint the window being painted again, from inside its own paint.
  if (QInsideQtPaint()) {
  } else if (hWnd && (wRemoveMsg & PM_REMOVE) && QIsGuiThread()) {
    DeliverWindowInput(hWnd, wMsgFilterMin, wMsgFilterMax);
  } else if (!(wRemoveMsg & PM_NOYIELD)) {
    QCoreApplication::sendPostedEvents();
  }
  std::lock_guard<std::mutex> lock(g_queueMutex);
  for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
    if (hWnd && it->hwnd != hWnd) continue;
    if ((wMsgFilterMin || wMsgFilterMax) && (it->message < wMsgFilterMin || it->message > wMsgFilterMax)) continue;
    if (lpMsg) *lpMsg = *it;
    if (wRemoveMsg & PM_REMOVE) g_queue.erase(it);
    return TRUE;
  }
  return FALSE;
}

BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  while (!PeekMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE)) ProcessWaiting(true);
  return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

// The application's loop: idle time while nothing is waiting, until WM_QUIT.
int QRunAppLoop(CWinApp* pApp) {
  QEnsureApplication();
  QIdleWatch watch;
  qApp->installEventFilter(&watch);
  LONG lIdleCount = 0;
  bool idle = true;
  while (!g_quit) {
    if (ProcessWaiting(false)) {
      if (TakeIdleWake()) {
        idle = true;
        lIdleCount = 0;
      }
      continue;
    }
    if (idle && pApp) {
      // The first idle moment after messages brings the main frame's bars up to date (enabled
      // buttons, status-bar panes), as the application's idle time does.
      if (lIdleCount == 0)
        if (auto* pFrame = dynamic_cast<CFrameWnd*>(pApp->m_pMainWnd); pFrame && pFrame->m_hWnd) pFrame->OnIdleUpdateCmdUI();
      if (!pApp->OnIdle(lIdleCount++)) idle = false;
      continue;
    }
    ProcessWaiting(true);
    if (TakeIdleWake()) {
      idle = true;
      lIdleCount = 0;
    }
  }
  qApp->removeEventFilter(&watch);
  g_quit = false;
  return g_quitCode;
}

void QRunModalLoopOver(HWND hWnd, CWnd* pTop, const bool* pbContinue) {
  const bool bReenable = pTop != nullptr && pTop->IsWindowEnabled();
  if (bReenable) pTop->EnableWindow(FALSE);
  // The toolkit disables the windows an owner holds along with it: the modal window made before
  // its owner was disabled must take input again.
  if (QWndImpl* p = QWndImpl::FromHandle(hWnd); p && p->outer && !(p->style & WS_DISABLED)) p->outer->setEnabled(true);
  const HWND hOwner = pTop ? pTop->m_hWnd : nullptr;
  QRunModalLoop(hWnd, hOwner, MSGF_DIALOGBOX, pbContinue, false);
  if (bReenable && IsWindow(hOwner)) pTop->EnableWindow(TRUE);
}

namespace {
std::atomic<PFN_UNANSWERED> g_pfnUnanswered{nullptr};
}  // namespace

void QSetUnattended(PFN_UNANSWERED pfnHeard) { g_pfnUnanswered = pfnHeard; }
BOOL QIsUnattended() { return g_pfnUnanswered.load() != nullptr; }
void QReportUnanswered(const CString& strWhat) {
  if (PFN_UNANSWERED pfn = g_pfnUnanswered) pfn(strWhat);
}

// A modal loop: runs until *pbContinue turns false; while idle, WM_ENTERIDLE goes to the owner
// (unless bNoIdleMsg) and WM_KICKIDLE to the window.
void QRunModalLoop(HWND hWnd, HWND hOwner, UINT nWhy, const bool* pbContinue, bool bNoIdleMsg) {
  QEnsureApplication();
  if (QIsUnattended()) {
    // What the window set going as it opened runs; a window still open then waits for a person,
    // and none will come: it is cancelled as Esc would, and left at once should it refuse.
    for (int i = 0; i < 1000 && *pbContinue && !g_quit && ProcessWaiting(false); ++i) {
    }
    if (!*pbContinue || g_quit) return;
    CString title;
    if (CWnd* w = IsWindow(hWnd) ? CWnd::FromHandle(hWnd) : nullptr) w->GetWindowText(title);
    QReportUnanswered(title);
    if (IsWindow(hWnd)) ::SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    for (int i = 0; i < 1000 && *pbContinue && !g_quit && ProcessWaiting(false); ++i) {
    }
    return;
  }
  bool idle = true;
  LONG lIdleCount = 0;
  while (*pbContinue && !g_quit) {
    if (ProcessWaiting(false)) {
      idle = true;
      continue;
    }
    if (idle) {
      if (!bNoIdleMsg && hOwner && IsWindow(hOwner))
        ::SendMessage(hOwner, WM_ENTERIDLE, nWhy, reinterpret_cast<LPARAM>(hWnd));
      if (IsWindow(hWnd) && !::SendMessage(hWnd, WM_KICKIDLE, 0x000D /*MSGF_IDLE*/, lIdleCount++)) idle = false;
      if (lIdleCount > 0 && !idle) {
      }
      idle = false;
      continue;
    }
    if (!*pbContinue) break;
    ProcessWaiting(true);
    idle = true;
  }
}

int AfxWinMain(int argc, char** argv) {
  QSetProgramArguments(argc, argv);
  QEnsureApplication();
  CWinApp* pApp = AfxGetApp();
  if (!pApp) return -1;
  int nReturn = -1;
  if (pApp->InitInstance()) {
    nReturn = pApp->Run();
  } else {
    nReturn = pApp->ExitInstance();
  }
  return nReturn;
}
