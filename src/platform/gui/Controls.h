// The standard controls behind the MFC control classes. Each class adds no data: its calls are
// messages to its window, so a CWnd* of a dialog item may be used as the control class, as MFC code
// does.
#pragma once

#include "Wnd.h"

// The icon of an SS_ICON static (the previous one is returned; the caller keeps ownership).
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
// The bitmap of an SS_BITMAP static (IMAGE_BITMAP; not owned), stretched over the control.
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173

// Scroll-bar, trackbar, up-down and progress messages.
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA
// WM_USER-based numbers have meaning only for the window class that receives them, and the control
// families here reuse them: TBM_GETRANGEMAX and PBM_SETPOS are both WM_USER + 2, and TBM_SETRANGE
// and PBM_SETRANGE32 are both WM_USER + 6. Treating a progress bar as a CSliderCtrl would
// therefore turn a read of the maximum into a change of position.
#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETNUMTICS (WM_USER + 16)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_GETLINESIZE (WM_USER + 24)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETPOS (WM_USER + 8)
// These codes arrive in the low word of wParam of WM_HSCROLL or WM_VSCROLL, which a trackbar sends
// to its parent. Only TB_THUMBPOSITION and TB_THUMBTRACK carry a position in the high word; for
// the others the handler asks the control with TBM_GETPOS.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8
#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
// Notification codes are unsigned, so the negative number is formed by wrapping: 0U - 721 is
// 0xFFFFFD2F, and UDN_DELTAPOS, one lower, is 0xFFFFFD2E. Both compare equal to an unsigned code
// field without a signed/unsigned mismatch.
#define UDN_FIRST (0U - 721)
#define UDN_DELTAPOS (UDN_FIRST - 1)
struct NMUPDOWN {
  // Must stay the first member: WM_NOTIFY delivers an NMHDR*, and a handler casts it to NMUPDOWN*
  // once the code is UDN_DELTAPOS.
  NMHDR hdr;
  // In the Win32 protocol iPos is the position before the change and iDelta the proposed step, so
  // a handler that needs the new value adds the two.
  int iPos;
  int iDelta;
};

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)

 public:
  BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // SendMessage is not const, so the const getters here cast constness away; the state they read
  // belongs to the window, not to this object.
  int GetCheck() const { return static_cast<int>(const_cast<CButton*>(this)->SendMessage(BM_GETCHECK)); }
  void SetCheck(int nCheck) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck)); }
  UINT GetState() const { return static_cast<UINT>(const_cast<CButton*>(this)->SendMessage(BM_GETSTATE)); }
  void SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, bHighlight); }
  // Control-specific style bits occupy the low 16 bits and the WS_ bits the high ones, so the mask
  // keeps only the BS_ part. A style of 0x50010003 gives 0x0003.
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE) { SendMessage(BM_SETSTYLE, nStyle, bRedraw); }
  // The message is sent, not posted, so the parent's click handling runs before this returns.
  // Callers should expect state changed by that handler afterwards.
  void Click() { SendMessage(BM_CLICK); }
  // The picture of a BS_BITMAP button (not owned); returns the previous one.
  HBITMAP SetBitmap(HBITMAP hBitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
  }
  HBITMAP GetBitmap() const {
    return reinterpret_cast<HBITMAP>(const_cast<CButton*>(this)->SendMessage(BM_GETIMAGE, IMAGE_BITMAP));
  }
  // Owner-drawn buttons (BS_OWNERDRAW) draw themselves through the reflected WM_DRAWITEM.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  // The parent passes a control's notifications back to it through this call. By the MFC
  // convention TRUE means the control dealt with the message and *pResult holds the answer; FALSE
  // leaves it to the parent.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  void GetSel(int& nStartChar, int& nEndChar) const;
  // As in MFC, both positions are packed into one DWORD, start in the low word and end in the high
  // word. Text longer than 65535 characters needs the two-reference overload.
  DWORD GetSel() const;
  // By the EM_SETSEL convention, 0 and -1 select the whole text, and a start of -1 removes the
  // selection.
  void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
  // With nothing selected, the new text is inserted at the caret.
  void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
  // The limit applies to what the user enters, not to text set by the program. Zero asks for the
  // control's default maximum, not for an empty field.
  void LimitText(int nChars = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(nChars)); }
  void SetLimitText(UINT nMax) { LimitText(static_cast<int>(nMax)); }
  BOOL SetReadOnly(BOOL bReadOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, bReadOnly)); }
  BOOL GetModify() const { return static_cast<BOOL>(const_cast<CEdit*>(this)->SendMessage(EM_GETMODIFY)); }
  void SetModify(BOOL bModified = TRUE) { SendMessage(EM_SETMODIFY, bModified); }
  void Clear() { SendMessage(WM_CLEAR); }
  void Copy() { SendMessage(WM_COPY); }
  void Cut() { SendMessage(WM_CUT); }
  void Paste() { SendMessage(WM_PASTE); }
  BOOL Undo() { return static_cast<BOOL>(SendMessage(WM_UNDO)); }
};

class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)

 public:
  // The default ID 0xFFFF is the one shared by labels that are never looked up. Give a static its
  // own ID if it must be found through its parent.
  BOOL Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);
  // The icon handle travels in wParam, whereas the bitmap calls below put the image type in wParam
  // and the handle in lParam.
  HICON SetIcon(HICON hIcon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon))); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(const_cast<CStatic*>(this)->SendMessage(STM_GETICON)); }
  HBITMAP SetBitmap(HBITMAP hBitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, 0 /*IMAGE_BITMAP*/, reinterpret_cast<LPARAM>(hBitmap)));
  }
  HBITMAP GetBitmap() const {
    return reinterpret_cast<HBITMAP>(const_cast<CStatic*>(this)->SendMessage(STM_GETIMAGE, 0 /*IMAGE_BITMAP*/));
  }
};

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  int GetCount() const { return static_cast<int>(Send(LB_GETCOUNT)); }
  // LB_ERR (-1) means nothing is selected. In a multiple-selection list this gives the focused
  // item, so use GetSel per item there.
  int GetCurSel() const { return static_cast<int>(Send(LB_GETCURSEL)); }
  // The first item shown at the top of the list.
  int GetTopIndex() const { return static_cast<int>(Send(LB_GETTOPINDEX)); }
  int SetTopIndex(int nIndex) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(nIndex))); }
  // Passing -1 clears the selection. A selection made by the program sends no LBN_SELCHANGE, so
  // dependent state must be refreshed by the caller.
  int SetCurSel(int nSelect) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(nSelect))); }
  int GetSel(int nIndex) const { return static_cast<int>(Send(LB_GETSEL, static_cast<WPARAM>(nIndex))); }
  int SetSel(int nIndex, BOOL bSelect = TRUE) {
    // LB_SETSEL takes its arguments the other way round from the other item messages: the flag in
    // wParam and the index in lParam. It is meant for multiple-selection lists, where index -1
    // addresses every item.
    return static_cast<int>(SendMessage(LB_SETSEL, bSelect, static_cast<LPARAM>(nIndex)));
  }
  // In a sorted list the item may land anywhere, so use the returned index, not the old count, for
  // a following SetItemData.
  int AddString(LPCTSTR lpszItem) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem))); }
  // Index -1 appends. The given place is kept even in a sorted list.
  int InsertString(int nIndex, LPCTSTR lpszItem) {
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszItem)));
  }
  // Later items move down by one: after deleting 1 of items 0, 1, 2, the former 2 is at 1. Loops
  // that delete several items should run from the highest index down.
  int DeleteString(UINT nIndex) { return static_cast<int>(SendMessage(LB_DELETESTRING, nIndex)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  // No buffer size is passed, so lpszBuffer must have room for GetTextLen(nIndex) + 1 characters.
  int GetText(int nIndex, LPTSTR lpszBuffer) const {
    return static_cast<int>(Send(LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
  }
  void GetText(int nIndex, CString& rString) const;
  int GetItemRect(int nIndex, LPRECT lpRect) const {
    return static_cast<int>(Send(LB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)));
  }
  int GetTextLen(int nIndex) const { return static_cast<int>(Send(LB_GETTEXTLEN, static_cast<WPARAM>(nIndex))); }
  // LB_ERR is also how failure is reported, so a stored value of -1 cannot be told from a bad
  // index.
  DWORD_PTR GetItemData(int nIndex) const { return static_cast<DWORD_PTR>(Send(LB_GETITEMDATA, static_cast<WPARAM>(nIndex))); }
  int SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
  }
  void* GetItemDataPtr(int nIndex) const { return reinterpret_cast<void*>(GetItemData(nIndex)); }
  // The list keeps only the pointer value. Whoever allocated the object must free it, before
  // DeleteString or ResetContent discards the last copy.
  int SetItemDataPtr(int nIndex, void* pData) { return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData)); }
  // Matches by prefix, starting at the item after nStartAfter and wrapping round to the top; -1
  // searches from the first item. FindStringExact requires the whole string to match, ignoring
  // case.
  int FindString(int nStartAfter, LPCTSTR lpszItem) const {
    return static_cast<int>(Send(LB_FINDSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszItem)));
  }
  int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
    return static_cast<int>(Send(LB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart), reinterpret_cast<LPARAM>(lpszFind)));
  }
  int GetSelCount() const;
  // Owner-drawn list boxes: reflected WM_DRAWITEM, WM_MEASUREITEM and WM_COMPAREITEM.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  // Gives the sort order of an owner-drawn sorted list that holds no strings: negative, zero or
  // positive as the first item goes before, with or after the second.
  virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 protected:
  // Keeps the const_cast in one place so that the getters can be const. The setters call
  // SendMessage directly.
  LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) const { return const_cast<CListBox*>(this)->SendMessage(m, w, l); }
};

class CCheckListBox : public CListBox {
  DECLARE_DYNAMIC(CCheckListBox)

 public:
  void SetCheck(int nIndex, int nCheck);
  int GetCheck(int nIndex);
  // A disabled item shows its check greyed and the user cannot change it.
  void Enable(int nIndex, BOOL bEnabled = TRUE);
  BOOL IsEnabled(int nIndex);
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  int GetCount() const { return static_cast<int>(Send(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(Send(CB_GETCURSEL)); }
  // Passing -1 clears the selection, and CB_ERR is then returned although nothing failed.
  int SetCurSel(int nSelect) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(nSelect))); }
  int AddString(LPCTSTR lpszString) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString))); }
  int InsertString(int nIndex, LPCTSTR lpszString) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszString)));
  }
  int DeleteString(UINT nIndex) { return static_cast<int>(SendMessage(CB_DELETESTRING, nIndex)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  void GetLBText(int nIndex, CString& rString) const;
  // Counts characters without the terminating null; CB_ERR marks a bad index.
  int GetLBTextLen(int nIndex) const;
  DWORD_PTR GetItemData(int nIndex) const { return static_cast<DWORD_PTR>(Send(CB_GETITEMDATA, static_cast<WPARAM>(nIndex))); }
  int SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
  }
  int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
    return static_cast<int>(Send(CB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart), reinterpret_cast<LPARAM>(lpszFind)));
  }

 protected:
  LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) const { return const_cast<CComboBox*>(this)->SendMessage(m, w, l); }
};

// Adds only creation. The SBM_ messages above can be sent through the inherited SendMessage.
class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
};

class CSliderCtrl : public CWnd {
  DECLARE_DYNAMIC(CSliderCtrl)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  int GetPos() const { return static_cast<int>(const_cast<CSliderCtrl*>(this)->SendMessage(TBM_GETPOS)); }
  void SetPos(int nPos) { SendMessage(TBM_SETPOS, TRUE, nPos); }
  // Both ends share one LPARAM, 16 bits each: 0 to 100 becomes 0x00640000, while 70000 would be
  // cut to 4464. Wider ranges must go through SetRangeMin and SetRangeMax, which send a full int
  // each.
  void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGE, bRedraw, MAKELPARAM(nMin, nMax)); }
  void SetRangeMin(int nMin, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMIN, bRedraw, nMin); }
  void SetRangeMax(int nMax, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMAX, bRedraw, nMax); }
  int GetRangeMin() const { return static_cast<int>(const_cast<CSliderCtrl*>(this)->SendMessage(TBM_GETRANGEMIN)); }
  int GetRangeMax() const { return static_cast<int>(const_cast<CSliderCtrl*>(this)->SendMessage(TBM_GETRANGEMAX)); }
  int SetPageSize(int nSize) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, nSize)); }
  int SetLineSize(int nSize) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, nSize)); }
  int GetLineSize() const { return static_cast<int>(const_cast<CSliderCtrl*>(this)->SendMessage(TBM_GETLINESIZE)); }
  // Takes effect with TBS_AUTOTICKS. A range of 0 to 100 with frequency 25 shows ticks at 0, 25,
  // 50, 75 and 100, which GetNumTics counts as 5.
  void SetTicFreq(int nFreq) { SendMessage(TBM_SETTICFREQ, nFreq); }
  // Ticks shown, the two ends included.
  UINT GetNumTics() const { return static_cast<UINT>(const_cast<CSliderCtrl*>(this)->SendMessage(TBM_GETNUMTICS)); }
};

class CSpinButtonCtrl : public CWnd {
  DECLARE_DYNAMIC(CSpinButtonCtrl)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // The limits travel in separate parameters, so both keep 32 bits, and a negative lower limit
  // survives the cast to WPARAM and back. A lower limit above the upper one reverses the arrows.
  void SetRange32(int nLower, int nUpper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }
  void SetRange(short nLower, short nUpper) { SetRange32(nLower, nUpper); }
  int SetPos32(int nPos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, nPos)); }
  // lpbError is optional; a null pointer is sent as 0. When given, it receives nonzero if the
  // position could not be read, for instance because the buddy's text is not a valid number.
  int GetPos32(LPBOOL lpbError = nullptr) const {
    return static_cast<int>(const_cast<CSpinButtonCtrl*>(this)->SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(lpbError)));
  }
  int SetPos(int nPos) { return SetPos32(nPos); }
  // Drops the error flag, so use GetPos32 with a BOOL where the buddy is an edit field the user
  // can type in.
  int GetPos() const { return GetPos32(); }
  CWnd* SetBuddy(CWnd* pWndBuddy) {
    // Unwraps the new buddy to its HWND, with null meaning none, and wraps the previous one for
    // the return value. In MFC FromHandle may give a temporary object, so don't store the result
    // beyond the current message.
    return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(pWndBuddy ? pWndBuddy->m_hWnd : nullptr))));
  }
};

class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  void SetRange32(int nLower, int nUpper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }
  void SetRange(short nLower, short nUpper) { SetRange32(nLower, nUpper); }
  int SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos))); }
  int GetPos() const { return static_cast<int>(const_cast<CProgressCtrl*>(this)->SendMessage(PBM_GETPOS)); }
  // Moves relative to the current position and returns the old one: at 40, OffsetPos(15) returns
  // 40 and leaves the bar at 55, if the range allows it.
  int OffsetPos(int nPos) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(nPos))); }
};
