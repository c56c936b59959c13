// Locales: the user's language from the environment (LC_ALL, LC_MESSAGES, LANG) as Windows' codes,
// the thread's locale id as the program set it, and date and time formats from a table of ours per
// primary language.
#pragma once

#include "CString.h"
#include "WinTypes.h"

#ifndef LANG_NEUTRAL
#define LANG_NEUTRAL 0x00
#endif
#ifndef SUBLANG_DEFAULT
#define SUBLANG_DEFAULT 0x01
#endif
#define SORT_DEFAULT 0x0
#ifndef MAKELANGID
#define MAKELANGID(p, s) (static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p)))
#endif
#define PRIMARYLANGID(lgid) (static_cast<WORD>(lgid) & 0x3FF)
#define SUBLANGID(lgid) (static_cast<WORD>(lgid) >> 10)
#define MAKELCID(lgid, srtid) (static_cast<DWORD>((static_cast<DWORD>(static_cast<WORD>(srtid)) << 16) | static_cast<DWORD>(static_cast<WORD>(lgid))))
#define LANGIDFROMLCID(lcid) (static_cast<WORD>(lcid))
#ifndef LOCALE_SYSTEM_DEFAULT
#define LOCALE_SYSTEM_DEFAULT 0x0800
#endif
#ifndef LOCALE_USER_DEFAULT
#define LOCALE_USER_DEFAULT 0x0400
#endif
#define LOCALE_SABBREVLANGNAME 0x00000003
#define LOCALE_SLIST 0x0000000C
#define LOCALE_SDECIMAL 0x0000000E
#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002

// The user's language as a language id (LANG_NEUTRAL when the environment names none we know).
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
// LOCALE_SABBREVLANGNAME: the three-letter code ("FRA", "ENU", "JPN", "CHS" ...). LOCALE_SDECIMAL:
// the decimal symbol, for the default locales that of the environment's numeric locale (C rules, ".",
// when it names none the system has); LOCALE_SLIST: the list separator, ";" where the decimal symbol
// is "," and "," otherwise. The length with its terminator, 0 for another kind of information.
int GetLocaleInfo(LCID Locale, DWORD LCType, LPWSTR lpLCData, int cchData);
// The locale of the calling thread: what SetThreadLocale recorded, else the user's.
BOOL SetThreadLocale(LCID Locale);
LCID GetThreadLocale();
// The common controls' language: recorded only.
void InitMUILanguage(LANGID uiLang);
LANGID GetMUILanguage();

// The formats of a locale, one call per format until the callback answers FALSE.
typedef BOOL (*DATEFMT_ENUMPROCW)(LPWSTR);
typedef BOOL (*TIMEFMT_ENUMPROCW)(LPWSTR);
BOOL EnumDateFormats(DATEFMT_ENUMPROCW lpDateFmtEnumProc, LCID Locale, DWORD dwFlags);
BOOL EnumTimeFormats(TIMEFMT_ENUMPROCW lpTimeFmtEnumProc, LCID Locale, DWORD dwFlags);
