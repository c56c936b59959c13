// Windows: the handle table, window classes, creation and destruction, geometry and state.
#include "Wnd.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "Menu.h"
#include "MenuImpl.h"
#include "WndImpl.h"


IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

// ---------------------------------------------------------------------------------------------
// Handle table

namespace {

std::mutex g_tableMutex;
std::unordered_map<HWND, QWndImpl*> g_table;
std::atomic<std::uintptr_t> g_nextHandle{0x10000};

HWND NewHandle() { return reinterpret_cast<HWND>(g_nextHandle.fetch_add(4)); }

struct QClassRec {
  WNDCLASS wc{};
  std::u16string name;
};
std::mutex g_classMutex;
std::unordered_map<std::u16string, QClassRec>& Classes() {
  static std::unordered_map<std::u16string, QClassRec> classes;
  return classes;
}

std::u16string Upper(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

}  // namespace

QWndImpl* QWndImpl::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  std::lock_guard<std::mutex> lock(g_tableMutex);
  auto it = g_table.find(hWnd);
  return it == g_table.end() ? nullptr : it->second;
}

QWndImpl::~QWndImpl() {
  if (freeControlData && controlData) freeControlData(controlData);
}

BOOL IsWindow(HWND hWnd) {
  QWndImpl* p = QWndImpl::FromHandle(hWnd);
  return p && !p->destroying ? TRUE : FALSE;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
  QWndImpl* p = QWndImpl::FromHandle(hWnd);
  return p ? p->pWnd : nullptr;
}

HWND QHwndOf(QWidget* w) {
  // Walks up to the first widget that belongs to a window of the layer.
  for (; w; w = w->parentWidget()) {
    QVariant v = w->property("qhwnd");
    if (v.isValid()) return reinterpret_cast<HWND>(v.value<qulonglong>());
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Window classes

BOOL RegisterClass(const WNDCLASS* lpWndClass) {
  if (!lpWndClass || !lpWndClass->lpszClassName) return FALSE;
  std::lock_guard<std::mutex> lock(g_classMutex);
  std::u16string key = Upper(lpWndClass->lpszClassName);
  auto& classes = Classes();
  if (classes.count(key)) return FALSE;
  QClassRec rec;
  rec.wc = *lpWndClass;
  rec.name = lpWndClass->lpszClassName;
  rec.wc.lpszClassName = nullptr;
  classes.emplace(key, std::move(rec));
  classes[key].wc.lpszClassName = classes[key].name.c_str();
  return TRUE;
}

BOOL AfxRegisterClass(WNDCLASS* lpWndClass) {
  WNDCLASS existing;
  if (lpWndClass && GetClassInfo(nullptr, lpWndClass->lpszClassName, &existing)) return TRUE;
  return RegisterClass(lpWndClass);
}

BOOL GetClassInfo(HINSTANCE, LPCTSTR lpClassName, WNDCLASS* lpWndClass) {
  if (!lpClassName || !lpWndClass) return FALSE;
  std::lock_guard<std::mutex> lock(g_classMutex);
  auto it = Classes().find(Upper(lpClassName));
  if (it == Classes().end()) return FALSE;
  *lpWndClass = it->second.wc;
  return TRUE;
}

LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
  CString name;
  name.Format(u"QWnd:%x:%llx:%llx:%llx", nClassStyle, (unsigned long long)(uintptr_t)hCursor,
              (unsigned long long)(uintptr_t)hbrBackground, (unsigned long long)(uintptr_t)hIcon);
  WNDCLASS wc{};
  wc.style = nClassStyle;
  wc.hCursor = hCursor;
  wc.hbrBackground = hbrBackground;
  wc.hIcon = hIcon;
  wc.lpszClassName = name;
  AfxRegisterClass(&wc);
  std::lock_guard<std::mutex> lock(g_classMutex);
  return Classes()[Upper(name.str())].name.c_str();
}

// ---------------------------------------------------------------------------------------------
// Creation

CWnd::CWnd() = default;

CWnd::~CWnd() {
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  (void)cs;
  return TRUE;
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

namespace {

constexpr int kScrollExtent = 17;  // SM_CXVSCROLL at 96 dpi

}  // namespace

void QWndImpl::PlaceTopLevel(const QRect& r) {
  QWidget* w = outer;
  if (!w) return;
  placed = r;
  // The frame around the inside, as far as the window system has told it.
  const QRect fg = w->frameGeometry(), g = w->geometry();
  const int dw = placedClient ? 0 : fg.width() - g.width(), dh = placedClient ? 0 : fg.height() - g.height();
  // A decorated window not yet framed by the window manager: its inside takes the whole rectangle
  // for now, and the frame is taken off once known (else the window grows by its title bar). Tool
  // windows size themselves around their bar once shown; pop-ups (sheets, boxes) size their outside from
  // the inside they lay out, frame unknown or not.
  frameUnknown = !placedClient && fg == g && !w->isVisible() && !(w->windowFlags() & Qt::FramelessWindowHint) &&
                 !(exStyle & WS_EX_TOOLWINDOW) && !(style & WS_POPUP);
  w->move(r.topLeft());
  w->resize(std::max(0, r.width() - dw), std::max(0, r.height() - dh));
}

QRect QWndImpl::CurrentPlacement() const {
  QWidget* w = outer;
  // Before the window is shown its frame is unknown: what was asked stands.
  if (!w->isVisible() && !placed.isNull()) return placed;
  return placedClient ? QRect(w->frameGeometry().topLeft(), w->size()) : w->frameGeometry();
}

int QControlHeight(const QWndImpl* p, int cy) {
  // The height given to a drop-down combo box is its list's: the box itself keeps one line.
  if (p->kind == QWndKind::ComboBox && (p->style & 3) != CBS_SIMPLE) return std::min(cy, 21);
  return cy;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
  QEnsureApplication();
  if (m_hWnd) return FALSE;
  CREATESTRUCT cs{};
  cs.dwExStyle = dwExStyle;
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = static_cast<LONG>(dwStyle);
  cs.x = x;
  cs.y = y;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.hwndParent = hWndParent;
  cs.hMenu = nIDorHMenu;
  cs.lpCreateParams = lpParam;
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  QWndImpl* pParentImpl = QWndImpl::FromHandle(cs.hwndParent);
  DWORD style = static_cast<DWORD>(cs.style);
  if ((style & WS_CHILD) && !pParentImpl) return FALSE;

  auto* p = new QWndImpl;
  p->pWnd = this;
  p->hWnd = NewHandle();
  p->style = style;
  p->exStyle = cs.dwExStyle;
  p->className = cs.lpszClass ? std::u16string(cs.lpszClass) : std::u16string();
  p->kind = QControlKindFromClass(p->className);
  if (p->kind == QWndKind::Custom && !p->className.empty()) {
    WNDCLASS wc;
    if (GetClassInfo(nullptr, p->className.c_str(), &wc)) {
      p->classStyle = wc.style;
      p->hbrBackground = wc.hbrBackground;
      p->hCursor = wc.hCursor;
    }
  }
  if (style & WS_CHILD) {
    p->id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(cs.hMenu));
    p->hParent = cs.hwndParent;
    p->hOwner = cs.hwndParent;
  } else {
    p->hOwner = cs.hwndParent;
  }

  // The widgets: a child lives in its parent's client widget; a top-level window is a Qt window,
  // kept above its owner.
  QWidget* parentWidget = nullptr;
  Qt::WindowFlags flags;
  if (style & WS_CHILD) {
    parentWidget = pParentImpl->client;
  } else {
    flags = Qt::Window;
    if (pParentImpl) {
      parentWidget = pParentImpl->outer ? pParentImpl->outer->window() : nullptr;
      flags = (style & WS_POPUP) && !(style & WS_CAPTION) ? Qt::Tool | Qt::FramelessWindowHint : Qt::Dialog;
    } else if ((style & WS_POPUP) && !(style & WS_CAPTION)) {
      flags = Qt::Window | Qt::FramelessWindowHint;
    }
    if (cs.dwExStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  }
  if (p->kind == QWndKind::Custom) {
    auto* frame = new QWndFrame(p, parentWidget, flags);
    auto* client = new QWndWidget(p, frame, Qt::Widget);
    p->outer = frame;
    p->client = client;
  } else {
    QWidget* w = QCreateControlWidget(p, parentWidget, cs.lpszName);
    if (!w) {
      delete p;
      return FALSE;
    }
    if (!(style & WS_CHILD)) w->setWindowFlags(flags);
    p->outer = w;
    p->client = w;
    auto* filter = new QWndFilter(p);
    filter->setParent(w);
    w->installEventFilter(filter);
  }
  p->outer->setProperty("qhwnd", QVariant::fromValue<qulonglong>(reinterpret_cast<qulonglong>(p->hWnd)));
  p->outer->setAttribute(Qt::WA_DeleteOnClose, false);
  if (style & WS_DISABLED) p->outer->setEnabled(false);
  if (cs.dwExStyle & WS_EX_ACCEPTFILES) p->client->setAcceptDrops(true);
  if (!(style & WS_CHILD) && cs.lpszName) p->outer->setWindowTitle(QStr(cs.lpszName));
  // CW_USEDEFAULT and friends: a sensible default size for top-level windows.
  int cx = cs.cx, cy = cs.cy, px = cs.x, py = cs.y;
  if (static_cast<unsigned>(px) == 0x80000000u) px = 0;
  if (static_cast<unsigned>(py) == 0x80000000u) py = 0;
  if (static_cast<unsigned>(cx) == 0x80000000u) cx = 640;
  if (static_cast<unsigned>(cy) == 0x80000000u) cy = 480;
  // A child without WS_VISIBLE stays hidden when its parent is shown later (Qt would show it).
  if ((style & WS_CHILD) && !(style & WS_VISIBLE)) p->outer->hide();
  if (style & WS_CHILD)
    p->outer->setGeometry(px, py, std::max(0, cx), std::max(0, QControlHeight(p, cy)));
  else
    p->PlaceTopLevel(QRect(px, py, std::max(0, cx), std::max(0, cy)));
  p->scroll[SB_HORZ].shown = (style & WS_HSCROLL) != 0;
  p->scroll[SB_VERT].shown = (style & WS_VSCROLL) != 0;

  {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    g_table[p->hWnd] = p;
  }
  m_hWnd = p->hWnd;
  m_pImpl = p;
  if (pParentImpl && (style & WS_CHILD)) pParentImpl->dialogOrder.emplace_back(static_cast<int>(p->id), p->hWnd);
  p->Layout();
  if (p->kind != QWndKind::Custom && cs.lpszName && p->kind != QWndKind::Edit) {
    // Controls take their caption through WM_SETTEXT so that each kind treats it its own way.
    bool handled = false;
    QControlProc(p, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(cs.lpszName), &handled);
  } else if (p->kind == QWndKind::Edit && cs.lpszName) {
    bool handled = false;
    QControlProc(p, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(cs.lpszName), &handled);
  } else if (cs.lpszName) {
    p->outer->setProperty("qtext", QStr(cs.lpszName));
  }
  PreSubclassWindow();
  if (SendMessage(WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0 && p->kind == QWndKind::Custom) {
    // A window procedure that refuses WM_NCCREATE ends the creation.
  }
  if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow();
    return FALSE;
  }
  if (!IsWindow(m_hWnd)) return FALSE;
  QRect rc = p->ClientRect();
  SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.width(), rc.height()));
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Destruction

BOOL CWnd::DestroyWindow() {
  QWndImpl* p = QWndImpl::FromHandle(m_hWnd);
  if (!p || p->destroying) return FALSE;
  p->destroying = true;
  HWND hWnd = m_hWnd;
  if (::GetCapture() == hWnd) ReleaseCapture();
  SendMessage(WM_DESTROY);
  // Children go first (WM_DESTROY reached the parent before them, WM_NCDESTROY after them).
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    for (auto& [h, q] : g_table)
      if (q->hParent == hWnd || (q->hOwner == hWnd && !(q->style & WS_CHILD))) children.push_back(h);
  }
  for (HWND h : children)
    if (CWnd* c = FromHandle(h)) c->DestroyWindow();
  for (auto& [id, t] : p->timers) {
    t.timer->stop();
    t.timer->deleteLater();
  }
  p->timers.clear();
  for (auto& s : p->scroll) s.bar = nullptr;
  if (p->pMenu) p->pMenu = nullptr;
  if (QWndImpl* parent = QWndImpl::FromHandle(p->hParent)) {
    auto& order = parent->dialogOrder;
    for (auto it = order.begin(); it != order.end(); ++it)
      if (it->second == hWnd) {
        order.erase(it);
        break;
      }
  }
  SendMessage(WM_NCDESTROY);
  {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    g_table.erase(hWnd);
  }
  if (p->outer) {
    p->outer->hide();
    p->outer->setProperty("qhwnd", QVariant());
    if (auto* f = dynamic_cast<QWndFrame*>(p->outer.data())) f->m_pImpl = nullptr;
    if (auto* w = dynamic_cast<QWndWidget*>(p->client.data())) w->m_pImpl = nullptr;
    // Filters sit deeper than the outer widget too (a list view's viewport); the widgets outlive
    // this record until their deferred deletion, and still receive events (enabling, painting) meanwhile.
    for (QObject* o : p->outer->findChildren<QObject*>())
      if (auto* filt = dynamic_cast<QWndFilter*>(o); filt && filt->m_pImpl == p) filt->m_pImpl = nullptr;
    p->outer->deleteLater();
  }
  CWnd* pWnd = p->pWnd;
  delete p;
  if (pWnd) {
    pWnd->m_hWnd = nullptr;
    pWnd->m_pImpl = nullptr;
    pWnd->PostNcDestroy();
  }
  return TRUE;
}

BOOL DestroyWindow(HWND hWnd) {
  CWnd* p = CWnd::FromHandle(hWnd);
  return p ? p->DestroyWindow() : FALSE;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  QWndImpl* p = QWndImpl::FromHandle(hWnd);
  if (!p || m_hWnd) return FALSE;
  CWnd* pOld = p->pWnd;
  p->pWnd = this;
  m_hWnd = hWnd;
  m_pImpl = p;
  if (pOld && pOld != this) {
    pOld->m_hWnd = nullptr;
    pOld->m_pImpl = nullptr;
    // The layer's own stand-in objects for dialog items are deleted when replaced.
    if (dynamic_cast<QStandInMark*>(pOld)) delete pOld;
  }
  PreSubclassWindow();
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  if (!pParent) return FALSE;
  HWND h = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
  return h ? SubclassWindow(h) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  QWndImpl* p = m_pImpl;
  if (!p) return nullptr;
  HWND h = m_hWnd;
  // A stand-in takes the window back so that the handle keeps a CWnd.
  CWnd* stand = QNewStandInFor(p->className.c_str());
  stand->m_hWnd = h;
  stand->m_pImpl = p;
  p->pWnd = stand;
  m_hWnd = nullptr;
  m_pImpl = nullptr;
  return h;
}

// ---------------------------------------------------------------------------------------------
// Geometry

QRect QWndImpl::ClientRect() const {
  if (!client) return QRect();
  return QRect(0, 0, client->width(), client->height());
}

void QWndImpl::Layout() {
  if (!outer || kind != QWndKind::Custom) return;
  int w = outer->width(), h = outer->height();
  int top = 0;
  if (menuBar) {
    top = QMenuBarHeight(menuBar);
    QMenuBarSetGeometry(menuBar, QRect(0, 0, w, top));
  }
  int vbar = scroll[SB_VERT].shown ? kScrollExtent : 0;
  int hbar = scroll[SB_HORZ].shown ? kScrollExtent : 0;
  int cw = std::max(0, w - vbar), ch = std::max(0, h - top - hbar);
  for (int bar = 0; bar < 2; ++bar) {
    QScrollState& s = scroll[bar];
    if (!s.shown) {
      if (s.bar) s.bar->hide();
      continue;
    }
    if (!s.bar) {
      s.bar = new QScrollBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, outer);
      QScrollBarConnect(this, bar);
    }
    if (bar == SB_HORZ)
      s.bar->setGeometry(0, top + ch, cw, hbar);
    else
      s.bar->setGeometry(cw, top, vbar, ch);
    s.bar->setEnabled(s.enabled);
    s.bar->show();
  }
  if (client) {
    QSize old = client->size();
    client->setGeometry(ncMargins.left(), top + ncMargins.top(), std::max(0, cw - ncMargins.left() - ncMargins.right()),
                        std::max(0, ch - ncMargins.top() - ncMargins.bottom()));
    cw = client->width();
    ch = client->height();
    if (old != client->size() && !destroying && pWnd && pWnd->m_hWnd) {
      invalid = QRegion(0, 0, cw, ch);
      eraseNeeded = true;
    }
  }
}

void CWnd::GetClientRect(LPRECT lpRect) const {
  if (!lpRect) return;
  QRect r = m_pImpl ? m_pImpl->ClientRect() : QRect();
  *lpRect = RECT{0, 0, r.width(), r.height()};
}

namespace {

QPoint ScreenOrigin(const QWidget* w) { return w ? w->mapToGlobal(QPoint(0, 0)) : QPoint(); }

}  // namespace

void CWnd::GetWindowRect(LPRECT lpRect) const {
  if (!lpRect) return;
  if (!m_pImpl || !m_pImpl->outer) {
    *lpRect = RECT{0, 0, 0, 0};
    return;
  }
  QWidget* w = m_pImpl->outer;
  QRect r;
  if (w->isWindow())
    r = w->frameGeometry();
  else
    r = QRect(ScreenOrigin(w), w->size());
  *lpRect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const {
  if (!lpPoint || !m_pImpl) return;
  QPoint o = ScreenOrigin(m_pImpl->client);
  lpPoint->x += o.x();
  lpPoint->y += o.y();
}

void CWnd::ClientToScreen(LPRECT lpRect) const {
  if (!lpRect || !m_pImpl) return;
  QPoint o = ScreenOrigin(m_pImpl->client);
  ::OffsetRect(lpRect, o.x(), o.y());
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const {
  if (!lpPoint || !m_pImpl) return;
  QPoint o = ScreenOrigin(m_pImpl->client);
  lpPoint->x -= o.x();
  lpPoint->y -= o.y();
}

void CWnd::ScreenToClient(LPRECT lpRect) const {
  if (!lpRect || !m_pImpl) return;
  QPoint o = ScreenOrigin(m_pImpl->client);
  ::OffsetRect(lpRect, -o.x(), -o.y());
}

void CWnd::MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const {
  for (UINT i = 0; i < nCount; ++i) {
    ClientToScreen(&lpPoint[i]);
    if (pwndTo) pwndTo->ScreenToClient(&lpPoint[i]);
  }
}

void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const {
  MapWindowPoints(pwndTo, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
  SetWindowPos(nullptr, x, y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
  if (lpRect) MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
  QWndImpl* p = m_pImpl;
  if (!p || !p->outer) return FALSE;
  QWidget* w = p->outer;
  if (!(nFlags & SWP_NOZORDER)) {
    // The special insert-after values come as pointers that name no window: compare them first.
    const bool special = pWndInsertAfter == reinterpret_cast<const CWnd*>(HWND_TOPMOST) ||
                         pWndInsertAfter == reinterpret_cast<const CWnd*>(HWND_NOTOPMOST) ||
                         pWndInsertAfter == reinterpret_cast<const CWnd*>(HWND_BOTTOM);
    HWND after = !pWndInsertAfter ? HWND_TOP
                 : special        ? reinterpret_cast<HWND>(const_cast<CWnd*>(pWndInsertAfter))
                                  : pWndInsertAfter->m_hWnd;
    if (pWndInsertAfter == reinterpret_cast<const CWnd*>(HWND_TOPMOST) ||
        pWndInsertAfter == reinterpret_cast<const CWnd*>(HWND_NOTOPMOST)) {
      bool top = pWndInsertAfter == reinterpret_cast<const CWnd*>(HWND_TOPMOST);
      if (top)
        p->exStyle |= WS_EX_TOPMOST;
      else
        p->exStyle &= ~WS_EX_TOPMOST;
      if (w->isWindow()) {
        bool vis = w->isVisible();
        w->setWindowFlag(Qt::WindowStaysOnTopHint, top);
        if (vis) w->show();
      }
    } else if (after == HWND_BOTTOM) {
      w->lower();
    } else if (after == HWND_TOP) {
      w->raise();
    } else if (QWndImpl* a = QWndImpl::FromHandle(after)) {
      if (a->outer) w->stackUnder(a->outer);
    }
  }
  // A top-level window's rectangle is its outer one (frame included), a child's its geometry.
  QRect g = w->isWindow() ? p->CurrentPlacement() : w->geometry();
  // Coordinates stay in the 16-bit range window systems keep, so that no edge overflows and no window
  // asks for an image larger than any screen can show.
  constexpr int kMaxCoordinate = 32767;
  if (!(nFlags & SWP_NOMOVE)) g.moveTo(std::clamp(x, -kMaxCoordinate, kMaxCoordinate), std::clamp(y, -kMaxCoordinate, kMaxCoordinate));
  if (!(nFlags & SWP_NOSIZE)) {
    g.setSize(QSize(std::clamp(cx, 0, kMaxCoordinate), std::clamp(QControlHeight(p, cy), 0, kMaxCoordinate)));
    p->placedClient = false;
  }
  const QSize before = w->size();
  if (w->isWindow())
    p->PlaceTopLevel(g);
  else
    w->setGeometry(g);
  bool sized = w->size() != before;
  if (sized && p->kind == QWndKind::Custom) p->Layout();
  if (nFlags & SWP_FRAMECHANGED) p->Layout();
  if (nFlags & SWP_SHOWWINDOW) ShowWindow(SW_SHOWNA);
  if (nFlags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  return TRUE;
}

BOOL CWnd::ShowWindow(int nCmdShow) {
  QWndImpl* p = m_pImpl;
  if (!p || !p->outer) return FALSE;
  BOOL wasVisible = (p->style & WS_VISIBLE) ? TRUE : FALSE;
  const bool wasIconic = (p->style & WS_MINIMIZE) != 0;
  QWidget* w = p->outer;
  // Leaving the icon: the window may refuse.
  if (wasIconic && (nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWMAXIMIZED) && !SendMessage(WM_QUERYOPEN))
    return wasVisible;
  if (!IsWindow(m_hWnd) || QWndImpl::FromHandle(m_hWnd) != p) return wasVisible;
  // The client keeps its size under the icon: leaving it is told with the size it has.
  const auto SendSizeMessage = [this, p](UINT nType) {
    if (!IsWindow(m_hWnd)) return;
    const QRect rc = p->ClientRect();
    SendMessage(WM_SIZE, nType, MAKELPARAM(rc.width(), rc.height()));
  };
  switch (nCmdShow) {
    case SW_HIDE:
      if (wasVisible) SendMessage(WM_SHOWWINDOW, FALSE, 0);
      p->style &= ~WS_VISIBLE;
      w->hide();
      return wasVisible;
    case SW_SHOWMAXIMIZED:
      p->style &= ~WS_MINIMIZE;
      p->style |= WS_VISIBLE | WS_MAXIMIZE;
      if (w->isWindow())
        w->showMaximized();
      else
        w->show();
      if (wasIconic) SendSizeMessage(SIZE_MAXIMIZED);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      p->style |= WS_VISIBLE | WS_MINIMIZE;
      if (w->isWindow())
        w->showMinimized();
      else
        w->show();
      if (!wasIconic && IsWindow(m_hWnd)) SendMessage(WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case SW_RESTORE:
      p->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
      p->style |= WS_VISIBLE;
      if (w->isWindow())
        w->showNormal();
      else
        w->show();
      if (wasIconic) SendSizeMessage(SIZE_RESTORED);
      break;
    default:
      p->style |= WS_VISIBLE;
      if (!wasVisible) SendMessage(WM_SHOWWINDOW, TRUE, 0);
      if (!IsWindow(m_hWnd)) return wasVisible;
      w->show();
      // The frame may be known now: the outer rectangle the program asked for is kept. Shown again
      // (a new document), the window keeps the rectangle the user or the window manager gave it.
      if (!wasVisible && w->isWindow() && !p->placed.isNull() && !(p->style & (WS_MAXIMIZE | WS_MINIMIZE)) &&
          p->CurrentPlacement() != p->placed)
        p->PlaceTopLevel(p->placed);
      break;
  }
  if (p->kind == QWndKind::Custom && !wasVisible) {
    p->invalid = QRegion(p->ClientRect());
    p->eraseNeeded = true;
    if (p->client) p->client->update();
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
  if (!m_pImpl) return FALSE;
  // Visible when it and all its parents have WS_VISIBLE.
  for (const QWndImpl* p = m_pImpl; p; p = QWndImpl::FromHandle(p->hParent))
    if (!(p->style & WS_VISIBLE)) return FALSE;
  return TRUE;
}

BOOL IsWindowVisible(HWND hWnd) {
  CWnd* p = CWnd::FromHandle(hWnd);
  return p ? p->IsWindowVisible() : FALSE;
}

BOOL CWnd::IsIconic() const { return m_pImpl && (m_pImpl->style & WS_MINIMIZE) ? TRUE : FALSE; }
BOOL CWnd::IsZoomed() const { return m_pImpl && (m_pImpl->style & WS_MAXIMIZE) ? TRUE : FALSE; }

BOOL CWnd::EnableWindow(BOOL bEnable) {
  QWndImpl* p = m_pImpl;
  if (!p) return FALSE;
  BOOL wasDisabled = (p->style & WS_DISABLED) ? TRUE : FALSE;
  if (bEnable)
    p->style &= ~WS_DISABLED;
  else
    p->style |= WS_DISABLED;
  if (p->outer) p->outer->setEnabled(bEnable != FALSE);
  if (wasDisabled != !bEnable) SendMessage(WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_pImpl && !(m_pImpl->style & WS_DISABLED) ? TRUE : FALSE; }

BOOL IsWindowEnabled(HWND hWnd) {
  CWnd* p = CWnd::FromHandle(hWnd);
  return p ? p->IsWindowEnabled() : FALSE;
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  if (!m_pImpl || !m_pImpl->outer) return;
  CRect rcWnd;
  GetWindowRect(&rcWnd);
  CRect rcArea;
  CWnd* pCenter = pAlternateOwner ? pAlternateOwner : ((GetStyle() & WS_CHILD) ? GetParent() : GetOwner());
  if (GetStyle() & WS_CHILD) {
    if (pCenter) pCenter->GetClientRect(&rcArea);
    CPoint pt(rcArea.left + (rcArea.Width() - rcWnd.Width()) / 2, rcArea.top + (rcArea.Height() - rcWnd.Height()) / 2);
    SetWindowPos(nullptr, pt.x, pt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  if (pCenter && pCenter->IsWindowVisible()) {
    pCenter->GetWindowRect(&rcArea);
  } else {
    QScreen* s = QGuiApplication::primaryScreen();
    QRect a = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    rcArea = CRect(a.left(), a.top(), a.left() + a.width(), a.top() + a.height());
  }
  int x = rcArea.left + (rcArea.Width() - rcWnd.Width()) / 2;
  int y = rcArea.top + (rcArea.Height() - rcWnd.Height()) / 2;
  SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::BringWindowToTop() {
  if (m_pImpl && m_pImpl->outer) m_pImpl->outer->raise();
}

BOOL CWnd::SetForegroundWindow() {
  if (!m_pImpl || !m_pImpl->outer) return FALSE;
  m_pImpl->outer->window()->raise();
  m_pImpl->outer->window()->activateWindow();
  return TRUE;
}

CWnd* CWnd::SetActiveWindow() {
  CWnd* pOld = GetActiveWindow();
  if (m_pImpl && m_pImpl->outer) m_pImpl->outer->window()->activateWindow();
  return pOld;
}

CWnd* CWnd::GetActiveWindow() {
  QWidget* w = QApplication::activeWindow();
  return w ? FromHandle(QHwndOf(w)) : nullptr;
}

CWnd* CWnd::GetForegroundWindow() { return GetActiveWindow(); }

DWORD CWnd::GetStyle() const { return m_pImpl ? m_pImpl->style : 0; }
DWORD CWnd::GetExStyle() const { return m_pImpl ? m_pImpl->exStyle : 0; }
UINT CWnd::GetClassStyle() const { return m_pImpl ? m_pImpl->classStyle : 0; }

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  QWndImpl* p = m_pImpl;
  if (!p) return FALSE;
  DWORD old = p->style;
  DWORD now = (old & ~dwRemove) | dwAdd;
  if (now == old) return FALSE;
  p->style = now;
  if ((now ^ old) & WS_HSCROLL) p->scroll[SB_HORZ].shown = (now & WS_HSCROLL) != 0;
  if ((now ^ old) & WS_VSCROLL) p->scroll[SB_VERT].shown = (now & WS_VSCROLL) != 0;
  if ((now ^ old) & WS_DISABLED && p->outer) p->outer->setEnabled(!(now & WS_DISABLED));
  if ((now ^ old) & WS_VISIBLE) {
    if (p->outer) p->outer->setVisible((now & WS_VISIBLE) != 0);
  }
  // Caption and thick frame are the title bar and the resizing border of a top-level window.
  if (p->outer && p->outer->isWindow() && ((now ^ old) & (WS_CAPTION | WS_THICKFRAME))) {
    bool vis = p->outer->isVisible();
    p->outer->setWindowFlag(Qt::FramelessWindowHint, (now & WS_CAPTION) != WS_CAPTION);
    if (!(now & WS_THICKFRAME))
      p->outer->setFixedSize(p->outer->size());
    else {
      p->outer->setMinimumSize(0, 0);
      p->outer->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (vis) p->outer->show();
  }
  p->Layout();
  if (nFlags) SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  QWndImpl* p = m_pImpl;
  if (!p) return FALSE;
  DWORD old = p->exStyle;
  DWORD now = (old & ~dwRemove) | dwAdd;
  if (now == old) return FALSE;
  p->exStyle = now;
  if (((now ^ old) & WS_EX_TOPMOST) && p->outer && p->outer->isWindow()) {
    bool vis = p->outer->isVisible();
    p->outer->setWindowFlag(Qt::WindowStaysOnTopHint, (now & WS_EX_TOPMOST) != 0);
    if (vis) p->outer->show();
  }
  if (((now ^ old) & WS_EX_ACCEPTFILES) && p->client) p->client->setAcceptDrops((now & WS_EX_ACCEPTFILES) != 0);
  if (nFlags) SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}

LONG GetWindowLong(HWND hWnd, int nIndex) {
  QWndImpl* p = QWndImpl::FromHandle(hWnd);
  if (!p) return 0;
  switch (nIndex) {
    case GWL_STYLE:
      return static_cast<LONG>(p->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(p->exStyle);
    case GWL_ID:
      return static_cast<LONG>(p->id);
    default:
      return 0;
  }
}

LONG SetWindowLong(HWND hWnd, int nIndex, LONG dwNewLong) {
  QWndImpl* p = QWndImpl::FromHandle(hWnd);
  if (!p) return 0;
  LONG old = GetWindowLong(hWnd, nIndex);
  switch (nIndex) {
    case GWL_STYLE:
      p->pWnd->ModifyStyle(p->style, static_cast<DWORD>(dwNewLong));
      break;
    case GWL_EXSTYLE:
      p->pWnd->ModifyStyleEx(p->exStyle, static_cast<DWORD>(dwNewLong));
      break;
    case GWL_ID:
      p->id = static_cast<UINT>(dwNewLong);
      break;
    default:
      break;
  }
  return old;
}

CWnd* CWnd::GetParent() const {
  if (!m_pImpl) return nullptr;
  return FromHandle((m_pImpl->style & WS_CHILD) ? m_pImpl->hParent : m_pImpl->hOwner);
}

HWND GetParent(HWND hWnd) {
  CWnd* p = CWnd::FromHandle(hWnd);
  return p && p->GetParent() ? p->GetParent()->m_hWnd : nullptr;
}

CWnd* CWnd::SetParent(CWnd* pWndNewParent) {
  QWndImpl* p = m_pImpl;
  if (!p) return nullptr;
  CWnd* pOld = GetParent();
  QWndImpl* np = pWndNewParent ? pWndNewParent->m_pImpl : nullptr;
  if (QWndImpl* op = QWndImpl::FromHandle(p->hParent)) {
    auto& order = op->dialogOrder;
    for (auto it = order.begin(); it != order.end(); ++it)
      if (it->second == m_hWnd) {
        order.erase(it);
        break;
      }
  }
  p->hParent = np ? np->hWnd : nullptr;
  if (p->style & WS_CHILD) p->hOwner = p->hParent;
  if (p->outer) {
    bool vis = p->outer->isVisible();
    QRect g = p->outer->geometry();
    p->outer->setParent(np ? np->client.data() : nullptr, np ? Qt::Widget : Qt::Window);
    p->outer->setGeometry(g);
    if (vis) p->outer->show();
  }
  if (np) np->dialogOrder.emplace_back(static_cast<int>(p->id), m_hWnd);
  return pOld;
}

CWnd* CWnd::GetOwner() const { return m_pImpl ? FromHandle(m_pImpl->hOwner) : nullptr; }
void CWnd::SetOwner(CWnd* pOwnerWnd) {
  if (m_pImpl) m_pImpl->hOwner = pOwnerWnd ? pOwnerWnd->m_hWnd : nullptr;
}

CWnd* CWnd::GetTopLevelParent() const {
  CWnd* p = const_cast<CWnd*>(this);
  while (p && (p->GetStyle() & WS_CHILD) && p->GetParent()) p = p->GetParent();
  return p;
}

CWnd* CWnd::GetTopLevelOwner() const {
  CWnd* p = GetTopLevelParent();
  while (p && p->GetOwner()) p = p->GetOwner()->GetTopLevelParent();
  return p;
}

CWnd* CWnd::GetWindow(UINT nCmd) const {
  if (!m_pImpl) return nullptr;
  if (nCmd == GW_OWNER) return GetOwner();
  if (nCmd == GW_CHILD) {
    return m_pImpl->dialogOrder.empty() ? nullptr : FromHandle(m_pImpl->dialogOrder.front().second);
  }
  QWndImpl* parent = QWndImpl::FromHandle(m_pImpl->hParent);
  if (!parent) return nullptr;
  auto& order = parent->dialogOrder;
  if (order.empty()) return nullptr;
  size_t i = 0;
  while (i < order.size() && order[i].second != m_hWnd) ++i;
  switch (nCmd) {
    case GW_HWNDFIRST:
      return FromHandle(order.front().second);
    case GW_HWNDLAST:
      return FromHandle(order.back().second);
    case GW_HWNDNEXT:
      return i + 1 < order.size() ? FromHandle(order[i + 1].second) : nullptr;
    case GW_HWNDPREV:
      return i > 0 && i < order.size() ? FromHandle(order[i - 1].second) : nullptr;
    default:
      return nullptr;
  }
}

BOOL CWnd::IsChild(const CWnd* pWnd) const {
  if (!pWnd || !pWnd->m_pImpl) return FALSE;
  for (QWndImpl* p = QWndImpl::FromHandle(pWnd->m_pImpl->hParent); p; p = QWndImpl::FromHandle(p->hParent))
    if (p->hWnd == m_hWnd) return TRUE;
  return FALSE;
}

HWND GetDlgItem(HWND hDlg, int nID) {
  QWndImpl* p = QWndImpl::FromHandle(hDlg);
  if (!p) return nullptr;
  for (auto& [id, h] : p->dialogOrder) {
    QWndImpl* c = QWndImpl::FromHandle(h);
    if (c && static_cast<int>(c->id) == nID) return h;
  }
  return nullptr;
}

CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
int CWnd::GetDlgCtrlID() const { return m_pImpl ? static_cast<int>(m_pImpl->id) : 0; }
int GetDlgCtrlID(HWND hWnd) {
  QWndImpl* p = QWndImpl::FromHandle(hWnd);
  return p ? static_cast<int>(p->id) : 0;
}
int CWnd::SetDlgCtrlID(int nID) {
  if (!m_pImpl) return 0;
  int old = static_cast<int>(m_pImpl->id);
  m_pImpl->id = static_cast<UINT>(nID);
  return old;
}

CWnd* CWnd::ChildWindowFromPoint(POINT point) const {
  if (!m_pImpl || !m_pImpl->client) return nullptr;
  QWidget* w = m_pImpl->client->childAt(point.x, point.y);
  HWND h = w ? QHwndOf(w) : nullptr;
  // The direct child that holds the point.
  for (QWndImpl* c = QWndImpl::FromHandle(h); c; c = QWndImpl::FromHandle(c->hParent))
    if (c->hParent == m_hWnd) return c->pWnd;
  return const_cast<CWnd*>(this);
}

CWnd* CWnd::WindowFromPoint(POINT point) {
  QWidget* w = QApplication::widgetAt(point.x, point.y);
  return w ? FromHandle(QHwndOf(w)) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Text

void CWnd::SetWindowText(LPCTSTR lpszString) { SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpszString)); }

int CWnd::GetWindowTextLength() const {
  return static_cast<int>(const_cast<CWnd*>(this)->SendMessage(WM_GETTEXTLENGTH));
}

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
  return static_cast<int>(
      const_cast<CWnd*>(this)->SendMessage(WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpszStringBuf)));
}

void CWnd::GetWindowText(CString& rString) const {
  int n = GetWindowTextLength();
  std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
  int got = GetWindowText(buf.data(), n + 1);
  buf.resize(static_cast<size_t>(std::max(0, got)));
  rString = CString(std::move(buf));
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString) {
  if (CWnd* p = GetDlgItem(nID)) p->SetWindowText(lpszString);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  rString.Empty();
  if (CWnd* p = GetDlgItem(nID)) p->GetWindowText(rString);
  return rString.GetLength();
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) {
  CString s;
  if (bSigned)
    s.Format(u"%d", static_cast<int>(nValue));
  else
    s.Format(u"%u", nValue);
  SetDlgItemText(nID, s);
}

UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
  CString s;
  GetDlgItemText(nID, s);
  s.Trim();
  std::string a = s.ToUtf8();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(a.c_str(), &end, 10);
  bool ok = !a.empty() && end && *end == 0 && errno == 0 && (bSigned ? v >= INT32_MIN && v <= INT32_MAX : v >= 0 && v <= UINT32_MAX);
  if (lpTrans) *lpTrans = ok ? TRUE : FALSE;
  return ok ? static_cast<UINT>(v) : 0;
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) { SendDlgItemMessage(nIDButton, BM_SETCHECK, nCheck); }

UINT CWnd::IsDlgButtonChecked(int nIDButton) const {
  return static_cast<UINT>(const_cast<CWnd*>(this)->SendDlgItemMessage(nIDButton, BM_GETCHECK));
}

void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
    SendDlgItemMessage(id, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED);
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) {
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
    if (IsDlgButtonChecked(id)) return id;
  return 0;
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* p = GetDlgItem(nID);
  return p ? p->SendMessage(message, wParam, lParam) : 0;
}

// ---------------------------------------------------------------------------------------------
// Scroll bars

namespace {

int Limit(const SCROLLINFO& si) {
  int page = static_cast<int>(si.nPage);
  int lim = si.nMax - std::max(page - 1, 0);
  return std::max(lim, si.nMin);
}

}  // namespace

void QScrollBarSync(QWndImpl* p, int bar) {
  QScrollState& s = p->scroll[bar];
  if (!s.bar) return;
  QSignalBlocker block(s.bar);
  int page = static_cast<int>(s.info.nPage);
  s.bar->setRange(s.info.nMin, Limit(s.info));
  s.bar->setPageStep(std::max(page, 1));
  s.bar->setValue(s.info.nPos);
}

int CWnd::GetScrollPos(int nBar) const {
  if (nBar == SB_CTL) return static_cast<int>(const_cast<CWnd*>(this)->SendMessage(0x00E1 /*SBM_GETPOS*/));
  if (CScrollBar* pBar = GetScrollBarCtrl(nBar)) return reinterpret_cast<CWnd*>(pBar)->GetScrollPos(SB_CTL);
  return m_pImpl && nBar >= 0 && nBar < 2 ? m_pImpl->scroll[nBar].info.nPos : 0;
}

int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, nPos, 0};
  int old = GetScrollPos(nBar);
  SetScrollInfo(nBar, &si, bRedraw);
  return old;
}

void CWnd::GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  const_cast<CWnd*>(this)->GetScrollInfo(nBar, &si, SIF_RANGE);
  if (lpMinPos) *lpMinPos = si.nMin;
  if (lpMaxPos) *lpMaxPos = si.nMax;
}

void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
  SetScrollInfo(nBar, &si, bRedraw);
}

BOOL CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL) {
  if (!lpScrollInfo || !m_pImpl) return FALSE;
  if (nBar == SB_CTL) return static_cast<BOOL>(SendMessage(0x00E9 /*SBM_SETSCROLLINFO*/, TRUE, reinterpret_cast<LPARAM>(lpScrollInfo)));
  if (nBar < 0 || nBar > 1) return FALSE;
  QScrollState& s = m_pImpl->scroll[nBar];
  SCROLLINFO& si = s.info;
  if (lpScrollInfo->fMask & SIF_RANGE) {
    si.nMin = lpScrollInfo->nMin;
    si.nMax = lpScrollInfo->nMax;
  }
  if (lpScrollInfo->fMask & SIF_PAGE) {
    long long range = static_cast<long long>(si.nMax) - si.nMin + 1;
    si.nPage = static_cast<UINT>(std::clamp<long long>(lpScrollInfo->nPage, 0, std::max<long long>(range, 0)));
  }
  if (lpScrollInfo->fMask & SIF_POS) si.nPos = lpScrollInfo->nPos;
  si.nPos = std::clamp(si.nPos, si.nMin, Limit(si));
  // A bar with nothing to scroll disappears unless SIF_DISABLENOSCROLL keeps it.
  bool needed = si.nMax > si.nMin && static_cast<long long>(si.nPage) <= static_cast<long long>(si.nMax) - si.nMin;
  if (lpScrollInfo->fMask & (SIF_RANGE | SIF_PAGE)) {
    bool show = needed || (lpScrollInfo->fMask & SIF_DISABLENOSCROLL);
    if (show != s.shown) ShowScrollBar(static_cast<UINT>(nBar), show);
  }
  QScrollBarSync(m_pImpl, nBar);
  return si.nPos;
}

BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask) {
  if (!lpScrollInfo || !m_pImpl) return FALSE;
  if (nBar == SB_CTL) {
    lpScrollInfo->fMask = nMask;
    return static_cast<BOOL>(SendMessage(0x00EA /*SBM_GETSCROLLINFO*/, 0, reinterpret_cast<LPARAM>(lpScrollInfo)));
  }
  if (nBar < 0 || nBar > 1) return FALSE;
  const QScrollState& s = m_pImpl->scroll[nBar];
  if (nMask & SIF_RANGE) {
    lpScrollInfo->nMin = s.info.nMin;
    lpScrollInfo->nMax = s.info.nMax;
  }
  if (nMask & SIF_PAGE) lpScrollInfo->nPage = s.info.nPage;
  if (nMask & SIF_POS) lpScrollInfo->nPos = s.info.nPos;
  if (nMask & SIF_TRACKPOS) lpScrollInfo->nTrackPos = s.bar ? s.bar->sliderPosition() : s.info.nPos;
  lpScrollInfo->fMask = nMask;
  return TRUE;
}

int CWnd::GetScrollLimit(int nBar) {
  if (!m_pImpl || nBar < 0 || nBar > 1) return 0;
  return Limit(m_pImpl->scroll[nBar].info);
}

void CWnd::ShowScrollBar(UINT nBar, BOOL bShow) {
  if (!m_pImpl) return;
  for (int bar = 0; bar < 2; ++bar) {
    if (!(nBar == SB_BOTH || static_cast<int>(nBar) == bar)) continue;
    m_pImpl->scroll[bar].shown = bShow != FALSE;
    DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    if (bShow)
      m_pImpl->style |= bit;
    else
      m_pImpl->style &= ~bit;
  }
  QRect before = m_pImpl->ClientRect();
  m_pImpl->Layout();
  for (int bar = 0; bar < 2; ++bar) QScrollBarSync(m_pImpl, bar);
  QRect after = m_pImpl->ClientRect();
  if (before.size() != after.size()) SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.width(), after.height()));
}

void CWnd::EnableScrollBarCtrl(int nBar, BOOL bEnable) {
  if (!m_pImpl) return;
  for (int bar = 0; bar < 2; ++bar) {
    if (!(nBar == SB_BOTH || nBar == bar)) continue;
    m_pImpl->scroll[bar].enabled = bEnable != FALSE;
    if (m_pImpl->scroll[bar].bar) m_pImpl->scroll[bar].bar->setEnabled(bEnable != FALSE);
  }
}

BOOL CWnd::EnableScrollBar(int nSBFlags, UINT nArrowFlags) {
  EnableScrollBarCtrl(nSBFlags, nArrowFlags == ESB_ENABLE_BOTH);
  return TRUE;
}

CScrollBar* CWnd::GetScrollBarCtrl(int) const { return nullptr; }

// ---------------------------------------------------------------------------------------------
// Focus and capture

namespace {
HWND g_hCapture = nullptr;
}

// The toolkit's active window can be left empty while the window system's focus is on one of ours: a
// popup (a file name's completion list) took the activation, and when the focus came back from it to
// the frame the toolkit named no active window. The frame is then inactive to the program
// (GetActiveWindow answers null, the listing says so) while the user types into it. Each change of
// the system's focus brings the active window in line, once the toolkit has done its own part.
void QSyncActiveWindow() {
  QTimer::singleShot(0, qApp, [] {
    QWidget* active = QApplication::activeWindow();
    if ((active && active->isVisible()) || QApplication::activePopupWidget()) return;
    QWindow* focus = QGuiApplication::focusWindow();
    if (!focus || !focus->isVisible()) return;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowHandle() == focus && w->isVisible() && w->isEnabled()) {
        QApplication::setActiveWindow(w);
        return;
      }
  });
}

CWnd* CWnd::SetFocus() {
  CWnd* pOld = GetFocus();
  if (!m_pImpl || !m_pImpl->client) return pOld;
  // The focus given inside a top-level window that is not the active one activates that window first,
  // as the system does: the toolkit would only note the widget for a later activation, and the window
  // that loses the focus (an edit committing its entry) would not hear of it. A window shown meanwhile
  // (a progress window over the frame) may have taken the activation from a modal dialog.
  QWidget* top = m_pImpl->client->window();
  if (top && top->isVisible() && top->isEnabled() && QApplication::activeWindow() != top) {
    top->activateWindow();
    QApplication::setActiveWindow(top);
  }
  m_pImpl->client->setFocus(Qt::OtherFocusReason);
  return pOld;
}

CWnd* CWnd::GetFocus() {
  QWidget* w = QApplication::focusWidget();
  return w ? FromHandle(QHwndOf(w)) : nullptr;
}

HWND GetFocus() {
  CWnd* p = CWnd::GetFocus();
  return p ? p->m_hWnd : nullptr;
}

HWND SetFocus(HWND hWnd) {
  CWnd* pOld = CWnd::GetFocus();
  if (CWnd* p = CWnd::FromHandle(hWnd)) p->SetFocus();
  return pOld ? pOld->m_hWnd : nullptr;
}

CWnd* CWnd::SetCapture() {
  HWND old = ::SetCapture(m_hWnd);
  return FromHandle(old);
}

CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }

HWND GetCapture() {
  if (g_hCapture && !IsWindow(g_hCapture)) g_hCapture = nullptr;
  return g_hCapture;
}

HWND SetCapture(HWND hWnd) {
  HWND old = GetCapture();
  if (old == hWnd) return old;
  QWndImpl* p = QWndImpl::FromHandle(hWnd);
  if (!p) return old;
  if (old) {
    if (QWndImpl* po = QWndImpl::FromHandle(old); po && po->client && QWidget::mouseGrabber() == po->client)
      po->client->releaseMouse();
    ::SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
  }
  g_hCapture = hWnd;
  // The offscreen platform cannot grab; the layer routes captured mouse messages itself anyway.
  if (p->client && p->client->isVisible() && QGuiApplication::platformName() != u"offscreen"_qs) p->client->grabMouse();
  return old;
}

BOOL ReleaseCapture() {
  HWND old = GetCapture();
  if (!old) return TRUE;
  g_hCapture = nullptr;
  if (QWndImpl* p = QWndImpl::FromHandle(old); p && p->client && QWidget::mouseGrabber() == p->client)
    p->client->releaseMouse();
  ClipCursor(nullptr);
  ::SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetDesktopWindow() { return nullptr; }

// ---------------------------------------------------------------------------------------------
// Menus of windows

CMenu* CWnd::GetMenu() const { return m_pImpl ? m_pImpl->pMenu : nullptr; }

BOOL CWnd::SetMenu(CMenu* pMenu) {
  QWndImpl* p = m_pImpl;
  if (!p || p->kind != QWndKind::Custom || (p->style & WS_CHILD)) return FALSE;
  p->pMenu = pMenu;
  if (pMenu && pMenu->m_hMenu) {
    if (!p->menuBar) p->menuBar = QCreateMenuBar(p);
    QMenuBarSetMenu(p->menuBar, pMenu->m_hMenu);
  } else if (p->menuBar) {
    QDestroyMenuBar(p->menuBar);
    p->menuBar = nullptr;
  }
  QRect before = p->ClientRect();
  p->Layout();
  QRect after = p->ClientRect();
  if (before.size() != after.size()) SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.width(), after.height()));
  return TRUE;
}

void CWnd::DrawMenuBar() {
  if (m_pImpl && m_pImpl->menuBar) QMenuBarSetMenu(m_pImpl->menuBar, m_pImpl->pMenu ? m_pImpl->pMenu->m_hMenu : nullptr);
}

CMenu* CWnd::GetSystemMenu(BOOL) const { return nullptr; }

BOOL CWnd::DragAcceptFiles(BOOL bAccept) {
  return ModifyStyleEx(bAccept ? 0 : WS_EX_ACCEPTFILES, bAccept ? WS_EX_ACCEPTFILES : 0) || TRUE;
}
