// Message dispatch: SendMessage, the window procedure, message maps, default processing, command
// and notification routing, reflection to controls.
#include <QApplication>
#include <QThread>
#include <QWidget>

#include <new>

#include "BarDrag.h"
#include "CmdUI.h"
#include "Exceptions.h"
#include "Menu.h"
#include "MsgMap.h"
#include "WndImpl.h"

namespace {

// Each message sent on the GUI thread is put on a per-thread stack of current messages, then given
// to the window's subclass procedure or, without one, to its WindowProc. WindowProc tries the
// message map first and leaves what is not handled to default processing. Commands and
// notifications from a control are offered to that control first and then routed by id through
// OnCmdMsg. Default() and the reflection methods read their message from the stack, so they have
// an effect only while a SendMessage is running.
struct QCurrentMsg {
  MSG msg;
  QCurrentMsg* prev;
};
thread_local QCurrentMsg* t_pCurrent = nullptr;

struct QMsgScope {
  QCurrentMsg rec;
  // The member initialiser saves the old top in prev before the body replaces it. A WM_COMMAND
  // sent while WM_LBUTTONUP is being handled therefore sits on top of it, and WM_LBUTTONUP is
  // current again afterwards.
  QMsgScope(HWND h, UINT m, WPARAM w, LPARAM l) : rec{{h, m, w, l, 0, {0, 0}}, t_pCurrent} { t_pCurrent = &rec; }
  ~QMsgScope() { t_pCurrent = rec.prev; }
};

// The memory exception is std::bad_alloc; it is reported as the others are.
class OutOfMemory : public CException {
 public:
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const override {
    static const char16_t kText[] = u"Out of memory.";
    // Set before the buffer is checked, so the caller gets a help context even when the answer is
    // FALSE.
    if (pnHelpContext) *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0) return FALSE;
    UINT i = 0;
    // Stops one short of nMaxError to leave room for the terminator: with nMaxError 4 the buffer
    // holds "Out" and the zero. A shortened text still answers TRUE.
    for (; i + 1 < nMaxError && kText[i]; ++i) lpszError[i] = kText[i];
    lpszError[i] = 0;
    return TRUE;
  }
};

}  // namespace


BOOL QIsGuiThread();
LRESULT QSendMessageCrossThread(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The pointer leads into the stack frame of the running SendMessage. Copy the MSG if it is needed
// after that send returns.
const MSG* CWnd::GetCurrentMessage() { return t_pCurrent ? &t_pCurrent->msg : nullptr; }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // This comes before the handle lookup and the scope, because the current-message stack is
  // thread-local and the handlers look for it on the GUI thread.
  if (!QIsGuiThread()) return QSendMessageCrossThread(hWnd, message, wParam, lParam);
  QWndImpl* p = QWndImpl::FromHandle(hWnd);
  // A handle without a window object answers 0, which a caller cannot tell from a handler's own 0.
  if (!p || !p->pWnd) return 0;
  // Declared outside the try block, so the failed message is still the current one while a handler
  // below reports the exception.
  QMsgScope scope(hWnd, message, wParam, lParam);
  // An exception never leaves a window procedure: it is reported here and the message answers 0. A
  // user exception has been reported by whoever threw it (a refused value) and passes in silence.
  try {
    // A subclass procedure takes the place of WindowProc; the window's own handling follows only
    // if that procedure calls it.
    if (p->subclassProc) return p->subclassProc(hWnd, message, wParam, lParam);
    return p->pWnd->WindowProc(message, wParam, lParam);
  } catch (const CUserException&) {
    // This handler must stand before the one for CException, which would otherwise catch user
    // exceptions too and report them a second time.
    return 0;
  } catch (const CException& e) {
    e.ReportError(0x00000030 /* MB_ICONEXCLAMATION */);
    return 0;
  } catch (const std::bad_alloc&) {
    OutOfMemory().ReportError(0x00000030 /* MB_ICONEXCLAMATION */);
    return 0;
  }
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT lResult = 0;
  // A bar's gripper is the layer's before the bar's own handlers see the mouse.
  if (message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE || message == WM_LBUTTONUP ||
      message == WM_CAPTURECHANGED || message == WM_DESTROY)
    if (auto* pBar = dynamic_cast<CControlBar*>(this); pBar && QTrackBarDrag(pBar, message, wParam, lParam)) return 0;
  // Default processing replaces whatever a handler stored in lResult before it declined the
  // message.
  if (!OnWndMsg(message, wParam, lParam, &lResult)) lResult = DefWindowProc(message, wParam, lParam);
  return lResult;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT lResult = 0;
  if (message == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) {
      // WM_COMMAND answers 1 whenever OnCommand takes it, including a disabled command that was
      // not run.
      if (pResult) *pResult = 1;
      return TRUE;
    }
    return FALSE;
  }
  if (message == WM_NOTIFY) {
    NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    // OnNotify reads the header without a check of its own, so a null lParam has to be stopped
    // here.
    if (pNMHDR && OnNotify(wParam, lParam, &lResult)) {
      if (pResult) *pResult = lResult;
      return TRUE;
    }
    return FALSE;
  }
  const AFX_MSGMAP_ENTRY* e = CCmdTarget::FindMessageEntry(GetMessageMap(), message, 0, 0);
  if (!e) return FALSE;
  AFX_MSGCALL call{message, wParam, lParam, 0, 0, nullptr, &lResult};
  // A found entry may still return FALSE; WindowProc then goes on to default processing as if
  // there were no entry.
  BOOL handled = e->pfn(this, call);
  if (pResult) *pResult = lResult;
  return handled;
}

LRESULT CWnd::Default() {
  const MSG* m = GetCurrentMessage();
  // A handler can be called directly while another window's message is current. That message must
  // not be processed for this window, so the answer is 0.
  if (!m || m->hwnd != m_hWnd) return 0;
  return DefWindowProc(m->message, m->wParam, m->lParam);
}

BOOL CWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- commands and notifications

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT nID = LOWORD(wParam);
  HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
  int nCode = HIWORD(wParam);
  if (hWndCtrl == nullptr) {
    // A menu item or an accelerator: a command that its update handler disables is not run.
    if (nID == 0) return FALSE;
    CTestCmdUI state;
    state.m_nID = nID;
    // The return value is not needed: the command is blocked only if m_bEnabled ends up false.
    OnCmdMsg(nID, static_cast<int>(CN_UPDATE_COMMAND_UI), &state, nullptr);
    // TRUE marks the disabled command as dealt with, so neither its handler nor default processing
    // runs.
    if (!state.m_bEnabled) return TRUE;
    nCode = CN_COMMAND;
  } else {
    if (::GetParent(hWndCtrl) == m_hWnd || CWnd::FromHandle(hWndCtrl)) {
      // Reflection sends the current message, not this method's arguments, so OnCommand relies on
      // being called from within its own WM_COMMAND. If the control handles it, this window's
      // handlers do not see it.
      if (ReflectLastMsg(hWndCtrl)) return TRUE;
    }
  }
  // BN_CLICKED and CN_COMMAND are both 0, so a button's click reaches the same ON_COMMAND handler
  // as a menu item with its id.
  return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
  NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
  HWND hWndCtrl = pNMHDR->hwndFrom;
  UINT nID = static_cast<UINT>(pNMHDR->idFrom);
  int nCode = static_cast<int>(pNMHDR->code);
  if (hWndCtrl && ReflectLastMsg(hWndCtrl, pResult)) return TRUE;
  AFX_NOTIFY notify{pResult, pNMHDR};
  // The high word marks the code as a notification, the low word keeps 16 bits of it: NM_CLICK
  // (-2) becomes 0x004EFFFE. The AFX_NOTIFY lives on this stack frame and must not be kept by a
  // handler.
  return OnCmdMsg(nID, MAKELONG(nCode, WM_NOTIFY), &notify, nullptr);
}

BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
  CWnd* pChild = FromHandle(hWndChild);
  const MSG* m = GetCurrentMessage();
  // Without a CWnd for the child there is no message map to ask, and the parent goes on handling
  // the message itself.
  if (!pChild || !m) return FALSE;
  LRESULT dummy = 0;
  return pChild->OnChildNotify(m->message, m->wParam, m->lParam, pResult ? pResult : &dummy);
}

// The counterpart of ReflectLastMsg, called on the control itself rather than on its parent.
BOOL CWnd::SendChildNotifyLastMsg(LRESULT* pResult) {
  const MSG* m = GetCurrentMessage();
  if (!m) return FALSE;
  LRESULT dummy = 0;
  return OnChildNotify(m->message, m->wParam, m->lParam, pResult ? pResult : &dummy);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT dummy = 0;
  if (!pResult) pResult = &dummy;
  // Stays 0 for messages without a notification code, such as WM_HSCROLL.
  UINT nCode = 0;
  UINT nMsg = message;
  switch (message) {
    case WM_COMMAND:
      nCode = HIWORD(wParam);
      break;
    case WM_NOTIFY:
      nCode = reinterpret_cast<NMHDR*>(lParam)->code;
      break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORMSGBOX: {
      // Reflected as one message; lParam carries the control-colour kind.
      const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), WM_CTLCOLOR_REFLECT, 0, 0);
      if (!e) return FALSE;
      // The kind is the distance from WM_CTLCOLORMSGBOX (0x0132): WM_CTLCOLORSTATIC (0x0138) gives
      // 6, CTLCOLOR_STATIC. It replaces the control's handle in lParam, while wParam still carries
      // the device context.
      AFX_MSGCALL call{WM_CTLCOLOR_REFLECT, wParam, static_cast<LPARAM>(message - WM_CTLCOLORMSGBOX), 0, 0, nullptr,
                       pResult};
      return e->pfn(this, call);
    }
    default:
      break;
  }
  // The offset keeps a control's handlers for reflected messages apart from those for messages
  // sent to the control itself.
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), WM_REFLECT_BASE + nMsg, nCode, 0);
  if (!e) return FALSE;
  AFX_MSGCALL call{WM_REFLECT_BASE + nMsg, wParam, lParam, 0, nCode, nullptr, pResult};
  return e->pfn(this, call);
}

// ---- default processing

LRESULT QDefWindowProc(QWndImpl* p, UINT message, WPARAM wParam, LPARAM lParam);

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  QWndImpl* p = m_pImpl;
  if (!p) return 0;
  return QDefWindowProc(p, message, wParam, lParam);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep) {
  if (!m_pImpl) return;
  std::vector<HWND> children;
  // The handles are copied first because a handler may create or destroy children and so change
  // dialogOrder during the loop.
  for (auto& [id, h] : m_pImpl->dialogOrder) children.push_back(h);
  for (HWND h : children) {
    CWnd* c = FromHandle(h);
    if (!c) continue;
    c->SendMessage(message, wParam, lParam);
    // The message may have destroyed the child, and c with it, so the handle is tested before c is
    // used again.
    if (bDeep && IsWindow(h)) c->SendMessageToDescendants(message, wParam, lParam, TRUE);
  }
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// ---- the default handlers: each passes its message on

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// The handlers from here on ignore their arguments, since Default() repeats the recorded message.
// An override that passes changed values to the base method does not change what default
// processing sees.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnClose() { Default(); }
BOOL CWnd::OnQueryOpen() { return static_cast<BOOL>(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar* pScrollBar) {
  // A scroll bar control is offered the message first; a null pointer means the window's own
  // scroll bar. The cast does not adjust the address, so CWnd must lie at the start of CScrollBar.
  if (pScrollBar && ReflectLastMsg(reinterpret_cast<CWnd*>(pScrollBar)->m_hWnd)) return;
  Default();
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar* pScrollBar) {
  if (pScrollBar && ReflectLastMsg(reinterpret_cast<CWnd*>(pScrollBar)->m_hWnd)) return;
  Default();
}
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
void CWnd::OnInitMenu(CMenu*) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnMenuSelect(UINT, UINT, HMENU) { Default(); }
LRESULT CWnd::OnMenuChar(UINT, UINT, CMenu*) { return Default(); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnEnterIdle(UINT, CWnd*) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnDropFiles(HDROP) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  // The table holds just the terminating entry, so the default handlers above are not called
  // through it: a derived class has to list a message in its own map.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
  return &map;
}
const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

// ---- command UI of dialog controls

void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
  if (!m_pImpl || !pTarget) return;
  std::vector<HWND> children;
  // Copied for the same reason as in SendMessageToDescendants: update handlers run inside the
  // loop.
  for (auto& [id, h] : m_pImpl->dialogOrder) children.push_back(h);
  for (HWND h : children) {
    CWnd* c = FromHandle(h);
    if (!c) continue;
    CCmdUI state;
    state.m_nID = static_cast<UINT>(c->GetDlgCtrlID());
    state.m_pOther = c;
    // Controls with these ids, as plain labels have, stand for no command, so no handler is asked
    // about them.
    if (state.m_nID == 0 || state.m_nID == 0xFFFF) continue;
    // Only push buttons are disabled when nothing handles them: a label's style bits read the same.
    const bool bPushButton = (c->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON) && (c->GetStyle() & 0x0F) == BS_PUSHBUTTON;
    // For other controls the flag is FALSE, so a combo box without an update handler stays enabled
    // while a push button without any handler is greyed.
    state.DoUpdate(pTarget, bDisableIfNoHndler && bPushButton);
  }
}
