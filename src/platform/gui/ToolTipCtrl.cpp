/*
 * Keeps a list of tools (whole windows or rectangles within a window) and shows a small popup with
 * a tool's text once the mouse has rested on it. Mouse input arrives either from an event filter
 * on the tool's window or through TTM_RELAYEVENT, and both paths meet in OnToolMouse, which picks
 * the tool and starts the show timer. The timer leads to Show, which fetches the text, sizes and
 * places the window and starts the pop timer that ends in Hide. The hovered and shown tools are
 * held as indices into the list, with -1 for none, so removing a tool resets both.
 */
#include "ToolTipCtrl.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>

#include <algorithm>

#include "DC.h"
#include "MsgMap.h"
#include "Resources.h"
#include "WndDC.h"
#include "WndImpl.h"

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

namespace {

constexpr UINT_PTR kTimerShow = 1;
constexpr UINT_PTR kTimerPop = 2;
// Margin around the text and gap below the title. Show sizes the window with it and OnPaint lays
// out with it, so the two must keep using it in the same way.
constexpr int kPad = 4;

// Watches a subclassed tool window's mouse for its tooltip (the tool's owner relays nothing).
class QToolWatcher : public QObject {
 public:
  // The tip's handle is stored beside the pointer so that eventFilter can test whether the window
  // still exists without reading through m_tip.
  QToolWatcher(CToolTipCtrl* tip, HWND hTool) : m_tip(tip), m_hTip(tip->m_hWnd), m_hTool(hTool) {}
  // Returns false on every path, so the tool's window still gets its mouse events; the filter only
  // observes them.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!IsWindow(m_hTip)) return false;
    switch (e->type()) {
      case QEvent::MouseMove: {
        QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
        // A scrolled view's rows: in the tool window's coordinates.
        QWndImpl* tool = QWndImpl::FromHandle(m_hTool);
        // A viewport reports positions relative to itself, while tool rectangles are relative to
        // the client widget, so the point is mapped before it is compared with them.
        if (auto* w = qobject_cast<QWidget*>(watched); w && tool && tool->client && w != tool->client.data())
          p = w->mapTo(tool->client, p);
        m_tip->OnToolMouse(m_hTool, WM_MOUSEMOVE, POINT{p.x(), p.y()});
        break;
      }
      case QEvent::Leave:
        m_tip->OnToolMouse(m_hTool, WM_MOUSELEAVE, POINT{-1, -1});
        break;
      // Any mouse button is passed on as WM_LBUTTONDOWN. OnToolMouse only tells moves from
      // everything else, so which button it was makes no difference, and the point is unused.
      case QEvent::MouseButtonPress:
        m_tip->OnToolMouse(m_hTool, WM_LBUTTONDOWN, POINT{-1, -1});
        break;
      default:
        break;
    }
    return false;
  }

 private:
  CToolTipCtrl* m_tip;
  HWND m_hTip;
  HWND m_hTool;
};

}  // namespace

CToolTipCtrl::CToolTipCtrl() = default;

// Tools go first, from the last to the first, while the tip window still exists: this detaches the
// watchers that point at this object and lets Hide send its TTN_POP for a tip still on show.
CToolTipCtrl::~CToolTipCtrl() {
  while (!m_tools.empty()) RemoveToolAt(m_tools.size() - 1);
  if (m_hWnd) DestroyWindow();
}

// The window is created empty at 0,0; Show gives it a size and position each time. Only the low
// word of dwStyle is taken, so a caller can't replace WS_POPUP with other window styles from the
// high word.
BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
  CWnd* owner = pParentWnd ? pParentWnd->GetTopLevelParent() : nullptr;
  return CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW,
                  AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1)), u"",
                  WS_POPUP | (dwStyle & 0xFFFF), 0, 0, 0, 0, owner ? owner->m_hWnd : nullptr, nullptr);
}

// Looks a tool up by identity, the pair of hwnd and uId, as the TTM_ messages name it. ToolAt
// instead looks it up by mouse position.
int CToolTipCtrl::FindTool(HWND hwnd, UINT_PTR uId) const {
  for (size_t i = 0; i < m_tools.size(); ++i)
    if (m_tools[i].hwnd == hwnd && m_tools[i].uId == uId) return static_cast<int>(i);
  return -1;
}

// The first match in order of adding wins where rectangles overlap. A TTF_IDISHWND tool covers its
// whole window, so pt is ignored for it; otherwise the right and bottom edges are outside: a
// rectangle from 0 to 23 contains x = 22 but not 23.
int CToolTipCtrl::ToolAt(HWND hwnd, POINT pt) const {
  for (size_t i = 0; i < m_tools.size(); ++i) {
    const Tool& t = m_tools[i];
    if (t.uFlags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(t.uId) == hwnd) return static_cast<int>(i);
    } else if (t.hwnd == hwnd && pt.x >= t.rect.left && pt.x < t.rect.right && pt.y >= t.rect.top &&
               pt.y < t.rect.bottom) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Accepts the shorter structure as well, reading lParam only when cbSize says it is there. Adding
// a tool with the hwnd and uId of an existing one replaces it, which keeps that pair unique in the
// list.
BOOL CToolTipCtrl::AddToolInfo(const TOOLINFOW* pti) {
  if (!pti || pti->cbSize < TTTOOLINFOW_V1_SIZE) return FALSE;
  Tool t;
  t.uFlags = pti->uFlags;
  t.hwnd = pti->hwnd;
  t.uId = pti->uId;
  t.rect = pti->rect;
  if (pti->cbSize >= TTTOOLINFOW_V2_SIZE) t.lParam = pti->lParam;
  // The callback marker is tested before the pointer cases because it is not a readable address.
  // Null text, or a resource id that isn't found, leaves the text empty, and Show displays nothing
  // for such a tool.
  if (pti->lpszText == LPSTR_TEXTCALLBACKW) {
    t.callback = true;
  } else if (pti->lpszText && reinterpret_cast<UINT_PTR>(pti->lpszText) < 0x10000) {
    // A string resource id in the text's place.
    std::u16string_view s;
    if (QFindStringResource(static_cast<UINT>(reinterpret_cast<UINT_PTR>(pti->lpszText)), s)) t.text = CString(s);
  } else if (pti->lpszText) {
    t.text = pti->lpszText;
  }
  // With TTF_IDISHWND the window under the mouse is the one in uId, while hwnd is the one that
  // receives the notifications.
  const HWND watched = (t.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.uId) : t.hwnd;
  const int existing = FindTool(t.hwnd, t.uId);
  if (existing >= 0) RemoveToolAt(static_cast<size_t>(existing));
  if (t.uFlags & TTF_SUBCLASS) {
    QWndImpl* p = QWndImpl::FromHandle(watched);
    if (!p || !p->client) return FALSE;
    auto* w = new QToolWatcher(this, watched);
    // The watcher belongs to the watched widget and is destroyed with it, which is why
    // RemoveToolAt looks the window up again before deleting it.
    w->setParent(p->client);
    p->client->installEventFilter(w);
    // Without mouse tracking Qt sends move events only while a button is held, and hovering would
    // never be noticed.
    p->client->setMouseTracking(true);
    // A scrolled view (a list) takes the mouse in its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p->client.data())) {
      area->viewport()->installEventFilter(w);
      area->viewport()->setMouseTracking(true);
    }
    t.watcher = w;
  }
  m_tools.push_back(t);
  return TRUE;
}

void CToolTipCtrl::RemoveToolAt(size_t i) {
  if (i >= m_tools.size()) return;
  if (auto* w = static_cast<QToolWatcher*>(m_tools[i].watcher)) {
    const Tool& t = m_tools[i];
    const HWND watched = (t.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.uId) : t.hwnd;
    // The watcher dies with its window; remove it only while that window lives.
    if (QWndImpl* p = QWndImpl::FromHandle(watched); p && p->client) {
      p->client->removeEventFilter(w);
      delete w;
    }
  }
  // Hide runs before the erase because it reads the tool at m_nShown to send TTN_POP.
  if (m_nShown == static_cast<int>(i)) Hide();
  m_tools.erase(m_tools.begin() + static_cast<std::ptrdiff_t>(i));
  // Erasing shifts the later tools down by one, so a kept index could name the wrong tool; the
  // next mouse move finds the hovered one again.
  m_nHover = -1;
  m_nShown = -1;
}

// With neither an id nor a rectangle the whole window becomes the tool, and its parent, if it has
// one, gets the notifications. Otherwise the tool is a rectangle in pWnd's client coordinates;
// with an id but no rectangle it stays empty, and no mouse position hits it.
BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  if (!pWnd) return FALSE;
  TOOLINFOW ti{};
  ti.cbSize = TTTOOLINFOW_V2_SIZE;
  ti.uFlags = TTF_SUBCLASS;
  ti.hwnd = pWnd->m_hWnd;
  if (nIDTool == 0 && !lpRectTool) {
    ti.uFlags |= TTF_IDISHWND;
    ti.uId = reinterpret_cast<UINT_PTR>(pWnd->m_hWnd);
    CWnd* parent = pWnd->GetParent();
    ti.hwnd = parent ? parent->m_hWnd : pWnd->m_hWnd;
  } else {
    ti.uId = nIDTool;
    if (lpRectTool) ti.rect = *lpRectTool;
  }
  ti.lpszText = const_cast<LPWSTR>(lpszText);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  return AddTool(pWnd, MAKEINTRESOURCE(nIDText), lpRectTool, nIDTool);
}

// An id of 0 matches either the whole-window tool of pWnd or a rectangle tool with id 0. Only the
// first match is removed, and the loop must end there since the erase has changed the list.
void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
  if (!pWnd) return;
  for (size_t i = 0; i < m_tools.size(); ++i) {
    const Tool& t = m_tools[i];
    const bool match = nIDTool == 0 ? ((t.uFlags & TTF_IDISHWND) && reinterpret_cast<HWND>(t.uId) == pWnd->m_hWnd) ||
                                          (t.hwnd == pWnd->m_hWnd && t.uId == 0)
                                    : t.hwnd == pWnd->m_hWnd && t.uId == nIDTool;
    if (match) {
      RemoveToolAt(i);
      return;
    }
  }
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
  if (!pWnd) return;
  for (Tool& t : m_tools) {
    const bool match = (t.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.uId) == pWnd->m_hWnd && nIDTool == 0
                                                 : t.hwnd == pWnd->m_hWnd && t.uId == nIDTool;
    if (!match) continue;
    t.callback = lpszText == LPSTR_TEXTCALLBACKW;
    t.text = t.callback || !lpszText ? CString() : CString(lpszText);
  }
  // The shown text is a copy made by Show, so it has to be fetched again for a change to appear.
  // For a callback tool this sends TTN_NEEDTEXT once more.
  if (m_nShown >= 0) {
    m_strShown = TextOf(m_nShown);
    Invalidate();
  }
}

// Gives the stored text only: a callback tool yields an empty string, as its window is not asked
// here.
void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const {
  str.Empty();
  if (!pWnd) return;
  for (const Tool& t : m_tools)
    if (((t.uFlags & TTF_IDISHWND) && reinterpret_cast<HWND>(t.uId) == pWnd->m_hWnd && nIDTool == 0) ||
        (!(t.uFlags & TTF_IDISHWND) && t.hwnd == pWnd->m_hWnd && t.uId == nIDTool)) {
      str = t.text;
      return;
    }
}

void CToolTipCtrl::Activate(BOOL bActivate) {
  m_bActive = bActivate;
  if (!bActivate) Hide();
}

void CToolTipCtrl::RelayEvent(LPMSG lpMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg)); }
void CToolTipCtrl::Pop() { SendMessage(TTM_POP); }

BOOL CToolTipCtrl::SetTitle(UINT uIcon, LPCTSTR lpstrTitle) {
  return static_cast<BOOL>(SendMessage(TTM_SETTITLEW, uIcon, reinterpret_cast<LPARAM>(lpstrTitle)));
}

int CToolTipCtrl::SetMaxTipWidth(int iWidth) {
  return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, iWidth));
}

void CToolTipCtrl::SetDelayTime(UINT nDelay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, nDelay); }
void CToolTipCtrl::SetDelayTime(DWORD dwDuration, int iTime) { SendMessage(TTM_SETDELAYTIME, dwDuration, iTime); }

// Stored text is returned as it is. For a callback tool the answer is taken in this order: a
// resource id, a string pointer, then the szText buffer, which stays empty if the window doesn't
// answer.
CString CToolTipCtrl::TextOf(int nTool) {
  if (nTool < 0 || static_cast<size_t>(nTool) >= m_tools.size()) return CString();
  Tool& t = m_tools[static_cast<size_t>(nTool)];
  if (!t.callback) return t.text;
  // The tool's window is asked for the text (TTN_NEEDTEXT): a buffer, a pointer or a resource id.
  NMTTDISPINFOW info{};
  info.hdr.hwndFrom = m_hWnd;
  info.hdr.idFrom = t.uId;
  info.hdr.code = TTN_NEEDTEXTW;
  info.uFlags = t.uFlags;
  info.lParam = t.lParam;
  // The list entry isn't read after the send, because a handler that adds or removes tools could
  // move the entries of m_tools.
  const HWND target = t.hwnd;
  ::SendMessage(target, WM_NOTIFY, static_cast<WPARAM>(t.uId), reinterpret_cast<LPARAM>(&info));
  if (info.lpszText && reinterpret_cast<UINT_PTR>(info.lpszText) < 0x10000) {
    std::u16string_view s;
    return QFindStringResource(static_cast<UINT>(reinterpret_cast<UINT_PTR>(info.lpszText)), s) ? CString(s)
                                                                                                 : CString();
  }
  if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKW) return CString(info.lpszText);
  // Terminates the buffer in case the handler filled it to the end.
  info.szText[79] = 0;
  return CString(info.szText);
}

// Places the tip 20 pixels below ptScreen and starts the pop timer. A tool with no text hides
// whatever tip was showing, so callers can check m_nShown to learn whether the tip appeared.
void CToolTipCtrl::Show(int nTool, POINT ptScreen) {
  const CString text = TextOf(nTool);
  if (text.IsEmpty() || !m_hWnd) {
    Hide();
    return;
  }
  m_strShown = text;
  m_nShown = nTool;
  CClientDC dc(this);
  // With a maximum width the text breaks at its line feeds and wraps (as it is painted); else one line.
  CSize ext = dc.GetTextExtent(text);
  if (m_nMaxWidth > 0) {
    // The margins come off the wrapping width: a maximum of 200 leaves 192 for the text. At least
    // 1 is kept for very small maximums.
    CRect calc(0, 0, std::max(1, static_cast<int>(m_nMaxWidth) - 2 * kPad), 0);
    dc.DrawText(text, &calc, DT_CALCRECT | DT_LEFT | DT_TOP | DT_NOPREFIX | DT_WORDBREAK);
    ext = CSize(calc.Width(), calc.Height());
  }
  const CSize extTitle = m_strTitle.IsEmpty() ? CSize(0, 0) : dc.GetTextExtent(m_strTitle);
  int cx = std::max(ext.cx, extTitle.cx) + 2 * kPad;
  if (m_nMaxWidth > 0) cx = std::min(cx, static_cast<int>(m_nMaxWidth));
  // Must match the steps in OnPaint: text 15 high under a title 15 high gives 15 + (15 + 4) + 8 =
  // 42.
  const int cy = ext.cy + (extTitle.cy ? extTitle.cy + kPad : 0) + 2 * kPad;
  const Tool& t = m_tools[static_cast<size_t>(nTool)];
  // Kept on the screen: a tip near the right edge moves left.
  const int screen = GetSystemMetrics(SM_CXSCREEN);
  // On a screen 1920 wide, a tip 200 wide asked for at x = 1800 moves to 1720. A tip wider than
  // the screen starts at 0.
  const int x = screen > 0 ? std::max(0, std::min(static_cast<int>(ptScreen.x), screen - cx)) : ptScreen.x;
  SetWindowPos(reinterpret_cast<const CWnd*>(HWND_TOPMOST), x, ptScreen.y + 20, cx, cy, SWP_NOACTIVATE);
  // The tool's window may place the tip itself (TTN_SHOW answering non-zero keeps its position).
  NMHDR hdr{m_hWnd, t.uId, TTN_SHOW};
  ::SendMessage(t.hwnd, WM_NOTIFY, static_cast<WPARAM>(t.uId), reinterpret_cast<LPARAM>(&hdr));
  ShowWindow(SW_SHOWNA);
  Invalidate();
  KillTimer(kTimerShow);
  SetTimer(kTimerPop, m_nAutoPop);
}

// Also cancels a pending show, so it matters even when no tip is visible. TTN_POP is sent only if
// a tool is shown and its window still exists.
void CToolTipCtrl::Hide() {
  if (!m_hWnd) return;
  KillTimer(kTimerShow);
  KillTimer(kTimerPop);
  if (m_nShown >= 0 && static_cast<size_t>(m_nShown) < m_tools.size()) {
    const Tool& t = m_tools[static_cast<size_t>(m_nShown)];
    NMHDR hdr{m_hWnd, t.uId, TTN_POP};
    if (IsWindow(t.hwnd)) ::SendMessage(t.hwnd, WM_NOTIFY, static_cast<WPARAM>(t.uId), reinterpret_cast<LPARAM>(&hdr));
  }
  m_nShown = -1;
  m_strShown.Empty();
  if (IsWindowVisible()) ShowWindow(SW_HIDE);
}

// Shows a tip at once, without the delay or the mouse. nIDTool is ignored for a whole-window tool.
// The result is FALSE if no tool matches or its text is empty.
BOOL CToolTipCtrl::ShowTipAt(CWnd* pWnd, UINT_PTR nIDTool, POINT ptScreen) {
  if (!pWnd) return FALSE;
  int n = -1;
  for (size_t i = 0; i < m_tools.size() && n < 0; ++i) {
    const Tool& t = m_tools[i];
    if (((t.uFlags & TTF_IDISHWND) && reinterpret_cast<HWND>(t.uId) == pWnd->m_hWnd) ||
        (!(t.uFlags & TTF_IDISHWND) && t.hwnd == pWnd->m_hWnd && t.uId == nIDTool))
      n = static_cast<int>(i);
  }
  if (n < 0) return FALSE;
  Show(n, ptScreen);
  return m_nShown == n;
}

CString CToolTipCtrl::GetShownText() const { return m_nShown >= 0 ? m_strShown : CString(); }

void CToolTipCtrl::OnToolMouse(HWND hWnd, UINT message, POINT pt) {
  if (message == WM_MOUSEMOVE) {
    const int n = ToolAt(hWnd, pt);
    POINT screen = pt;
    if (CWnd* w = CWnd::FromHandle(hWnd)) w->ClientToScreen(&screen);
    // Stored on every move, so that the timer and TTM_POPUP, which carry no position, place the
    // tip at the latest one.
    m_ptLast = screen;
    // Nothing to do off all tools or while this tool's tip is already up. Moving within a tool
    // whose tip isn't up falls through and sets the show timer again, so the delay counts from the
    // last move; this also brings back a tip that timed out.
    if (n == m_nHover && (n < 0 || m_nShown == n)) return;
    if (n != m_nHover) Hide();
    m_nHover = n;
    if (n >= 0 && m_bActive) SetTimer(kTimerShow, m_nInitial);
  } else {
    // Leaving the window or pressing a button ends the tip.
    m_nHover = -1;
    Hide();
  }
}

void CToolTipCtrl::OnTimer(UINT_PTR nIDEvent) {
  // Windows timers repeat, so each is stopped on its first tick to act once.
  KillTimer(nIDEvent);
  if (nIDEvent == kTimerShow && m_nHover >= 0 && m_bActive) Show(m_nHover, m_ptLast);
  else if (nIDEvent == kTimerPop) Hide();
}

void CToolTipCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  dc.FillSolidRect(&rc, ::GetSysColor(COLOR_INFOBK));
  dc.Draw3dRect(&rc, ::GetSysColor(COLOR_WINDOWFRAME), ::GetSysColor(COLOR_WINDOWFRAME));
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(::GetSysColor(COLOR_INFOTEXT));
  CRect text = rc;
  text.DeflateRect(kPad, kPad);
  if (!m_strTitle.IsEmpty()) {
    dc.DrawText(m_strTitle, &text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    // Moves the text below the title by the same height and gap that Show added to the window.
    text.top += dc.GetTextExtent(m_strTitle).cy + kPad;
  }
  dc.DrawText(m_strShown, &text, DT_LEFT | DT_TOP | DT_NOPREFIX | DT_WORDBREAK);
}

LRESULT CToolTipCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TTM_ADDTOOLW:
      return AddToolInfo(reinterpret_cast<const TOOLINFOW*>(lParam));
    case TTM_DELTOOLW: {
      const auto* ti = reinterpret_cast<const TOOLINFOW*>(lParam);
      if (ti) {
        const int n = FindTool(ti->hwnd, ti->uId);
        if (n >= 0) RemoveToolAt(static_cast<size_t>(n));
      }
      return 0;
    }
    case TTM_UPDATETIPTEXTW:
    case TTM_SETTOOLINFOW: {
      const auto* ti = reinterpret_cast<const TOOLINFOW*>(lParam);
      const int n = ti ? FindTool(ti->hwnd, ti->uId) : -1;
      if (n < 0) return 0;
      Tool& t = m_tools[static_cast<size_t>(n)];
      t.callback = ti->lpszText == LPSTR_TEXTCALLBACKW;
      t.text = t.callback || !ti->lpszText ? CString() : CString(ti->lpszText);
      // This is the only difference between the two messages: TTM_UPDATETIPTEXTW leaves the
      // rectangle alone.
      if (message == TTM_SETTOOLINFOW) t.rect = ti->rect;
      if (m_nShown == n) {
        m_strShown = TextOf(n);
        Invalidate();
      }
      return 0;
    }
    case TTM_NEWTOOLRECTW: {
      const auto* ti = reinterpret_cast<const TOOLINFOW*>(lParam);
      const int n = ti ? FindTool(ti->hwnd, ti->uId) : -1;
      if (n >= 0) m_tools[static_cast<size_t>(n)].rect = ti->rect;
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(m_tools.size());
    case TTM_ACTIVATE:
      Activate(static_cast<BOOL>(wParam));
      return 0;
    case TTM_POP:
      // Forgetting the hovered tool makes the next move over it count as a fresh entry.
      m_nHover = -1;
      Hide();
      return 0;
    case TTM_POPUP:
      if (m_nHover >= 0) Show(m_nHover, m_ptLast);
      return 0;
    case TTM_UPDATE:
      if (m_nShown >= 0) Invalidate();
      return 0;
    case TTM_SETTITLEW: {
      // Icons beyond the standard ones are handles of ours to draw; we keep the standard ones only.
      m_uTitleIcon = static_cast<UINT>(wParam) <= TTI_ERROR ? static_cast<UINT>(wParam) : TTI_NONE;
      const auto* title = reinterpret_cast<LPCTSTR>(lParam);
      m_strTitle = title ? CString(title) : CString();
      return TRUE;
    }
    case TTM_SETMAXTIPWIDTH: {
      const int old = m_nMaxWidth;
      m_nMaxWidth = static_cast<int>(lParam);
      return old;
    }
    case TTM_SETDELAYTIME: {
      // The delay is a signed 16-bit number of milliseconds, and a negative one restores the
      // default. TTDT_AUTOMATIC sets both times: 200 gives a show delay of 200 and a display time
      // of 2000, while -1 gives 500 and 5000.
      const int t = static_cast<int>(LOWORD(lParam)) == 0xFFFF ? -1 : static_cast<int>(static_cast<SHORT>(LOWORD(lParam)));
      if (wParam == TTDT_INITIAL || wParam == TTDT_AUTOMATIC) m_nInitial = t < 0 ? 500u : static_cast<UINT>(t);
      if (wParam == TTDT_AUTOPOP) m_nAutoPop = t < 0 ? 5000u : static_cast<UINT>(t);
      if (wParam == TTDT_AUTOMATIC) m_nAutoPop = t < 0 ? 5000u : static_cast<UINT>(t) * 10;
      return 0;
    }
    // For owners that forward messages instead of using TTF_SUBCLASS. Positions are taken as
    // client coordinates of msg->hwnd, and other messages are ignored.
    case TTM_RELAYEVENT: {
      const auto* msg = reinterpret_cast<const MSG*>(lParam);
      if (!msg) return 0;
      if (msg->message == WM_MOUSEMOVE)
        OnToolMouse(msg->hwnd, WM_MOUSEMOVE, POINT{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)});
      else if (msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN || msg->message == WM_MBUTTONDOWN ||
               msg->message == WM_MOUSELEAVE)
        OnToolMouse(msg->hwnd, msg->message, POINT{-1, -1});
      return 0;
    }
    case TTM_GETTEXTW: {
      auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
      const int n = ti ? FindTool(ti->hwnd, ti->uId) : -1;
      if (n < 0 || !ti->lpszText) return 0;
      const CString& text = m_tools[static_cast<size_t>(n)].text;
      // wParam is the buffer size including the terminator: 10 copies at most 9 characters. With
      // 0, the buffer must hold 80.
      const int len = std::min(text.GetLength(), static_cast<int>(wParam ? wParam - 1 : 79));
      std::copy(text.GetString(), text.GetString() + len, ti->lpszText);
      ti->lpszText[len] = 0;
      return len;
    }
    default:
      break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

BEGIN_MESSAGE_MAP(CToolTipCtrl, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()
