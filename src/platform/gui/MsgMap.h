// Message-map entries of window messages: each thunk cracks wParam/lParam into the handler's
// arguments, as the handler names of the window classes expect (OnPaint, OnSize, OnLButtonDown ...).
#pragma once

#include "Wnd.h"

// Builds one map entry: the message number, three zero fields, and a captureless lambda that ends
// in a comma so entries can follow one another. The body is pasted into the lambda, where c
// carries the message's parameters and t is the target cast by Q_THIS, so the macro needs a
// ThisClass in scope. The entry returns TRUE whatever the handler does. A handler's own answer
// travels only through *c.pResult, which a body that doesn't assign it leaves as it was.
#define Q_WM_ENTRY(msg, body)                                                      \
  {(UINT)(msg), 0, 0, 0, [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL {         \
     (void)c;                                                                      \
     ThisClass* t = Q_THIS(p);                                                     \
     (void)t;                                                                      \
     body;                                                                         \
     return TRUE;                                                                  \
   }},

// The halves are read as signed 16-bit values, so a captured mouse left of or above the window
// keeps its negative coordinates: lParam 0x0010FFFB gives (-5, 16), where LOWORD would give 65531.
#define Q_PT(lp) CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))
// Takes wParam as well as lParam, since messages differ in which one carries the window.
#define Q_WND(h) CWnd::FromHandle(reinterpret_cast<HWND>(h))

// The handler's return value becomes the message result; by the Win32 convention, -1 from
// WM_CREATE stops the creation of the window.
#define ON_WM_CREATE() Q_WM_ENTRY(WM_CREATE, *c.pResult = t->OnCreate(reinterpret_cast<LPCREATESTRUCT>(c.lParam)))
#define ON_WM_DESTROY() Q_WM_ENTRY(WM_DESTROY, t->OnDestroy())
#define ON_WM_NCDESTROY() Q_WM_ENTRY(WM_NCDESTROY, t->OnNcDestroy())
#define ON_WM_PAINT() Q_WM_ENTRY(WM_PAINT, t->OnPaint())
// The result tells the sender whether the background was erased. The handler must be ready for a
// null CDC, as QDCFromHandle can return one.
#define ON_WM_ERASEBKGND() \
  Q_WM_ENTRY(WM_ERASEBKGND, *c.pResult = t->OnEraseBkgnd(QDCFromHandle(reinterpret_cast<HDC>(c.wParam))))
// Width and height are unsigned words, unlike the signed position in ON_WM_MOVE: lParam 0x01E00280
// gives 640 by 480.
#define ON_WM_SIZE() Q_WM_ENTRY(WM_SIZE, t->OnSize((UINT)c.wParam, LOWORD(c.lParam), HIWORD(c.lParam)))
// Signed halves are needed here, because a window can lie left of or above the origin of its
// parent or of the primary screen.
#define ON_WM_MOVE() Q_WM_ENTRY(WM_MOVE, t->OnMove(GET_X_LPARAM(c.lParam), GET_Y_LPARAM(c.lParam)))
#define ON_WM_TIMER() Q_WM_ENTRY(WM_TIMER, t->OnTimer((UINT_PTR)c.wParam))
#define ON_WM_CLOSE() Q_WM_ENTRY(WM_CLOSE, t->OnClose())
// A zero answer refuses to open the minimized window, so the handler's value has to reach
// *c.pResult.
#define ON_WM_QUERYOPEN() Q_WM_ENTRY(WM_QUERYOPEN, *c.pResult = t->OnQueryOpen())
#define ON_WM_SHOWWINDOW() Q_WM_ENTRY(WM_SHOWWINDOW, t->OnShowWindow((BOOL)c.wParam, (UINT)c.lParam))
// wParam names the window that loses the focus; in ON_WM_KILLFOCUS the same parameter names the
// one that gains it.
#define ON_WM_SETFOCUS() Q_WM_ENTRY(WM_SETFOCUS, t->OnSetFocus(Q_WND(c.wParam)))
#define ON_WM_KILLFOCUS() Q_WM_ENTRY(WM_KILLFOCUS, t->OnKillFocus(Q_WND(c.wParam)))
// wParam holds the MK_ flags of the keys and buttons held down; the other button entries and
// ON_WM_MOUSEMOVE unpack their parameters in the same way.
#define ON_WM_LBUTTONDOWN() Q_WM_ENTRY(WM_LBUTTONDOWN, t->OnLButtonDown((UINT)c.wParam, Q_PT(c.lParam)))
#define ON_WM_LBUTTONUP() Q_WM_ENTRY(WM_LBUTTONUP, t->OnLButtonUp((UINT)c.wParam, Q_PT(c.lParam)))
#define ON_WM_LBUTTONDBLCLK() Q_WM_ENTRY(WM_LBUTTONDBLCLK, t->OnLButtonDblClk((UINT)c.wParam, Q_PT(c.lParam)))
#define ON_WM_RBUTTONDOWN() Q_WM_ENTRY(WM_RBUTTONDOWN, t->OnRButtonDown((UINT)c.wParam, Q_PT(c.lParam)))
#define ON_WM_RBUTTONUP() Q_WM_ENTRY(WM_RBUTTONUP, t->OnRButtonUp((UINT)c.wParam, Q_PT(c.lParam)))
#define ON_WM_RBUTTONDBLCLK() Q_WM_ENTRY(WM_RBUTTONDBLCLK, t->OnRButtonDblClk((UINT)c.wParam, Q_PT(c.lParam)))
#define ON_WM_MBUTTONDOWN() Q_WM_ENTRY(WM_MBUTTONDOWN, t->OnMButtonDown((UINT)c.wParam, Q_PT(c.lParam)))
#define ON_WM_MBUTTONUP() Q_WM_ENTRY(WM_MBUTTONUP, t->OnMButtonUp((UINT)c.wParam, Q_PT(c.lParam)))
#define ON_WM_MOUSEMOVE() Q_WM_ENTRY(WM_MOUSEMOVE, t->OnMouseMove((UINT)c.wParam, Q_PT(c.lParam)))
// The cast to short keeps the direction of the wheel: a high word of 0xFF88 is -120, and would
// read as 65416 without it. The point is in screen coordinates, unlike that of the button
// messages.
#define ON_WM_MOUSEWHEEL()                                                                          \
  Q_WM_ENTRY(WM_MOUSEWHEEL, *c.pResult = t->OnMouseWheel(LOWORD(c.wParam), (short)HIWORD(c.wParam), \
                                                         Q_PT(c.lParam)))
#define ON_WM_MOUSELEAVE() Q_WM_ENTRY(WM_MOUSELEAVE, t->OnMouseLeave())
// The low word is the repeat count, the high word the scan code and state flags. With lParam
// 0x401E0001 the handler gets count 1 and flags 0x401E, whose bit 0x4000 says that the key was
// already down.
#define ON_WM_KEYDOWN() \
  Q_WM_ENTRY(WM_KEYDOWN, t->OnKeyDown((UINT)c.wParam, LOWORD(c.lParam), HIWORD(c.lParam)))
#define ON_WM_KEYUP() Q_WM_ENTRY(WM_KEYUP, t->OnKeyUp((UINT)c.wParam, LOWORD(c.lParam), HIWORD(c.lParam)))
#define ON_WM_CHAR() Q_WM_ENTRY(WM_CHAR, t->OnChar((UINT)c.wParam, LOWORD(c.lParam), HIWORD(c.lParam)))
#define ON_WM_SYSKEYDOWN() \
  Q_WM_ENTRY(WM_SYSKEYDOWN, t->OnSysKeyDown((UINT)c.wParam, LOWORD(c.lParam), HIWORD(c.lParam)))
// The position passes through SHORT before it is widened, so -1 arrives as 0xFFFFFFFF and turns
// back into -1 when the handler casts it to int. By the Win32 convention lParam is zero when the
// window's own scroll bar sends the message.
#define ON_WM_HSCROLL()                                                                        \
  Q_WM_ENTRY(WM_HSCROLL, t->OnHScroll(LOWORD(c.wParam), (UINT)(SHORT)HIWORD(c.wParam),         \
                                      reinterpret_cast<CScrollBar*>(Q_WND(c.lParam))))
// Packed like ON_WM_HSCROLL. The message has room for only 16 bits of position, so a handler whose
// range goes past 32767 has to ask the scroll bar for it.
#define ON_WM_VSCROLL()                                                                        \
  Q_WM_ENTRY(WM_VSCROLL, t->OnVScroll(LOWORD(c.wParam), (UINT)(SHORT)HIWORD(c.wParam),         \
                                      reinterpret_cast<CScrollBar*>(Q_WND(c.lParam))))
// The point is in screen coordinates. A menu asked for from the keyboard carries lParam
// 0xFFFFFFFF, which the signed halves turn into (-1, -1).
#define ON_WM_CONTEXTMENU() Q_WM_ENTRY(WM_CONTEXTMENU, t->OnContextMenu(Q_WND(c.wParam), Q_PT(c.lParam)))
// The low word is the hit-test code and the high word the mouse message behind the request. A
// nonzero result says that the cursor has been set.
#define ON_WM_SETCURSOR()                                                                          \
  Q_WM_ENTRY(WM_SETCURSOR, *c.pResult = t->OnSetCursor(Q_WND(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)))
// The body is two statements: OnDrawItem's return value isn't used, so the result is set to TRUE
// after the call and replaces whatever was there.
#define ON_WM_DRAWITEM() \
  Q_WM_ENTRY(WM_DRAWITEM, t->OnDrawItem((int)c.wParam, reinterpret_cast<LPDRAWITEMSTRUCT>(c.lParam)); *c.pResult = TRUE)
// The handler answers by filling in the structure behind lParam; the TRUE result only says that
// the message was processed.
#define ON_WM_MEASUREITEM()                                                                     \
  Q_WM_ENTRY(WM_MEASUREITEM, t->OnMeasureItem((int)c.wParam, reinterpret_cast<LPMEASUREITEMSTRUCT>(c.lParam)); \
             *c.pResult = TRUE)
#define ON_WM_INITMENU() Q_WM_ENTRY(WM_INITMENU, t->OnInitMenu(CMenu::FromHandle(reinterpret_cast<HMENU>(c.wParam))))
// The low word is the position of the submenu's item in its parent menu; the high word is nonzero
// for the window menu.
#define ON_WM_INITMENUPOPUP()                                                                          \
  Q_WM_ENTRY(WM_INITMENUPOPUP, t->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(c.wParam)), \
                                                  LOWORD(c.lParam), (BOOL)HIWORD(c.lParam)))
// The menu stays a raw HMENU, not a CMenu. Win32 reports a closed menu with flags 0xFFFF and a
// null handle, and HIWORD keeps those flags as 65535, not -1.
#define ON_WM_MENUSELECT() \
  Q_WM_ENTRY(WM_MENUSELECT, t->OnMenuSelect(LOWORD(c.wParam), HIWORD(c.wParam), reinterpret_cast<HMENU>(c.lParam)))
// The handler's whole value is the result; Win32 reads the action from its high word and the item
// from its low word.
#define ON_WM_MENUCHAR()                                                                             \
  Q_WM_ENTRY(WM_MENUCHAR, *c.pResult = t->OnMenuChar(LOWORD(c.wParam), HIWORD(c.wParam),             \
                                                     CMenu::FromHandle(reinterpret_cast<HMENU>(c.lParam))))
// Expands to five entries that share one OnCtlColor; the last argument tells the handler who asks:
// 1 edit, 2 list box, 3 button, 4 dialog, 6 static. Value 5 is not produced, as there is no entry
// for scroll bars. The brush returned goes back as the message result.
#define ON_WM_CTLCOLOR()                                                                               \
  Q_WM_ENTRY(WM_CTLCOLOREDIT, *c.pResult = reinterpret_cast<LRESULT>(t->OnCtlColor(                   \
                                  QDCFromHandle(reinterpret_cast<HDC>(c.wParam)), Q_WND(c.lParam), 1)))  \
  Q_WM_ENTRY(WM_CTLCOLORLISTBOX, *c.pResult = reinterpret_cast<LRESULT>(t->OnCtlColor(                \
                                     QDCFromHandle(reinterpret_cast<HDC>(c.wParam)), Q_WND(c.lParam), 2))) \
  Q_WM_ENTRY(WM_CTLCOLORBTN, *c.pResult = reinterpret_cast<LRESULT>(t->OnCtlColor(                    \
                                 QDCFromHandle(reinterpret_cast<HDC>(c.wParam)), Q_WND(c.lParam), 3)))  \
  Q_WM_ENTRY(WM_CTLCOLORDLG, *c.pResult = reinterpret_cast<LRESULT>(t->OnCtlColor(                    \
                                 QDCFromHandle(reinterpret_cast<HDC>(c.wParam)), Q_WND(c.lParam), 4)))  \
  Q_WM_ENTRY(WM_CTLCOLORSTATIC, *c.pResult = reinterpret_cast<LRESULT>(t->OnCtlColor(                 \
                                    QDCFromHandle(reinterpret_cast<HDC>(c.wParam)), Q_WND(c.lParam), 6)))
#define ON_WM_ENTERIDLE() Q_WM_ENTRY(WM_ENTERIDLE, t->OnEnterIdle((UINT)c.wParam, Q_WND(c.lParam)))
#define ON_WM_CAPTURECHANGED() Q_WM_ENTRY(WM_CAPTURECHANGED, t->OnCaptureChanged(Q_WND(c.lParam)))
#define ON_WM_GETDLGCODE() Q_WM_ENTRY(WM_GETDLGCODE, *c.pResult = t->OnGetDlgCode())
#define ON_WM_DROPFILES() Q_WM_ENTRY(WM_DROPFILES, t->OnDropFiles(reinterpret_cast<HDROP>(c.wParam)))
// The handler changes the limits in place through the pointer, so there is no result to store.
#define ON_WM_GETMINMAXINFO() Q_WM_ENTRY(WM_GETMINMAXINFO, t->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(c.lParam)))
// wParam is split in two: the low word is the activation state, the high word is nonzero when the
// window is minimized.
#define ON_WM_ACTIVATE() \
  Q_WM_ENTRY(WM_ACTIVATE, t->OnActivate(LOWORD(c.wParam), Q_WND(c.lParam), (BOOL)HIWORD(c.wParam)))
// By the Win32 rules the data behind lParam is valid only during the call, so a handler that needs
// it later must copy it.
#define ON_WM_COPYDATA() \
  Q_WM_ENTRY(WM_COPYDATA, *c.pResult = t->OnCopyData(Q_WND(c.wParam), reinterpret_cast<COPYDATASTRUCT*>(c.lParam)))
// The message is WM_HELP; only the handler and the macro carry the longer name.
#define ON_WM_HELPINFO() Q_WM_ENTRY(WM_HELP, *c.pResult = t->OnHelpInfo(reinterpret_cast<HELPINFO*>(c.lParam)))
// wParam is passed whole, and Win32 uses its low four bits internally. A handler must mask it with
// 0xFFF0 before comparing: 0xF012 becomes 0xF010, SC_MOVE.
#define ON_WM_SYSCOMMAND() Q_WM_ENTRY(WM_SYSCOMMAND, t->OnSysCommand((UINT)c.wParam, c.lParam))
#define ON_WM_WINDOWPOSCHANGED() \
  Q_WM_ENTRY(WM_WINDOWPOSCHANGED, t->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(c.lParam)))
#define ON_WM_ENABLE() Q_WM_ENTRY(WM_ENABLE, t->OnEnable((BOOL)c.wParam))

// LRESULT handler(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn)                                                  \
  {(UINT)(message), 0, 0, 0, [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL {          \
     *c.pResult = (Q_THIS(p)->*(memberFxn))(c.wParam, c.lParam);                        \
     return TRUE;                                                                       \
   }},

// Reflected notifications, handled by the control itself.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn)                                      \
  {WM_REFLECT_BASE + WM_COMMAND, (UINT)(wNotifyCode), 0, 0,                             \
   [](CCmdTarget* p, const AFX_MSGCALL&) -> BOOL { (Q_THIS(p)->*(memberFxn))(); return TRUE; }},
// The member's own BOOL is the entry's answer, so it can decline the notification by returning
// FALSE; ON_CONTROL_REFLECT answers TRUE in every case.
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn)                                   \
  {WM_REFLECT_BASE + WM_COMMAND, (UINT)(wNotifyCode), 0, 0,                             \
   [](CCmdTarget* p, const AFX_MSGCALL&) -> BOOL { return (Q_THIS(p)->*(memberFxn))(); }},
// The member gets c.pResult and must write the notification's result there itself; the entry only
// reports that it was handled.
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                       \
  {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(wNotifyCode), 0, 0,                              \
   [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL {                                    \
     (Q_THIS(p)->*(memberFxn))(reinterpret_cast<NMHDR*>(c.lParam), c.pResult);          \
     return TRUE;                                                                       \
   }},
// The member gives two separate answers: its BOOL says whether it handled the notification, and
// *pResult is the value for the sender.
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                    \
  {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(wNotifyCode), 0, 0,                              \
   [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL {                                    \
     return (Q_THIS(p)->*(memberFxn))(reinterpret_cast<NMHDR*>(c.lParam), c.pResult);   \
   }},
// A null brush makes the entry return FALSE, so the control can leave its colours to others by
// returning null. Here lParam is passed on as a number, the second argument of CtlColor, and not
// as a window.
#define ON_WM_CTLCOLOR_REFLECT()                                                        \
  {WM_CTLCOLOR_REFLECT, 0, 0, 0, [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL {      \
     *c.pResult = reinterpret_cast<LRESULT>(Q_THIS(p)->CtlColor(                        \
         QDCFromHandle(reinterpret_cast<HDC>(c.wParam)), (UINT)c.lParam));              \
     return *c.pResult != 0;                                                            \
   }},
// The control handles its own scrolling, so no scroll bar pointer is passed. The member must be
// called HScroll, without the On prefix.
#define ON_WM_HSCROLL_REFLECT()                                                         \
  {WM_REFLECT_BASE + WM_HSCROLL, 0, 0, 0, [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL { \
     Q_THIS(p)->HScroll(LOWORD(c.wParam), (UINT)(SHORT)HIWORD(c.wParam));               \
     return TRUE;                                                                       \
   }},
#define ON_WM_VSCROLL_REFLECT()                                                         \
  {WM_REFLECT_BASE + WM_VSCROLL, 0, 0, 0, [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL { \
     Q_THIS(p)->VScroll(LOWORD(c.wParam), (UINT)(SHORT)HIWORD(c.wParam));               \
     return TRUE;                                                                       \
   }},

// Control notifications by name.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
// These macros only fix the notification code and hand the id and member to ON_CONTROL, which
// takes the code first.
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
// By the Win32 convention EN_UPDATE comes before the changed text is drawn and EN_CHANGE after it.
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_CLBN_CHKCHANGE(id, memberFxn) ON_CONTROL(CLBN_CHKCHANGE, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)

// The device context of a handle that a message carries (null before the drawing layer is bound).
CDC* QDCFromHandle(HDC hDC);
