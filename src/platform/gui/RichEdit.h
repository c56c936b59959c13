// The rich edit control: "RichEdit20W" and "RICHEDIT" windows hold styled text (faces, sizes,
// colours, effects, paragraph alignment and tabs) and exchange it as RTF or text through the rich
// edit messages: streaming, character and paragraph formats, selection, undo, background, event
// mask, size requests and rendering into any device context.
#pragma once

#include "Wnd.h"

#define EM_CANPASTE (WM_USER + 50)
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_FORMATRANGE (WM_USER + 57)
#define EM_GETCHARFORMAT (WM_USER + 58)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETPARAFORMAT (WM_USER + 61)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_REQUESTRESIZE (WM_USER + 65)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_SETPARAFORMAT (WM_USER + 71)
#define EM_STREAMIN (WM_USER + 73)
#define EM_STREAMOUT (WM_USER + 74)
#define EM_GETTEXTEX (WM_USER + 94)
#define EM_GETTEXTLENGTHEX (WM_USER + 95)
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_EMPTYUNDOBUFFER 0x00CD

// Notifications (WM_NOTIFY) and the event mask.
#define EN_REQUESTRESIZE 0x0701
#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_REQUESTRESIZE 0x00040000
#define ENM_SELCHANGE 0x00080000

// Streams.
#define SF_TEXT 0x0001
#define SF_RTF 0x0002
#define SF_UNICODE 0x0010
#define SFF_SELECTION 0x8000

// Character formats.
#define SCF_DEFAULT 0x0000
#define SCF_SELECTION 0x0001
#define SCF_WORD 0x0002
#define SCF_ALL 0x0004
#define CFM_BOLD 0x00000001
#define CFM_ITALIC 0x00000002
#define CFM_UNDERLINE 0x00000004
#define CFM_STRIKEOUT 0x00000008
#define CFM_PROTECTED 0x00000010
#define CFM_LINK 0x00000020
#define CFM_SIZE 0x80000000
#define CFM_COLOR 0x40000000
#define CFM_FACE 0x20000000
#define CFM_OFFSET 0x10000000
#define CFM_CHARSET 0x08000000
#define CFE_BOLD 0x00000001
#define CFE_ITALIC 0x00000002
#define CFE_UNDERLINE 0x00000004
#define CFE_STRIKEOUT 0x00000008
#define CFE_PROTECTED 0x00000010
#define CFE_AUTOCOLOR 0x40000000
#define LF_FACESIZE_RICH 32

// Paragraph formats.
#define PFM_ALIGNMENT 0x00000008
#define PFM_TABSTOPS 0x00000010
#define PFA_LEFT 1
#define PFA_RIGHT 2
#define PFA_CENTER 3
#define PFA_JUSTIFY 4
#define MAX_TAB_STOPS 32

struct CHARRANGE {
  LONG cpMin;
  LONG cpMax;
};

// 92 bytes, as stored raw in settings.
struct CHARFORMATW {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;  // twips
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  WCHAR szFaceName[LF_FACESIZE_RICH];
};
static_assert(sizeof(CHARFORMATW) == 92);
typedef CHARFORMATW CHARFORMAT;

struct PARAFORMAT {
  UINT cbSize;
  DWORD dwMask;
  WORD wNumbering;
  WORD wEffects;
  LONG dxStartIndent;
  LONG dxRightIndent;
  LONG dxOffset;
  WORD wAlignment;
  SHORT cTabCount;
  LONG rgxTabs[MAX_TAB_STOPS];
};
static_assert(sizeof(PARAFORMAT) == 156);
// Only the fields of the first form are used.
typedef PARAFORMAT PARAFORMAT2;

typedef DWORD (*EDITSTREAMCALLBACK)(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb);
struct EDITSTREAM {
  DWORD_PTR dwCookie;
  DWORD dwError;
  EDITSTREAMCALLBACK pfnCallback;
};

struct REQRESIZE {
  NMHDR nmhdr;
  RECT rc;
};

struct FORMATRANGE {
  HDC hdc;
  HDC hdcTarget;
  RECT rc;      // twips
  RECT rcPage;  // twips
  CHARRANGE chrg;
};

#define GT_DEFAULT 0
#define GT_USECRLF 1
#define GTL_DEFAULT 0
#define GTL_USECRLF 1
#define GTL_PRECISE 2
#define GTL_CLOSE 4
#define GTL_NUMCHARS 8
#define GTL_NUMBYTES 16

// Code page 1200: UTF-16.
#define CP_UNICODE_UTF16 1200

struct GETTEXTEX {
  DWORD cb;
  DWORD flags;
  UINT codepage;
  LPCSTR lpDefaultChar;
  LPBOOL lpUsedDefChar;
};

struct GETTEXTLENGTHEX {
  DWORD flags;
  UINT codepage;
};

// A label drawn over the control's top-right corner after the control's own painting (null: none).
void RichEditSetCornerLabel(HWND hWnd, LPCTSTR pszLabel);

class CRichEditCtrl : public CWnd {
  DECLARE_DYNAMIC(CRichEditCtrl)

 public:
  void SetSel(LONG nStartChar, LONG nEndChar);
  void GetSel(LONG& nStartChar, LONG& nEndChar) const;
  void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
  DWORD GetSelectionCharFormat(CHARFORMAT& cf) const;
  DWORD GetDefaultCharFormat(CHARFORMAT& cf) const;
  BOOL SetSelectionCharFormat(CHARFORMAT& cf);
  BOOL SetDefaultCharFormat(CHARFORMAT& cf);
  DWORD GetParaFormat(PARAFORMAT& pf) const;
  BOOL SetParaFormat(PARAFORMAT& pf);
  COLORREF SetBackgroundColor(BOOL bSysColor, COLORREF cr);
  DWORD GetEventMask() const;
  DWORD SetEventMask(DWORD dwEventMask);
  void RequestResize();
  long StreamIn(int nFormat, EDITSTREAM& es);
  long StreamOut(int nFormat, EDITSTREAM& es);
  long FormatRange(FORMATRANGE* pfr, BOOL bDisplay = TRUE);
  BOOL GetModify() const;
  void SetModify(BOOL bModified = TRUE);
  BOOL CanUndo() const;
  BOOL CanPaste(UINT nFormat = 0) const;
  void Undo();
  void Copy();
  void Cut();
  void Paste();
  void Clear();

  // A "RICHEDIT" window (always multi-line).
  virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

 protected:
  BOOL CreateOfClass(LPCTSTR lpszClass, DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
};
