// The rich edit control: a multi-line edit that also answers the text requests of the rich edit
// messages (whole text and its length as UTF-16). "RichEdit20W" and "RICHEDIT" windows are made so.
#pragma once

#include "Wnd.h"

#define EM_GETTEXTEX (WM_USER + 94)
#define EM_GETTEXTLENGTHEX (WM_USER + 95)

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

class CRichEditCtrl : public CWnd {
  DECLARE_DYNAMIC(CRichEditCtrl)

 public:
  // A "RICHEDIT" window (always multi-line).
  virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

 protected:
  BOOL CreateOfClass(LPCTSTR lpszClass, DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
};
