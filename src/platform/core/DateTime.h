// Times and dates: CTime / CTimeSpan (seconds since 1970, UTC; local time from the system's zone
// rules with daylight saving), COleDateTime / COleDateTimeSpan (days since 30 December 1899), and the
// Win32 SYSTEMTIME / FILETIME calls and tick counts.
#pragma once

#include <ctime>

#include "CString.h"
#include "WinTypes.h"

// ---- Win32 time calls ----------------------------------------------------------------------------

void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTime(LPSYSTEMTIME lpSystemTime);  // UTC
void GetSystemTimeAsFileTime(LPFILETIME lpFileTime);
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
// Shift by the zone offset (with daylight saving) in force at that instant.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);
// Milliseconds since an arbitrary start, from a monotonic clock; the 32-bit form wraps after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// The multimedia clock: milliseconds of the same monotonic clock, for measuring short intervals.
DWORD timeGetTime();

// FILETIME (100 ns units since 1601-01-01 UTC) <-> seconds (and nanoseconds) since 1970.
FILETIME QFileTimeFromUnix(std::int64_t nSeconds, std::int64_t nNanoseconds = 0);
std::int64_t QUnixFromFileTime(const FILETIME& ft);  // whole seconds, rounded down

// ---- CTimeSpan -----------------------------------------------------------------------------------

class CTimeSpan {
 public:
  CTimeSpan() noexcept : m_timeSpan(0) {}
  CTimeSpan(std::int64_t nSeconds) noexcept : m_timeSpan(nSeconds) {}
  CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept;

  void SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept;

  LONGLONG GetDays() const noexcept { return m_timeSpan / 86400; }
  LONGLONG GetTotalHours() const noexcept { return m_timeSpan / 3600; }
  LONG GetHours() const noexcept { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
  LONGLONG GetTotalMinutes() const noexcept { return m_timeSpan / 60; }
  LONG GetMinutes() const noexcept { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
  LONGLONG GetTotalSeconds() const noexcept { return m_timeSpan; }
  LONG GetSeconds() const noexcept { return static_cast<LONG>(GetTotalSeconds() - GetTotalMinutes() * 60); }
  std::int64_t GetTimeSpan() const noexcept { return m_timeSpan; }

  // %D days, %H hours (00-23), %M minutes, %S seconds, %% a percent sign.
  CString Format(LPCTSTR pszFormat) const;

  CTimeSpan operator+(CTimeSpan s) const noexcept { return CTimeSpan(m_timeSpan + s.m_timeSpan); }
  CTimeSpan operator-(CTimeSpan s) const noexcept { return CTimeSpan(m_timeSpan - s.m_timeSpan); }
  CTimeSpan& operator+=(CTimeSpan s) noexcept { m_timeSpan += s.m_timeSpan; return *this; }
  CTimeSpan& operator-=(CTimeSpan s) noexcept { m_timeSpan -= s.m_timeSpan; return *this; }
  bool operator==(CTimeSpan s) const noexcept { return m_timeSpan == s.m_timeSpan; }
  bool operator!=(CTimeSpan s) const noexcept { return m_timeSpan != s.m_timeSpan; }
  bool operator<(CTimeSpan s) const noexcept { return m_timeSpan < s.m_timeSpan; }
  bool operator>(CTimeSpan s) const noexcept { return m_timeSpan > s.m_timeSpan; }
  bool operator<=(CTimeSpan s) const noexcept { return m_timeSpan <= s.m_timeSpan; }
  bool operator>=(CTimeSpan s) const noexcept { return m_timeSpan >= s.m_timeSpan; }

 private:
  std::int64_t m_timeSpan;
};

// ---- CTime ---------------------------------------------------------------------------------------

class CTime {
 public:
  CTime() noexcept : m_time(0) {}
  CTime(std::int64_t t) noexcept : m_time(t) {}
  // Local time; nDST < 0 lets the zone rules decide, 0 standard time, > 0 daylight time. Fields
  // outside their ranges (year 1900..3000, month 1..12, day 1..31, hour 0..23, minute 0..59, second
  // 0..59) give the invalid time -1.
  CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
  CTime(const SYSTEMTIME& st, int nDST = -1);  // local time
  CTime(const FILETIME& ft, int nDST = -1);    // UTC instant

  static CTime GetCurrentTime();
  static BOOL IsValidFILETIME(const FILETIME& ft);

  std::int64_t GetTime() const noexcept { return m_time; }

  // Broken-down local (GetLocalTm) or UTC (GetGmtTm) time; null when the time cannot be broken down.
  struct tm* GetLocalTm(struct tm* ptm) const;
  struct tm* GetGmtTm(struct tm* ptm) const;
  bool GetAsSystemTime(SYSTEMTIME& st) const;  // local time

  // Local-time fields; 0 for a time that cannot be broken down.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday

  // strftime-style codes with the run-time library's "C" locale: %a %A %b %B %c %d %H %I %j %m %M %p
  // %S %U %w %W %x %X %y %Y %z %Z %%, plus %e %D %F %T %R %h %n %t %C %u; '#' after '%' drops
  // leading zeros (%#d) or gives the long form (%#c, %#x). %c is "%m/%d/%y %H:%M:%S".
  CString Format(LPCTSTR pszFormat) const;
  CString FormatGmt(LPCTSTR pszFormat) const;
  CString Format(UINT nFormatID) const;  // format text from the string table
  CString FormatGmt(UINT nFormatID) const;

  CTimeSpan operator-(CTime t) const noexcept { return CTimeSpan(m_time - t.m_time); }
  CTime operator-(CTimeSpan s) const noexcept { return CTime(m_time - s.GetTimeSpan()); }
  CTime operator+(CTimeSpan s) const noexcept { return CTime(m_time + s.GetTimeSpan()); }
  CTime& operator+=(CTimeSpan s) noexcept { m_time += s.GetTimeSpan(); return *this; }
  CTime& operator-=(CTimeSpan s) noexcept { m_time -= s.GetTimeSpan(); return *this; }
  bool operator==(CTime t) const noexcept { return m_time == t.m_time; }
  bool operator!=(CTime t) const noexcept { return m_time != t.m_time; }
  bool operator<(CTime t) const noexcept { return m_time < t.m_time; }
  bool operator>(CTime t) const noexcept { return m_time > t.m_time; }
  bool operator<=(CTime t) const noexcept { return m_time <= t.m_time; }
  bool operator>=(CTime t) const noexcept { return m_time >= t.m_time; }

 private:
  std::int64_t m_time;
};

// Formats a broken-down time with the codes CTime::Format knows ("C" locale).
CString QFormatTm(const struct tm& tm, const WCHAR* pszFormat);

// ---- COleDateTime --------------------------------------------------------------------------------

typedef double DATE;

#ifndef VAR_TIMEVALUEONLY
#define VAR_TIMEVALUEONLY ((DWORD)0x00000001)
#define VAR_DATEVALUEONLY ((DWORD)0x00000002)
#endif
#ifndef LANG_USER_DEFAULT
#define LANG_USER_DEFAULT ((LCID)0x0400)
#define LOCALE_USER_DEFAULT ((LCID)0x0400)
#define LOCALE_SYSTEM_DEFAULT ((LCID)0x0800)
#endif

class COleDateTimeSpan {
 public:
  enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

  COleDateTimeSpan() noexcept : m_span(0), m_status(valid) {}
  COleDateTimeSpan(double dblSpanSrc) noexcept : m_span(dblSpanSrc), m_status(valid) {}
  COleDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept;

  void SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept;
  DateTimeSpanStatus GetStatus() const noexcept { return m_status; }
  void SetStatus(DateTimeSpanStatus status) noexcept { m_status = status; }

  double GetTotalDays() const noexcept { return m_span; }
  double GetTotalHours() const noexcept;
  double GetTotalMinutes() const noexcept;
  double GetTotalSeconds() const noexcept;
  LONG GetDays() const noexcept;     // whole days, towards zero
  LONG GetHours() const noexcept;    // -23..23
  LONG GetMinutes() const noexcept;  // -59..59
  LONG GetSeconds() const noexcept;  // -59..59
  operator double() const noexcept { return m_span; }

  // %D days, %H hours, %M minutes, %S seconds, %% a percent sign.
  CString Format(LPCTSTR pszFormat) const;

  COleDateTimeSpan operator+(const COleDateTimeSpan& s) const noexcept;
  COleDateTimeSpan operator-(const COleDateTimeSpan& s) const noexcept;
  COleDateTimeSpan operator-() const noexcept;
  COleDateTimeSpan& operator+=(const COleDateTimeSpan& s) noexcept { return *this = *this + s; }
  COleDateTimeSpan& operator-=(const COleDateTimeSpan& s) noexcept { return *this = *this - s; }
  bool operator==(const COleDateTimeSpan& s) const noexcept { return m_status == s.m_status && m_span == s.m_span; }
  bool operator!=(const COleDateTimeSpan& s) const noexcept { return !(*this == s); }
  bool operator<(const COleDateTimeSpan& s) const noexcept { return m_span < s.m_span; }
  bool operator>(const COleDateTimeSpan& s) const noexcept { return m_span > s.m_span; }
  bool operator<=(const COleDateTimeSpan& s) const noexcept { return m_span <= s.m_span; }
  bool operator>=(const COleDateTimeSpan& s) const noexcept { return m_span >= s.m_span; }

  double m_span;
  DateTimeSpanStatus m_status;
};

class COleDateTime {
 public:
  enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

  COleDateTime() noexcept : m_dt(0), m_status(valid) {}
  COleDateTime(DATE dtSrc) noexcept : m_dt(dtSrc), m_status(valid) {}
  COleDateTime(const SYSTEMTIME& st) noexcept;
  COleDateTime(const FILETIME& ft) noexcept;  // UTC instant, shown in local time
  COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) noexcept;
  explicit COleDateTime(std::int64_t timeSrc) noexcept;  // seconds since 1970, shown in local time
  COleDateTime(const CTime& t) noexcept;

  static COleDateTime GetCurrentTime();

  DateTimeStatus GetStatus() const noexcept { return m_status; }
  void SetStatus(DateTimeStatus status) noexcept { m_status = status; }

  // 0 on success; 1 (and the status invalid) when a field is out of range (year 100..9999).
  int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) noexcept;
  int SetDate(int nYear, int nMonth, int nDay) noexcept { return SetDateTime(nYear, nMonth, nDay, 0, 0, 0); }
  int SetTime(int nHour, int nMin, int nSec) noexcept { return SetDateTime(1899, 12, 30, nHour, nMin, nSec); }

  // Fields of a valid date, rounded to the second; -1 (AFX_OLE_DATETIME_ERROR) when not valid.
  int GetYear() const noexcept;
  int GetMonth() const noexcept;
  int GetDay() const noexcept;
  int GetHour() const noexcept;
  int GetMinute() const noexcept;
  int GetSecond() const noexcept;
  int GetDayOfWeek() const noexcept;  // 1 = Sunday
  int GetDayOfYear() const noexcept;  // 1 = 1 January

  bool GetAsSystemTime(SYSTEMTIME& st) const noexcept;
  // Local date and time as seconds since 1970 (daylight saving decided by the zone rules).
  bool GetAsTime(std::int64_t& t) const;
  bool GetAsCTime(CTime& t) const;
  DATE GetDate() const noexcept { return m_dt; }
  operator DATE() const noexcept { return m_dt; }

  // Codes as CTime::Format. Format() gives "%m/%d/%Y %H:%M:%S" without the time when it is midnight
  // and without the date when it is 30 December 1899 (as the variant conversion does); an invalid
  // date gives "Invalid DateTime", a null one "".
  CString Format(LPCTSTR pszFormat) const;
  CString Format(DWORD dwFlags = 0, LCID lcid = LANG_USER_DEFAULT) const;

  // Accepts the forms Format and CTime::Format write and ISO 8601: "2024-03-31", "2024-03-31T10:20:30",
  // "2024-03-31 10:20", "03/31/2024 10:20:30", "03/31/24", "31/03/2024" (day first when the first
  // number cannot be a month), "31.03.2024", "March 31, 2024", "Sunday, March 31, 2024 10:20:30",
  // "31 Mar 2024", "10:20:30", "10:20 PM". Numeric dates are read month first, as Format writes them.
  // Two-digit years: 00-29 -> 2000s, 30-99 -> 1900s. A text with only a time is dated 30 December
  // 1899; a date without a time is at midnight. Returns false (status invalid) on anything else.
  bool ParseDateTime(LPCTSTR lpszDate, DWORD dwFlags = 0, LCID lcid = LANG_USER_DEFAULT);

  COleDateTime operator+(const COleDateTimeSpan& s) const noexcept;
  COleDateTime operator-(const COleDateTimeSpan& s) const noexcept;
  COleDateTime& operator+=(const COleDateTimeSpan& s) noexcept { return *this = *this + s; }
  COleDateTime& operator-=(const COleDateTimeSpan& s) noexcept { return *this = *this - s; }
  COleDateTimeSpan operator-(const COleDateTime& d) const noexcept;
  bool operator==(const COleDateTime& d) const noexcept { return m_status == d.m_status && m_dt == d.m_dt; }
  bool operator!=(const COleDateTime& d) const noexcept { return !(*this == d); }
  bool operator<(const COleDateTime& d) const noexcept;
  bool operator>(const COleDateTime& d) const noexcept { return d < *this; }
  bool operator<=(const COleDateTime& d) const noexcept { return !(d < *this); }
  bool operator>=(const COleDateTime& d) const noexcept { return !(*this < d); }

  DATE m_dt;
  DateTimeStatus m_status;
};

#define AFX_OLE_DATETIME_ERROR (-1)
