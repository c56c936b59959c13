/*
 * Writes dates and times by walking a format picture and replacing the letters of one kind, date
 * or time, with numbers or with names from a per-language table. GetDateFormat and GetTimeFormat
 * share one path: take the given moment or the local clock, check its fields, choose the picture,
 * render it to a string and deliver that to the caller's buffer. The check has to come first
 * because rendering uses the month as a table index. The file also finds the user's name and holds
 * the clock override that GetLocalTime in DateTime.cpp asks for.
 */
#include "DateFormat.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "CString.h"
#include "DateTime.h"
#include "FileSystem.h"
#include "Locale.h"

namespace {

// One language's words. kNames fills these by position, so the order of the fields here and of the
// values there must change together.
struct TLanguageNames {
  WORD primary;
  const char16_t* days[7];        // Sunday first
  const char16_t* shortDays[7];
  const char16_t* months[12];
  const char16_t* shortMonths[12];
  // May be empty, as for French or German; "tt" then writes nothing.
  const char16_t* am;
  const char16_t* pm;
  const char16_t* era;
};

// Ours, per primary language; others take the English names.
const TLanguageNames kNames[] = {
    {0x09,
     {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"},
     {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"},
     {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August", u"September", u"October",
      u"November", u"December"},
     {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"},
     u"AM", u"PM", u"A.D."},
    {0x0C,
     {u"dimanche", u"lundi", u"mardi", u"mercredi", u"jeudi", u"vendredi", u"samedi"},
     {u"dim.", u"lun.", u"mar.", u"mer.", u"jeu.", u"ven.", u"sam."},
     {u"janvier", u"f\u00e9vrier", u"mars", u"avril", u"mai", u"juin", u"juillet", u"ao\u00fbt", u"septembre",
      u"octobre", u"novembre", u"d\u00e9cembre"},
     {u"janv.", u"f\u00e9vr.", u"mars", u"avr.", u"mai", u"juin", u"juil.", u"ao\u00fbt", u"sept.", u"oct.", u"nov.",
      u"d\u00e9c."},
     u"", u"", u"ap. J.-C."},
    {0x07,
     {u"Sonntag", u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag"},
     {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"},
     {u"Januar", u"Februar", u"M\u00e4rz", u"April", u"Mai", u"Juni", u"Juli", u"August", u"September", u"Oktober",
      u"November", u"Dezember"},
     {u"Jan", u"Feb", u"Mrz", u"Apr", u"Mai", u"Jun", u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"},
     u"", u"", u"n. Chr."},
    {0x10,
     {u"domenica", u"luned\u00ec", u"marted\u00ec", u"mercoled\u00ec", u"gioved\u00ec", u"venerd\u00ec", u"sabato"},
     {u"dom", u"lun", u"mar", u"mer", u"gio", u"ven", u"sab"},
     {u"gennaio", u"febbraio", u"marzo", u"aprile", u"maggio", u"giugno", u"luglio", u"agosto", u"settembre",
      u"ottobre", u"novembre", u"dicembre"},
     {u"gen", u"feb", u"mar", u"apr", u"mag", u"giu", u"lug", u"ago", u"set", u"ott", u"nov", u"dic"},
     u"", u"", u"d.C."},
    {0x0A,
     {u"domingo", u"lunes", u"martes", u"mi\u00e9rcoles", u"jueves", u"viernes", u"s\u00e1bado"},
     {u"dom", u"lun", u"mar", u"mi\u00e9", u"jue", u"vie", u"s\u00e1b"},
     {u"enero", u"febrero", u"marzo", u"abril", u"mayo", u"junio", u"julio", u"agosto", u"septiembre", u"octubre",
      u"noviembre", u"diciembre"},
     {u"ene", u"feb", u"mar", u"abr", u"may", u"jun", u"jul", u"ago", u"sep", u"oct", u"nov", u"dic"},
     u"", u"", u"d.C."},
    {0x11,
     {u"\u65e5\u66dc\u65e5", u"\u6708\u66dc\u65e5", u"\u706b\u66dc\u65e5", u"\u6c34\u66dc\u65e5", u"\u6728\u66dc\u65e5",
      u"\u91d1\u66dc\u65e5", u"\u571f\u66dc\u65e5"},
     {u"\u65e5", u"\u6708", u"\u706b", u"\u6c34", u"\u6728", u"\u91d1", u"\u571f"},
     {u"1\u6708", u"2\u6708", u"3\u6708", u"4\u6708", u"5\u6708", u"6\u6708", u"7\u6708", u"8\u6708", u"9\u6708",
      u"10\u6708", u"11\u6708", u"12\u6708"},
     {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", u"11", u"12"},
     u"\u5348\u524d", u"\u5348\u5f8c", u"\u897f\u66a6"},
    {0x04,
     {u"\u661f\u671f\u65e5", u"\u661f\u671f\u4e00", u"\u661f\u671f\u4e8c", u"\u661f\u671f\u4e09", u"\u661f\u671f\u56db",
      u"\u661f\u671f\u4e94", u"\u661f\u671f\u516d"},
     {u"\u5468\u65e5", u"\u5468\u4e00", u"\u5468\u4e8c", u"\u5468\u4e09", u"\u5468\u56db", u"\u5468\u4e94",
      u"\u5468\u516d"},
     {u"\u4e00\u6708", u"\u4e8c\u6708", u"\u4e09\u6708", u"\u56db\u6708", u"\u4e94\u6708", u"\u516d\u6708",
      u"\u4e03\u6708", u"\u516b\u6708", u"\u4e5d\u6708", u"\u5341\u6708", u"\u5341\u4e00\u6708", u"\u5341\u4e8c\u6708"},
     {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", u"11", u"12"},
     u"\u4e0a\u5348", u"\u4e0b\u5348", u"\u516c\u5143"},
    {0x15,
     {u"niedziela", u"poniedzia\u0142ek", u"wtorek", u"\u015broda", u"czwartek", u"pi\u0105tek", u"sobota"},
     {u"N", u"Pn", u"Wt", u"\u015ar", u"Cz", u"Pt", u"So"},
     {u"stycznia", u"lutego", u"marca", u"kwietnia", u"maja", u"czerwca", u"lipca", u"sierpnia", u"wrze\u015bnia",
      u"pa\u017adziernika", u"listopada", u"grudnia"},
     {u"sty", u"lut", u"mar", u"kwi", u"maj", u"cze", u"lip", u"sie", u"wrz", u"pa\u017a", u"lis", u"gru"},
     u"", u"", u"n.e."},
};

// Finds the table row for a locale by its primary language alone, so regional variants share a
// row. A neutral locale stands for the user's default language.
const TLanguageNames& NamesOf(LCID locale) {
  LANGID id = LANGIDFROMLCID(locale);
  if (PRIMARYLANGID(id) == LANG_NEUTRAL) id = GetUserDefaultLangID();
  for (const TLanguageNames& n : kNames)
    if (n.primary == PRIMARYLANGID(id)) return n;
  // The fallback is the first row, so English has to stay at the front of kNames.
  return kNames[0];
}

// This flag alone says whether the override is active; g_override keeps its last value after the
// override is removed.
bool g_bOverride = false;
SYSTEMTIME g_override{};

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Checks only year, month and day. The stored day of the week is not looked at, since rendering
// computes its own.
bool ValidDate(const SYSTEMTIME& t) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked here before it is used as an index on the next line.
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1) return false;
  const int n = days[t.wMonth - 1] + (t.wMonth == 2 && IsLeap(t.wYear) ? 1 : 0);
  return t.wDay <= n;
}

bool ValidTime(const SYSTEMTIME& t) {
  return t.wHour <= 23 && t.wMinute <= 59 && t.wSecond <= 59 && t.wMilliseconds <= 999;
}

// The day of the week the calendar gives (the stored field may disagree or be out of range).
int DayOfWeek(const SYSTEMTIME& t) {
  int y = t.wYear, m = t.wMonth;
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year.
  if (m < 3) {
    m += 12;
    --y;
  }
  const int k = y % 100, j = y / 100;
  // Zeller's congruence. For 1 January 2024, m is 13, k is 23 and j is 20, so the sum is 1 + 36 +
  // 23 + 5 + 5 + 100 = 170 and h is 2, a Monday.
  const int h = (t.wDay + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;  // 0 Saturday
  // Turns Saturday = 0 into Sunday = 0, the order of the name tables: 2 becomes 1.
  return (h + 6) % 7;
}

// Appends value in decimal with at least width digits; a longer number is not cut. Values must not
// be negative.
void Number(std::u16string& out, int value, int width) {
  std::u16string digits;
  // Runs at least once, so that zero gives "0" and not an empty string.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value > 0);
  while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), u'0');
  out += digits;
}

// One pass over the picture: the elements of the kind asked for are replaced, others and quoted text
// copied. Quotes: '' is a quote; an unclosed quote runs to the end.
std::u16string Render(const char16_t* p, const SYSTEMTIME& t, const TLanguageNames& names, bool bDate,
                      DWORD dwFlags) {
  std::u16string out;
  while (*p) {
    const char16_t c = *p;
    if (c == u'\'') {
      ++p;
      while (*p) {
        if (*p == u'\'') {
          // Inside quoted text a doubled quote gives one quote and the quotation goes on. Four
          // quotes in a row therefore write a single one: open, doubled, close.
          if (p[1] == u'\'') {
            out += u'\'';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        out += *p++;
      }
      continue;
    }
    // Length of the run of equal characters. It is at least 1, so the loop always advances, and it
    // cannot pass the terminator because c is not null.
    int n = 0;
    while (p[n] == c) ++n;
    const bool dateLetter = c == u'd' || c == u'M' || c == u'y' || c == u'g';
    const bool timeLetter = c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't';
    if (bDate && dateLetter) {
      if (c == u'd') {
        if (n == 1) Number(out, t.wDay, 1);
        else if (n == 2) Number(out, t.wDay, 2);
        else if (n == 3) out += names.shortDays[DayOfWeek(t)];
        else out += names.days[DayOfWeek(t)];
      } else if (c == u'M') {
        if (n == 1) Number(out, t.wMonth, 1);
        else if (n == 2) Number(out, t.wMonth, 2);
        else if (n == 3) out += names.shortMonths[t.wMonth - 1];
        else out += names.months[t.wMonth - 1];
      } else if (c == u'y') {
        // For the year 2005, "y" gives 5, "yy" 05, "yyy" and "yyyy" 2005, and five or more letters
        // 02005.
        if (n == 1) Number(out, t.wYear % 100, 1);
        else if (n == 2) Number(out, t.wYear % 100, 2);
        else Number(out, t.wYear, n >= 5 ? 5 : 4);
      } else {
        // "g" alone is no element; "gg" the era.
        if (n >= 2) out += names.era;
        else out += c;
      }
    } else if (!bDate && timeLetter) {
      const bool force24 = (dwFlags & TIME_FORCE24HOURFORMAT) != 0;
      if (c == u'h' && !force24) {
        // Hours 0 and 12 both show as 12; 13 shows as 1.
        const int h12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
        Number(out, h12, n >= 2 ? 2 : 1);
      } else if (c == u'h' || c == u'H') {
        // Also reached by "h" when the flags force the 24-hour clock.
        Number(out, t.wHour, n >= 2 ? 2 : 1);
      } else if (c == u'm') {
        if (!(dwFlags & (TIME_NOMINUTESORSECONDS))) Number(out, t.wMinute, n >= 2 ? 2 : 1);
      } else if (c == u's') {
        if (!(dwFlags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS))) Number(out, t.wSecond, n >= 2 ? 2 : 1);
      } else if (!(dwFlags & TIME_NOTIMEMARKER)) {
        const std::u16string marker = t.wHour < 12 ? names.am : names.pm;
        // A single "t" takes the first character. An empty marker is fine here, since substr(0, 1)
        // of an empty string is empty.
        out += n >= 2 ? marker : marker.substr(0, 1);
      }
    } else {
      // Separators, unknown letters and the letters of the other kind are copied as a whole run.
      out.append(static_cast<size_t>(n), c);
    }
    p += n;
  }
  return out;
}

// Hands the finished text over in the Win32 way: the count includes the terminator, size 0 only
// asks for the length needed, and a buffer that is too small is left untouched.
int Deliver(const std::u16string& text, LPWSTR buffer, int cch) {
  const int need = static_cast<int>(text.size()) + 1;
  if (cch == 0) return need;
  if (!buffer || cch < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The extra character copied is the terminator that c_str() guarantees.
  std::char_traits<char16_t>::copy(buffer, text.c_str(), text.size() + 1);
  return need;
}

// The locale's first picture of a kind, for calls without one.
std::u16string FirstPicture(LCID locale, bool bLong, bool bTime) {
  // Static because the enumeration takes a plain function: a lambda converts to one only when it
  // captures nothing, so the result needs a place outside the call.
  static std::u16string s_first;
  // Cleared first, so that an enumeration that reports nothing gives an empty picture and not the
  // one from the previous call.
  s_first.clear();
  auto take = [](LPWSTR f) -> BOOL {
    s_first = f;
    // FALSE ends the enumeration after the first picture.
    return FALSE;
  };
  if (bTime) EnumTimeFormats(take, locale, 0);
  else EnumDateFormats(take, locale, bLong ? DATE_LONGDATE : DATE_SHORTDATE);
  return s_first;
}

}  // namespace

int GetDateFormat(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat, LPWSTR lpDateStr,
                  int cchDate) {
  if (cchDate < 0) return 0;
  SYSTEMTIME t;
  if (lpDate) t = *lpDate;
  else GetLocalTime(&t);
  // Render indexes the month names with wMonth - 1 unchecked, so nothing may be rendered before
  // this test.
  if (!ValidDate(t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The flags matter here only for choosing a default picture; a given lpFormat is used whatever
  // they say.
  const std::u16string picture = lpFormat ? std::u16string(lpFormat) : FirstPicture(Locale, (dwFlags & DATE_LONGDATE) != 0, false);
  return Deliver(Render(picture.c_str(), t, NamesOf(Locale), true, dwFlags), lpDateStr, cchDate);
}

int GetTimeFormat(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat, LPWSTR lpTimeStr,
                  int cchTime) {
  if (cchTime < 0) return 0;
  SYSTEMTIME t;
  if (lpTime) t = *lpTime;
  else GetLocalTime(&t);
  // Only the time fields are checked, so the date part of lpTime may hold anything.
  if (!ValidTime(t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string picture = lpFormat ? std::u16string(lpFormat) : FirstPicture(Locale, false, true);
  return Deliver(Render(picture.c_str(), t, NamesOf(Locale), false, dwFlags), lpTimeStr, cchTime);
}

// Tries three sources in turn: the full name in the effective user's account entry, that entry's
// login name, and the login name of the session.
BOOL GetUserName(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
  if (!pcbBuffer) return FALSE;
  std::string name;
  struct passwd pw {};
  struct passwd* found = nullptr;
  // The strings that found points to live in this buffer, so they are copied into name before it
  // goes away.
  char buf[4096];
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found) {
    // The account's full name is the first field of its comment.
    if (found->pw_gecos) {
      name = found->pw_gecos;
      // Cuts at the first comma, so "Full Name,Room 2" gives "Full Name". Without a comma, find
      // returns npos and the whole text is kept.
      name = name.substr(0, name.find(','));
    }
    if (name.empty() && found->pw_name) name = found->pw_name;
  }
  if (name.empty())
    if (const char* login = getlogin()) name = login;
  const std::u16string text = Utf8ToUtf16(name);
  // Counted in UTF-16 units after the conversion, not in bytes of the account entry.
  const DWORD need = static_cast<DWORD>(text.size()) + 1;
  if (!lpBuffer || *pcbBuffer < need) {
    *pcbBuffer = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::char_traits<char16_t>::copy(lpBuffer, text.c_str(), text.size() + 1);
  *pcbBuffer = need;
  return TRUE;
}

// The moment is copied, so the caller's structure need not outlive the call.
void QSetLocalTimeOverride(const SYSTEMTIME* pTime) {
  g_bOverride = pTime != nullptr;
  if (pTime) g_override = *pTime;
}

// Leaves *pTime alone when no override is set; GetLocalTime then fills it from the system clock.
bool QLocalTimeOverride(SYSTEMTIME* pTime) {
  if (!g_bOverride) return false;
  *pTime = g_override;
  return true;
}
