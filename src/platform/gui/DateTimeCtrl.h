// The date and time picker: window class "SysDateTimePick32". A date picker (short date format) opens
// a calendar; a time picker (DTS_TIMEFORMAT) and an up-down date picker step the field under the caret.
#pragma once

#include "DateTime.h"
#include "GuiDefs.h"
#include "Wnd.h"

#define DTS_UPDOWN 0x0001
#define DTS_SHOWNONE 0x0002
#define DTS_SHORTDATEFORMAT 0x0000
#define DTS_LONGDATEFORMAT 0x0004
#define DTS_TIMEFORMAT 0x0009

#define DTM_FIRST 0x1000
#define DTM_GETSYSTEMTIME (DTM_FIRST + 1)
#define DTM_SETSYSTEMTIME (DTM_FIRST + 2)

#define GDT_ERROR (-1)
#define GDT_VALID 0
#define GDT_NONE 1

#define DTN_FIRST (0U - 740)
#define DTN_DATETIMECHANGE (DTN_FIRST - 19)

// Sent with DTN_DATETIMECHANGE when the user changes the value.
struct NMDATETIMECHANGE {
  NMHDR nmhdr;
  DWORD dwFlags;  // GDT_VALID
  SYSTEMTIME st;
};

class CDataExchange;

class CDateTimeCtrl : public CWnd {
  DECLARE_DYNAMIC(CDateTimeCtrl)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // GDT_VALID with the shown value (local time), GDT_ERROR when it cannot be read.
  DWORD GetTime(CTime& timeDest) const;
  DWORD GetTime(LPSYSTEMTIME pTimeDest) const;
  BOOL SetTime(const CTime& timeNew);
  BOOL SetTime(const SYSTEMTIME* pTimeNew);
};

// The picker nIDC and a CTime (local time).
void DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, CTime& value);
