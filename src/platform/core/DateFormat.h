// Dates and times written with Windows format pictures (d, dd, ddd, dddd, M .. MMMM, y .. yyyy, gg,
// h, hh, H, HH, m, mm, s, ss, t, tt and quoted text) in the languages of the interface, day and month
// names from a table of ours; the user's name; and a clock that tests may set.
#pragma once

#include "WinTypes.h"

#define DATE_USE_ALT_CALENDAR 0x00000004
#define LOCALE_NOUSEROVERRIDE 0x80000000
#define TIME_NOSECONDS 0x00000002
#define TIME_NOMINUTESORSECONDS 0x00000001
#define TIME_NOTIMEMARKER 0x00000004
#define TIME_FORCE24HOURFORMAT 0x00000008

// The text of lpDate (the local time when null) in the picture lpFormat (the locale's first short or,
// with DATE_LONGDATE, long date picture when null). Only date elements are replaced: h, m, s and t are
// copied as they stand. Returns the characters written with the terminator, or the size needed when
// cchDate is 0; 0 when a field of the date is out of range or the buffer is too small.
int GetDateFormat(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat, LPWSTR lpDateStr,
                  int cchDate);
// The same for the time elements (h, H, m, s, t); date letters are copied as they stand.
int GetTimeFormat(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat, LPWSTR lpTimeStr,
                  int cchTime);
// The user's full name from the account, else the login name. *pcbBuffer: in, the buffer's size in
// characters; out, the characters written with the terminator (or needed, when FALSE is returned).
BOOL GetUserName(LPWSTR lpBuffer, LPDWORD pcbBuffer);

// Tests: GetLocalTime answers this moment while set; null gives the system's clock back.
void QSetLocalTimeOverride(const SYSTEMTIME* pTime);
