/*
 * Converts between the time forms the program uses: Unix seconds, FILETIME ticks, broken-down
 * SYSTEMTIME fields and OLE day numbers, and it formats and parses them. Two calendar functions
 * that count days from 1970 carry the FILETIME and OLE conversions, while the C library supplies
 * time zones and daylight saving. CTime holds a UTC instant and converts it when read;
 * COleDateTime holds a day number of local fields with a status that must be checked first. OLE
 * values before 1899-12-30 are not linear, so sums and comparisons pass through OleToLinear. All
 * formatting with a picture of tm fields ends in FormatInto.
 */
#include "DateTime.h"
#include "Saturated.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (valid far beyond 1601..9999).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The counted year starts on 1 March, so the leap day falls at its end and month lengths follow
  // one formula. January and February belong to the year before.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. The month part gives 0 for March, 31 for April and 61 for May. Adding -3
  // to an unsigned month wraps round to the right result.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 days lie between 1 March of year 0 and 1970-01-01.
  // For 2000-03-01 era is 5 and doe is 0, which gives 730485 - 719468 = 11017.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, undoing its steps in reverse order. Day 11017 becomes 730485, so
// era is 5 and the rest 0, which is 1 March 2000.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365, so that the last day of a leap year does not
  // count as the first of the next.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February return to the calendar year they were moved out of.
  y = static_cast<int>(yy + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it is used as an index; callers test it earlier in the same
// condition.
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && IsLeap(y)) ? 29 : kDays[m - 1];
}

// Division that rounds towards minus infinity. One second before the epoch, -1 / 86400, gives day
// -1 here where plain division gives 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

constexpr std::int64_t kFileTimeEpochDelta = 11644473600LL;  // seconds from 1601-01-01 to 1970-01-01
constexpr std::int64_t kOleEpochDays = -25569;                // 1899-12-30 in days since 1970
constexpr double kMinOleDate = -657434.0;                     // 100-01-01
constexpr double kMaxOleDate = 2958465.999988426;             // 9999-12-31 23:59:59

// Joins the two halves into one count of 100-nanosecond ticks since 1601, unsigned as FILETIME
// defines it.
std::uint64_t FtValue(const FILETIME& ft) {
  return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FtFromValue(std::uint64_t v) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

// Zone offset (seconds east of UTC, with daylight saving) in force at a UTC instant.
long GmtOffsetAt(std::int64_t t) {
  const time_t tt = static_cast<time_t>(t);
  struct tm tm;
  // An instant the C library cannot convert is treated as UTC.
  if (localtime_r(&tt, &tm) == nullptr) return 0;
  return tm.tm_gmtoff;
}

// mktime that tells failure apart from the valid instant -1.
bool MakeLocalTime(struct tm& tm, std::int64_t& out) {
  // mktime sets the weekday to 0..6 when it succeeds and its return value -1 is also a real
  // instant, so a weekday still at -1 is the sign of failure.
  tm.tm_wday = -1;
  const time_t t = mktime(&tm);
  if (tm.tm_wday == -1) return false;
  out = static_cast<std::int64_t>(t);
  return true;
}

const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Appends a number with at least width characters, filled with pad. noPad drops the filling and
// makes width irrelevant.
void AppendNum(std::string& out, long long v, int width, bool noPad, char pad = '0') {
  char buf[32];
  if (noPad)
    std::snprintf(buf, sizeof buf, "%lld", v);
  else if (pad == ' ')
    std::snprintf(buf, sizeof buf, "%*lld", width, v);
  else
    std::snprintf(buf, sizeof buf, "%0*lld", width, v);
  out += buf;
}

void FormatInto(std::string& out, const struct tm& tm, const std::u16string& fmt);

// Writes one format code. alt is set by '#', which drops leading zeros from numbers and selects
// the long form of %c and %x.
void FormatCode(std::string& out, const struct tm& tm, char16_t c, bool alt) {
  const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  // The double remainder keeps the index inside the name table even for a negative or too large
  // field; the month below is treated the same way.
  const int wday = ((tm.tm_wday % 7) + 7) % 7;
  const int mon = ((tm.tm_mon % 12) + 12) % 12;
  const long long year = static_cast<long long>(tm.tm_year) + 1900;
  switch (c) {
    case u'a': out.append(kDayNames[wday], 3); break;
    case u'A': out += kDayNames[wday]; break;
    case u'b':
    case u'h': out.append(kMonthNames[mon], 3); break;
    case u'B': out += kMonthNames[mon]; break;
    case u'c':
      // The combined codes call FormatInto again. Their pictures hold only simple codes, so the
      // recursion is one level deep.
      FormatInto(out, tm, alt ? u"%A, %B %#d, %Y, %H:%M:%S" : u"%m/%d/%y %H:%M:%S");
      break;
    case u'x': FormatInto(out, tm, alt ? u"%A, %B %#d, %Y" : u"%m/%d/%y"); break;
    case u'X': FormatInto(out, tm, u"%H:%M:%S"); break;
    case u'D': FormatInto(out, tm, u"%m/%d/%y"); break;
    case u'F': FormatInto(out, tm, u"%Y-%m-%d"); break;
    case u'T': FormatInto(out, tm, u"%H:%M:%S"); break;
    case u'R': FormatInto(out, tm, u"%H:%M"); break;
    case u'C': AppendNum(out, year / 100, 2, alt); break;
    case u'd': AppendNum(out, tm.tm_mday, 2, alt); break;
    case u'e': AppendNum(out, tm.tm_mday, 2, alt, ' '); break;
    case u'H': AppendNum(out, tm.tm_hour, 2, alt); break;
    case u'I': AppendNum(out, hour12, 2, alt); break;
    case u'j': AppendNum(out, tm.tm_yday + 1, 3, alt); break;
    case u'm': AppendNum(out, mon + 1, 2, alt); break;
    case u'M': AppendNum(out, tm.tm_min, 2, alt); break;
    case u'S': AppendNum(out, tm.tm_sec, 2, alt); break;
    case u'p': out += tm.tm_hour < 12 ? "AM" : "PM"; break;
    // Weeks starting on Sunday; days before the first Sunday are in week 0. If 1 January is a
    // Monday, it gives (0 + 7 - 1) / 7 = 0, and Sunday the 7th gives (6 + 7 - 0) / 7 = 1.
    case u'U': AppendNum(out, (tm.tm_yday + 7 - wday) / 7, 2, alt); break;
    // The same with Monday as the first day: (wday + 6) % 7 makes Monday 0, so a 1 January that is
    // a Monday is already in week 1.
    case u'W': AppendNum(out, (tm.tm_yday + 7 - (wday + 6) % 7) / 7, 2, alt); break;
    case u'w': AppendNum(out, wday, 1, true); break;
    case u'u': AppendNum(out, wday == 0 ? 7 : wday, 1, true); break;
    case u'y': AppendNum(out, ((year % 100) + 100) % 100, 2, alt); break;
    case u'Y': AppendNum(out, year, 4, alt); break;
    case u'z': {
      long off = tm.tm_gmtoff;
      out += off < 0 ? '-' : '+';
      // The sign is written already, so hours and minutes are taken from the absolute value:
      // -12600 seconds gives -0330.
      if (off < 0) off = -off;
      AppendNum(out, off / 3600, 2, false);
      AppendNum(out, (off / 60) % 60, 2, false);
      break;
    }
    case u'Z':
      // The zone name is null in a tm that was only zeroed, as COleDateTime::Format passes it;
      // nothing is written then.
      if (tm.tm_zone) out += tm.tm_zone;
      break;
    case u'n': out += '\n'; break;
    case u't': out += '\t'; break;
    case u'%': out += '%'; break;
    default:
      // An unknown code is kept as written rather than dropped.
      out += '%';
      out += Utf16ToUtf8(std::u16string(1, c));
      break;
  }
}

void FormatInto(std::string& out, const struct tm& tm, const std::u16string& fmt) {
  for (size_t i = 0; i < fmt.size(); ++i) {
    const char16_t c = fmt[i];
    // Plain text, including a lone '%' at the very end. It is converted as one run, so that a
    // surrogate pair is not split between two conversions.
    if (c != u'%' || i + 1 >= fmt.size()) {
      size_t j = i;
      while (j < fmt.size() && (fmt[j] != u'%' || j + 1 >= fmt.size())) ++j;
      out += Utf16ToUtf8(fmt.substr(i, j - i));
      // The loop's own increment then lands on j.
      i = j - 1;
      continue;
    }
    bool alt = false;
    char16_t code = fmt[++i];
    // A '#' that ends the format is no modifier; it goes to FormatCode as an unknown code and
    // comes out as "%#".
    if (code == u'#' && i + 1 < fmt.size()) {
      alt = true;
      code = fmt[++i];
    }
    FormatCode(out, tm, code, alt);
  }
}

// OLE dates count days from 1899-12-30; below zero the fraction still runs forward in the day
// (-1.25 is 29 December 1899, 06:00), so arithmetic goes through a linear day count.
double OleToLinear(double dt) {
  // From day zero on, both counts agree. Below it, -1.25 has the whole part -1 and becomes -1 +
  // 0.25 = -0.75, which orders and adds correctly.
  if (dt >= 0) return dt;
  const double whole = std::ceil(dt);
  return whole + (whole - dt);
}

double LinearToOle(double lin) {
  if (lin >= 0) return lin;
  // Rounds down to the start of the day: -0.75 has whole -1 and frac 0.25, which gives back -1.25.
  const double whole = std::floor(lin);
  const double frac = lin - whole;
  return frac == 0 ? whole : whole - frac;
}

struct OleFields {
  int year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
};

bool OleToFields(double dt, OleFields& f) {
  // Written as a negated range so that NaN, for which each comparison is false, is refused too.
  // The half second of slack admits values that round to the last second.
  if (!(dt >= kMinOleDate && dt <= kMaxOleDate + 0.5 / 86400)) return false;
  const double lin = OleToLinear(dt);
  // Rounded to whole seconds before it is split, because a time such as 10:00 is rarely exact as a
  // fraction of a day and would otherwise show as 9:59:59.
  const std::int64_t total = SaturatedRoundLongLong(lin * 86400.0);
  // The floor keeps secs within 0..86399 before day zero: -0.75 is -64800 seconds, so the day is
  // -1 and 21600 seconds remain, 06:00.
  const std::int64_t dayNum = FloorDiv(total, 86400);
  const std::int64_t secs = total - dayNum * 86400;
  CivilFromDays(dayNum + kOleEpochDays, f.year, f.month, f.day);
  // Rounding can carry the last half second into the year 10000.
  if (f.year > 9999) return false;
  f.hour = static_cast<int>(secs / 3600);
  f.minute = static_cast<int>((secs / 60) % 60);
  f.second = static_cast<int>(secs % 60);
  // Runs from 1 for Sunday to 7 for Saturday; day 0 gives 7. The second remainder handles negative
  // days.
  f.dayOfWeek = static_cast<int>(((dayNum + 6) % 7 + 7) % 7) + 1;  // 1899-12-30 was a Saturday
  f.dayOfYear = static_cast<int>(DaysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day)) -
                                 DaysFromCivil(f.year, 1, 1)) + 1;
  return true;
}

// Valid means the OLE range of years 100 to 9999 and a real calendar day. The month is tested
// before DaysInMonth uses it.
bool FieldsValid(int y, int mo, int d, int h, int mi, int s) {
  return y >= 100 && y <= 9999 && mo >= 1 && mo <= 12 && d >= 1 && d <= DaysInMonth(y, mo) && h >= 0 && h <= 23 &&
         mi >= 0 && mi <= 59 && s >= 0 && s <= 59;
}

double OleFromFields(int y, int mo, int d, int h, int mi, int s) {
  const std::int64_t days =
      DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - kOleEpochDays;
  const double frac = (h * 3600 + mi * 60 + s) / 86400.0;
  // Before day zero the time of day is subtracted, as OLE stores it: 29 December 1899, 06:00 has
  // days -1 and frac 0.25 and becomes -1.25.
  return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

bool LocalFields(std::int64_t t, struct tm& tm) {
  const time_t tt = static_cast<time_t>(t);
  return localtime_r(&tt, &tm) != nullptr;
}

// Formats the parts of a span for both span classes. Only D, H, M, S and %% are codes; others are
// kept as written. A null format gives an empty string.
CString SpanFormat(std::int64_t days, long hours, long mins, long secs, const WCHAR* pszFormat) {
  std::string out;
  if (pszFormat == nullptr) return CString();
  const std::u16string fmt(pszFormat);
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != u'%' || i + 1 >= fmt.size()) {
      out += Utf16ToUtf8(fmt.substr(i, 1));
      continue;
    }
    const char16_t c = fmt[++i];
    switch (c) {
      // Days are written without padding, since they have no upper limit like the other parts.
      case u'D': AppendNum(out, days, 1, true); break;
      case u'H': AppendNum(out, hours, 2, false); break;
      case u'M': AppendNum(out, mins, 2, false); break;
      case u'S': AppendNum(out, secs, 2, false); break;
      case u'%': out += '%'; break;
      default:
        out += '%';
        out += Utf16ToUtf8(std::u16string(1, c));
        break;
    }
  }
  return CString(Utf8ToUtf16(out));
}

}  // namespace

// ---- Win32 time calls ----------------------------------------------------------------------------

FILETIME QFileTimeFromUnix(std::int64_t nSeconds, std::int64_t nNanoseconds) {
  // Ticks are 100 nanoseconds, so the last two digits of the nanoseconds are lost. Moments before
  // 1601 have no FILETIME and become 0.
  const std::int64_t v = (nSeconds + kFileTimeEpochDelta) * 10000000LL + nNanoseconds / 100;
  return FtFromValue(v < 0 ? 0 : static_cast<std::uint64_t>(v));
}

std::int64_t QUnixFromFileTime(const FILETIME& ft) {
  // Drops the fraction of a second. The conversion to signed comes before the subtraction, so
  // times before 1970 come out negative: FILETIME 0 gives -11644473600.
  return static_cast<std::int64_t>(FtValue(ft) / 10000000ULL) - kFileTimeEpochDelta;
}

void GetSystemTimeAsFileTime(LPFILETIME lpFileTime) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  *lpFileTime = QFileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

static void FillSystemTime(const struct tm& tm, long nsec, LPSYSTEMTIME st) {
  st->wYear = static_cast<WORD>(tm.tm_year + 1900);
  st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st->wDay = static_cast<WORD>(tm.tm_mday);
  st->wHour = static_cast<WORD>(tm.tm_hour);
  st->wMinute = static_cast<WORD>(tm.tm_min);
  // A leap second can arrive as 60, which SystemTimeToFileTime and GetTimeFormat would refuse.
  st->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  st->wMilliseconds = static_cast<WORD>(nsec / 1000000);
}

// DateFormat.cpp: the moment tests set, if any.
bool QLocalTimeOverride(SYSTEMTIME* pTime);

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  // The override fills the whole structure, so the system clock is not read at all while it is
  // set.
  if (QLocalTimeOverride(lpSystemTime)) return;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  FillSystemTime(tm, ts.tv_nsec, lpSystemTime);
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  gmtime_r(&ts.tv_sec, &tm);
  FillSystemTime(tm, ts.tv_nsec, lpSystemTime);
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  if (lpFileTime == nullptr || lpSystemTime == nullptr) return FALSE;
  const std::uint64_t v = FtValue(*lpFileTime);
  // Refuses values with the top bit set; the signed arithmetic below then starts from a number
  // that is not negative.
  if (v >= 0x8000000000000000ULL) return FALSE;
  const std::int64_t units = static_cast<std::int64_t>(v);
  const std::int64_t secs = units / 10000000LL;
  const std::int64_t days = secs / 86400;
  const std::int64_t rem = secs % 86400;
  int y, m, d;
  // The day count starts in 1601 but CivilFromDays expects 1970, hence the shift of -134774 days.
  CivilFromDays(days + DaysFromCivil(1601, 1, 1), y, m, d);
  lpSystemTime->wYear = static_cast<WORD>(y);
  lpSystemTime->wMonth = static_cast<WORD>(m);
  lpSystemTime->wDay = static_cast<WORD>(d);
  lpSystemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  lpSystemTime->wHour = static_cast<WORD>(rem / 3600);
  lpSystemTime->wMinute = static_cast<WORD>((rem / 60) % 60);
  lpSystemTime->wSecond = static_cast<WORD>(rem % 60);
  lpSystemTime->wMilliseconds = static_cast<WORD>((units / 10000) % 1000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME lpFileTime) {
  if (st == nullptr || lpFileTime == nullptr) return FALSE;
  // The day of the week is not checked or used. The month test has to stand before DaysInMonth,
  // which indexes a table with it.
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999)
    return FALSE;
  const std::int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - DaysFromCivil(1601, 1, 1);
  const std::int64_t secs = days * 86400 + st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
  *lpFileTime = FtFromValue(static_cast<std::uint64_t>(secs) * 10000000ULL + st->wMilliseconds * 10000ULL);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  if (lpFileTime == nullptr || lpLocalFileTime == nullptr) return FALSE;
  // Uses the offset in force at the file's own time and not today's, so a summer file keeps its
  // summer hour in winter.
  const std::int64_t off = GmtOffsetAt(QUnixFromFileTime(*lpFileTime));
  const std::int64_t v = static_cast<std::int64_t>(FtValue(*lpFileTime)) + off * 10000000LL;
  if (v < 0) return FALSE;
  *lpLocalFileTime = FtFromValue(static_cast<std::uint64_t>(v));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
  if (lpLocalFileTime == nullptr || lpFileTime == nullptr) return FALSE;
  const std::int64_t local = QUnixFromFileTime(*lpLocalFileTime);
  // The offset depends on the UTC instant, which is what is being looked for. The first guess
  // reads the local time as if it were UTC.
  std::int64_t off = GmtOffsetAt(local);
  // The second guess uses the instant that the first one leads to; it differs only near a change
  // of offset, and then it is the one taken.
  const std::int64_t off2 = GmtOffsetAt(local - off);
  if (off2 != off) off = off2;
  const std::int64_t v = static_cast<std::int64_t>(FtValue(*lpLocalFileTime)) - off * 10000000LL;
  if (v < 0) return FALSE;
  *lpFileTime = FtFromValue(static_cast<std::uint64_t>(v));
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  // Compares the joined 64-bit values, since a difference would not fit the LONG result. Neither
  // pointer may be null.
  const std::uint64_t va = FtValue(*a), vb = FtValue(*b);
  return va < vb ? -1 : (va > vb ? 1 : 0);
}

ULONGLONG GetTickCount64() {
  struct timespec ts;
  // The monotonic clock does not jump when the system time is set, so differences between two
  // calls measure elapsed time.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000ULL + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000ULL;
}

// Keeps the low 32 bits, which wrap to 0 after about 49.7 days. An unsigned difference of two
// readings stays right across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

DWORD timeGetTime() { return GetTickCount(); }

// ---- CTimeSpan -----------------------------------------------------------------------------------

CTimeSpan::CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept {
  SetDateTimeSpan(lDays, nHours, nMins, nSecs);
}

void CTimeSpan::SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept {
  // The days are widened first, so the whole chain is computed in 64 bits. Parts may exceed their
  // usual range or be negative; 1 day, 2:03:04 gives 93784 seconds.
  m_timeSpan = nSecs + 60 * (nMins + 60 * (nHours + 24 * static_cast<std::int64_t>(lDays)));
}

CString CTimeSpan::Format(LPCTSTR pszFormat) const {
  return SpanFormat(GetDays(), GetHours(), GetMinutes(), GetSeconds(), pszFormat);
}

// ---- CTime ---------------------------------------------------------------------------------------

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST) : m_time(-1) {
  // Fields out of range leave m_time at the -1 set above. The day is tested only against 31, and
  // mktime carries the excess: 31 April becomes 1 May.
  if (nYear < 1900 || nYear > 3000 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour < 0 ||
      nHour > 23 || nMin < 0 || nMin > 59 || nSec < 0 || nSec > 59)
    return;
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  tm.tm_year = nYear - 1900;
  tm.tm_mon = nMonth - 1;
  tm.tm_mday = nDay;
  tm.tm_hour = nHour;
  tm.tm_min = nMin;
  tm.tm_sec = nSec;
  // A negative nDST lets mktime work out whether daylight saving applies.
  tm.tm_isdst = nDST < 0 ? -1 : (nDST > 0 ? 1 : 0);
  std::int64_t t;
  if (MakeLocalTime(tm, t)) m_time = t;
}

// The milliseconds and the day of the week are not used.
CTime::CTime(const SYSTEMTIME& st, int nDST)
    : CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST) {}

// A FILETIME is already UTC, so the daylight saving argument has no effect.
CTime::CTime(const FILETIME& ft, int /*nDST*/) : m_time(QUnixFromFileTime(ft)) {}

// Reads the system clock directly, so the override used by GetLocalTime does not change it.
CTime CTime::GetCurrentTime() { return CTime(static_cast<std::int64_t>(::time(nullptr))); }

BOOL CTime::IsValidFILETIME(const FILETIME& ft) {
  SYSTEMTIME st;
  // The same span of years that the constructor from fields accepts.
  return FileTimeToSystemTime(&ft, &st) && st.wYear >= 1900 && st.wYear <= 3000;
}

struct tm* CTime::GetLocalTm(struct tm* ptm) const {
  if (ptm == nullptr) return nullptr;
  const time_t t = static_cast<time_t>(m_time);
  return localtime_r(&t, ptm);
}

struct tm* CTime::GetGmtTm(struct tm* ptm) const {
  if (ptm == nullptr) return nullptr;
  const time_t t = static_cast<time_t>(m_time);
  return gmtime_r(&t, ptm);
}

bool CTime::GetAsSystemTime(SYSTEMTIME& st) const {
  struct tm tm;
  // These are the years a SYSTEMTIME can hold; st is left untouched when the result is false.
  if (GetLocalTm(&tm) == nullptr || tm.tm_year + 1900 < 1601 || tm.tm_year + 1900 > 30827) return false;
  FillSystemTime(tm, 0, &st);
  return true;
}

// Defines one getter per field. Each converts the stored instant to local time again and returns 0
// if that fails.
#define Q_CTIME_FIELD(name, expr)     \
  int CTime::name() const {           \
    struct tm tm;                     \
    if (GetLocalTm(&tm) == nullptr) { \
      return 0;                       \
    }                                 \
    return expr;                      \
  }
Q_CTIME_FIELD(GetYear, tm.tm_year + 1900)
Q_CTIME_FIELD(GetMonth, tm.tm_mon + 1)
Q_CTIME_FIELD(GetDay, tm.tm_mday)
Q_CTIME_FIELD(GetHour, tm.tm_hour)
Q_CTIME_FIELD(GetMinute, tm.tm_min)
Q_CTIME_FIELD(GetSecond, tm.tm_sec)
Q_CTIME_FIELD(GetDayOfWeek, tm.tm_wday + 1)
#undef Q_CTIME_FIELD

CString QFormatTm(const struct tm& tm, const WCHAR* pszFormat) {
  if (pszFormat == nullptr) return CString();
  std::string out;
  // The text is collected as UTF-8 and converted to UTF-16 once at the end.
  FormatInto(out, tm, std::u16string(pszFormat));
  return CString(Utf8ToUtf16(out));
}

CString CTime::Format(LPCTSTR pszFormat) const {
  struct tm tm;
  if (GetLocalTm(&tm) == nullptr) return CString();
  return QFormatTm(tm, pszFormat);
}

CString CTime::FormatGmt(LPCTSTR pszFormat) const {
  struct tm tm;
  if (GetGmtTm(&tm) == nullptr) return CString();
  return QFormatTm(tm, pszFormat);
}

CString CTime::Format(UINT nFormatID) const {
  CString fmt;
  fmt.LoadString(nFormatID);
  return Format(static_cast<LPCTSTR>(fmt));
}

CString CTime::FormatGmt(UINT nFormatID) const {
  CString fmt;
  fmt.LoadString(nFormatID);
  return FormatGmt(static_cast<LPCTSTR>(fmt));
}

// ---- COleDateTimeSpan ----------------------------------------------------------------------------

COleDateTimeSpan::COleDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept {
  SetDateTimeSpan(lDays, nHours, nMins, nSecs);
}

void COleDateTimeSpan::SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept {
  // A signed number of days: 1 day and 12 hours is 1.5. The parts are not range checked, so 36
  // hours gives the same value.
  m_span = lDays + nHours / 24.0 + nMins / 1440.0 + nSecs / 86400.0;
  m_status = valid;
}

double COleDateTimeSpan::GetTotalHours() const noexcept { return m_span * 24.0; }
double COleDateTimeSpan::GetTotalMinutes() const noexcept { return m_span * 1440.0; }
double COleDateTimeSpan::GetTotalSeconds() const noexcept { return m_span * 86400.0; }

namespace {
// The getters for the parts all start from this rounded total, so they agree with each other, and
// an hour stored as slightly less than 1/24 still counts as one hour.
std::int64_t SpanSeconds(double span) { return SaturatedRoundLongLong(span * 86400.0); }
}  // namespace

LONG COleDateTimeSpan::GetDays() const noexcept { return static_cast<LONG>(SpanSeconds(m_span) / 86400); }
// The remainder keeps the sign: a span of -1.25 days is -108000 seconds, which gives -1 day and
// -30 % 24 = -6 hours.
LONG COleDateTimeSpan::GetHours() const noexcept { return static_cast<LONG>((SpanSeconds(m_span) / 3600) % 24); }
LONG COleDateTimeSpan::GetMinutes() const noexcept { return static_cast<LONG>((SpanSeconds(m_span) / 60) % 60); }
LONG COleDateTimeSpan::GetSeconds() const noexcept { return static_cast<LONG>(SpanSeconds(m_span) % 60); }

CString COleDateTimeSpan::Format(LPCTSTR pszFormat) const {
  if (m_status != valid) return CString();
  return SpanFormat(GetDays(), GetHours(), GetMinutes(), GetSeconds(), pszFormat);
}

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& s) const noexcept {
  COleDateTimeSpan r(m_span + s.m_span);
  // Null outranks invalid: if either side is null the result is null, otherwise one invalid side
  // makes it invalid.
  if (m_status != valid || s.m_status != valid) r.m_status = (m_status == null || s.m_status == null) ? null : invalid;
  return r;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& s) const noexcept {
  COleDateTimeSpan r(m_span - s.m_span);
  if (m_status != valid || s.m_status != valid) r.m_status = (m_status == null || s.m_status == null) ? null : invalid;
  return r;
}

COleDateTimeSpan COleDateTimeSpan::operator-() const noexcept {
  COleDateTimeSpan r(-m_span);
  r.m_status = m_status;
  return r;
}

// ---- COleDateTime --------------------------------------------------------------------------------

COleDateTime::COleDateTime(const SYSTEMTIME& st) noexcept : m_dt(0), m_status(valid) {
  // Milliseconds are dropped; fields out of range make the value invalid.
  SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

COleDateTime::COleDateTime(const FILETIME& ft) noexcept : COleDateTime(QUnixFromFileTime(ft)) {}

COleDateTime::COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) noexcept
    : m_dt(0), m_status(valid) {
  SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
}

COleDateTime::COleDateTime(std::int64_t timeSrc) noexcept : m_dt(0), m_status(valid) {
  struct tm tm;
  // The stored value shows local time, so the instant is broken down in the local zone first.
  if (!LocalFields(timeSrc, tm)) {
    m_status = invalid;
    return;
  }
  // FieldsValid accepts no leap second, so a 60 is lowered to 59 instead of making the time
  // invalid.
  SetDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec);
}

COleDateTime::COleDateTime(const CTime& t) noexcept : COleDateTime(t.GetTime()) {}

COleDateTime COleDateTime::GetCurrentTime() { return COleDateTime(static_cast<std::int64_t>(::time(nullptr))); }

// Returns 0 on success and 1 on failure. A failure also resets the value to 0 and marks it
// invalid, so no earlier date survives.
int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) noexcept {
  if (!FieldsValid(nYear, nMonth, nDay, nHour, nMin, nSec)) {
    m_dt = 0;
    m_status = invalid;
    return 1;
  }
  m_dt = OleFromFields(nYear, nMonth, nDay, nHour, nMin, nSec);
  m_status = valid;
  return 0;
}

// Defines one getter per field. Each splits the day number again, and a value that is null,
// invalid or out of range gives AFX_OLE_DATETIME_ERROR.
#define Q_OLE_FIELD(name, member)                                         \
  int COleDateTime::name() const noexcept {                               \
    OleFields f;                                                          \
    if (m_status != valid || !OleToFields(m_dt, f)) {                     \
      return AFX_OLE_DATETIME_ERROR;                                      \
    }                                                                     \
    return f.member;                                                      \
  }
Q_OLE_FIELD(GetYear, year)
Q_OLE_FIELD(GetMonth, month)
Q_OLE_FIELD(GetDay, day)
Q_OLE_FIELD(GetHour, hour)
Q_OLE_FIELD(GetMinute, minute)
Q_OLE_FIELD(GetSecond, second)
Q_OLE_FIELD(GetDayOfWeek, dayOfWeek)
Q_OLE_FIELD(GetDayOfYear, dayOfYear)
#undef Q_OLE_FIELD

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const noexcept {
  OleFields f;
  if (m_status != valid || !OleToFields(m_dt, f)) return false;
  st.wYear = static_cast<WORD>(f.year);
  st.wMonth = static_cast<WORD>(f.month);
  st.wDay = static_cast<WORD>(f.day);
  // The fields count Sunday as 1, SYSTEMTIME counts it as 0.
  st.wDayOfWeek = static_cast<WORD>(f.dayOfWeek - 1);
  st.wHour = static_cast<WORD>(f.hour);
  st.wMinute = static_cast<WORD>(f.minute);
  st.wSecond = static_cast<WORD>(f.second);
  st.wMilliseconds = 0;
  return true;
}

bool COleDateTime::GetAsTime(std::int64_t& t) const {
  OleFields f;
  if (m_status != valid || !OleToFields(m_dt, f)) return false;
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  // The stored fields are local time with no note of daylight saving, so mktime has to decide.
  tm.tm_isdst = -1;
  return MakeLocalTime(tm, t);
}

bool COleDateTime::GetAsCTime(CTime& t) const {
  std::int64_t v;
  // t keeps its old value on failure.
  if (!GetAsTime(v)) return false;
  t = CTime(v);
  return true;
}

CString COleDateTime::Format(LPCTSTR pszFormat) const {
  if (m_status == null) return CString();
  OleFields f;
  // An invalid value gives a visible text, while a null one gave an empty string above.
  if (m_status != valid || !OleToFields(m_dt, f)) return CString(u"Invalid DateTime");
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  // mktime is not called here, so the weekday and the day of the year must be filled in for the
  // codes that read them.
  tm.tm_wday = f.dayOfWeek - 1;
  tm.tm_yday = f.dayOfYear - 1;
  tm.tm_isdst = -1;
  return QFormatTm(tm, pszFormat);
}

CString COleDateTime::Format(DWORD dwFlags, LCID /*lcid*/) const {
  if (m_status == null) return CString();
  OleFields f;
  if (m_status != valid || !OleToFields(m_dt, f)) return CString(u"Invalid DateTime");
  const bool hasTime = f.hour != 0 || f.minute != 0 || f.second != 0;
  // 1899-12-30 is day number 0, the date that a value holding only a time carries.
  const bool hasDate = !(f.year == 1899 && f.month == 12 && f.day == 30);
  // The date flag is tested first and wins if both are set.
  if (dwFlags & VAR_DATEVALUEONLY) return Format(u"%m/%d/%Y");
  if (dwFlags & VAR_TIMEVALUEONLY) return Format(u"%H:%M:%S");
  if (hasDate && hasTime) return Format(u"%m/%d/%Y %H:%M:%S");
  if (hasDate) return Format(u"%m/%d/%Y");
  // Reached when the date is day zero, so a value of 0 shows as 00:00:00.
  return Format(u"%H:%M:%S");
}

namespace {

struct Token {
  enum Kind { Num, Word, Sep };
  Kind kind = Num;
  long long value = 0;
  // The length as written, zeros included. It tells a year such as 0099 from a two-digit 99.
  int digits = 0;
  std::string word;
  char sep = 0;
};

// Splits the text into numbers, words and separators. Blanks and commas only end a token; any
// other character, including a letter outside ASCII, fails the whole text.
bool Tokenize(const std::u16string& s, std::vector<Token>& out) {
  for (size_t i = 0; i < s.size();) {
    const char16_t c = s[i];
    if (c == u' ' || c == u'\t' || c == u',' || c == u'\r' || c == u'\n') {
      ++i;
    } else if (c >= u'0' && c <= u'9') {
      Token t;
      t.kind = Token::Num;
      while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        // Stops adding after ten digits so that a long number cannot overflow; digits still counts
        // them all.
        if (t.digits < 10) t.value = t.value * 10 + (s[i] - u'0');
        ++t.digits;
        ++i;
      }
      out.push_back(t);
    } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      Token t;
      t.kind = Token::Word;
      while (i < s.size() && ((s[i] >= u'a' && s[i] <= u'z') || (s[i] >= u'A' && s[i] <= u'Z'))) {
        // Setting bit 0x20 makes an ASCII letter lower case, so later comparisons ignore case.
        t.word += static_cast<char>(s[i] | 0x20);
        ++i;
      }
      out.push_back(t);
    } else if (c == u'/' || c == u'-' || c == u'.' || c == u':') {
      Token t;
      t.kind = Token::Sep;
      t.sep = static_cast<char>(c);
      out.push_back(t);
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

int MonthFromWord(const std::string& w) {
  for (int m = 0; m < 12; ++m) {
    const std::string full = kMonthNames[m];
    std::string lower;
    for (char ch : full) lower += static_cast<char>(ch | 0x20);
    // Accepts the full name or a beginning of at least three letters, such as "sep" or "sept".
    // Three letters are enough to tell the months apart.
    if (w == lower || (w.size() >= 3 && lower.compare(0, w.size(), w) == 0)) return m + 1;
  }
  return 0;
}

bool IsDayWord(const std::string& w) {
  for (const char* d : kDayNames) {
    std::string lower;
    for (const char* p = d; *p; ++p) lower += static_cast<char>(*p | 0x20);
    if (w == lower || (w.size() >= 3 && lower.compare(0, w.size(), w) == 0)) return true;
  }
  return false;
}

int ExpandYear(const Token& t) {
  // Two-digit years below 30 belong to this century: 29 gives 2029, 30 gives 1930.
  if (t.digits <= 2) return static_cast<int>(t.value < 30 ? 2000 + t.value : 1900 + t.value);
  // Returns -1 for a year that is far too large; the caller refuses negative years.
  return t.value > 99999 ? -1 : static_cast<int>(t.value);
}

}  // namespace

bool COleDateTime::ParseDateTime(LPCTSTR lpszDate, DWORD dwFlags, LCID /*lcid*/) {
  // Set up as a failure first, so that every early return leaves an invalid value.
  m_dt = 0;
  m_status = invalid;
  if (lpszDate == nullptr) return false;
  std::vector<Token> toks;
  if (!Tokenize(std::u16string(lpszDate), toks) || toks.empty()) return false;

  std::vector<Token> dateNums;
  char dateSep = 0;
  int monthName = 0;
  bool haveTime = false;
  int hour = 0, minute = 0, second = 0;
  int ampm = 0;  // 1 AM, 2 PM
  for (size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    // A number followed by a colon starts the time. This has to be tested before plain numbers, or
    // the hour would be taken as part of the date.
    if (t.kind == Token::Num && i + 1 < toks.size() && toks[i + 1].kind == Token::Sep && toks[i + 1].sep == ':') {
      if (haveTime || i + 2 >= toks.size() || toks[i + 2].kind != Token::Num) return false;
      haveTime = true;
      hour = static_cast<int>(t.value);
      minute = static_cast<int>(toks[i + 2].value);
      if (t.digits > 2 || toks[i + 2].digits > 2) return false;
      // Moves to the minutes; the loop's increment then steps past them.
      i += 2;
      if (i + 2 < toks.size() && toks[i + 1].kind == Token::Sep && toks[i + 1].sep == ':' &&
          toks[i + 2].kind == Token::Num) {
        second = static_cast<int>(toks[i + 2].value);
        if (toks[i + 2].digits > 2) return false;
        i += 2;
        // fraction of a second: read, dropped
        if (i + 2 < toks.size() && toks[i + 1].kind == Token::Sep && toks[i + 1].sep == '.' &&
            toks[i + 2].kind == Token::Num)
          i += 2;
      }
    } else if (t.kind == Token::Num) {
      // A fourth number outside the time has no meaning in a date.
      if (dateNums.size() >= 3) return false;
      dateNums.push_back(t);
    } else if (t.kind == Token::Word) {
      if (t.word == "am" || t.word == "a") {
        if (ampm) return false;
        ampm = 1;
      } else if (t.word == "pm" || t.word == "p") {
        if (ampm) return false;
        ampm = 2;
      } else if (t.word == "t") {
        // ISO date/time separator
      } else if (int m = MonthFromWord(t.word)) {
        if (monthName) return false;
        monthName = m;
      } else if (!IsDayWord(t.word)) {
        // Day names are accepted without being compared with the date; any other unknown word
        // fails.
        return false;
      }
    } else {
      // The colons of a well-formed time were consumed above, so one met here is misplaced.
      if (t.sep == ':') return false;
      if (t.sep != '.' || !dateNums.empty()) {
        // Only the first separator is remembered; it later decides between day first and month
        // first.
        if (dateSep == 0) dateSep = t.sep;
      }
    }
  }

  if (ampm) {
    // A marker needs a time on the 12-hour clock, so "13:00 pm" is refused.
    if (!haveTime || hour < 1 || hour > 12) return false;
    // 12 PM stays 12 and 12 AM becomes 0; the other afternoon hours gain 12.
    if (ampm == 2 && hour < 12) hour += 12;
    if (ampm == 1 && hour == 12) hour = 0;
  }

  // Day number 0, kept when the text has only a time; the value is then just the fraction of the
  // day.
  int year = 1899, month = 12, day = 30;
  if (monthName) {
    month = monthName;
    if (dateNums.size() == 2) {
      const Token& a = dateNums[0];
      const Token& b = dateNums[1];
      // A number of three or more digits, or above 31, cannot be a day: "2024 March 5" has the
      // year first, "5 March 2024" the day.
      if (a.digits >= 3 || a.value > 31) {
        year = ExpandYear(a);
        day = static_cast<int>(b.value);
      } else {
        day = static_cast<int>(a.value);
        year = ExpandYear(b);
      }
    } else if (dateNums.size() == 1) {
      const Token& a = dateNums[0];
      SYSTEMTIME now;
      GetLocalTime(&now);
      // "March 2024" means the first of that month, "March 5" that day in the current year.
      if (a.digits >= 3 || a.value > 31) {
        year = ExpandYear(a);
        day = 1;
      } else {
        day = static_cast<int>(a.value);
        year = now.wYear;
      }
    } else {
      return false;
    }
  } else if (dateNums.size() == 3) {
    const Token& a = dateNums[0];
    const Token& b = dateNums[1];
    const Token& c = dateNums[2];
    // The ISO order of year, month and day, as in 2024-03-05.
    if (a.digits >= 3 || a.value > 31) {
      year = ExpandYear(a);
      month = static_cast<int>(b.value);
      day = static_cast<int>(c.value);
    } else {
      year = ExpandYear(c);
      // Month first, as Format and CTime's %x write; day first for dotted dates and whenever the
      // first number cannot be a month.
      const bool dayFirst = (dateSep == '.' && b.value <= 12) || (a.value > 12 && b.value <= 12);
      // So 03/04/2024 is 4 March, 03.04.2024 is 3 April, and 25/12/2024 is 25 December because
      // there is no month 25.
      month = static_cast<int>(dayFirst ? b.value : a.value);
      day = static_cast<int>(dayFirst ? a.value : b.value);
    }
  } else if (dateNums.size() == 2) {
    const Token& a = dateNums[0];
    const Token& b = dateNums[1];
    // "2024-03" is a year and month and gives the first of that month. Two short numbers are a day
    // and a month in the current year.
    if (a.digits >= 3) {
      year = ExpandYear(a);
      month = static_cast<int>(b.value);
      day = 1;
    } else {
      SYSTEMTIME now;
      // Takes the current year from GetLocalTime, so the clock that tests set applies here.
      GetLocalTime(&now);
      year = now.wYear;
      const bool dayFirst = (dateSep == '.' && b.value <= 12) || (a.value > 12 && b.value <= 12);
      month = static_cast<int>(dayFirst ? b.value : a.value);
      day = static_cast<int>(dayFirst ? a.value : b.value);
    }
  } else if (dateNums.size() == 1) {
    // One number without a month name is ambiguous, even beside a time.
    return false;
  } else if (!haveTime) {
    return false;
  }

  // The unwanted part is replaced only after the whole text was parsed, so it must still be well
  // formed, but its values are not range checked.
  if (dwFlags & VAR_TIMEVALUEONLY) {
    year = 1899;
    month = 12;
    day = 30;
  }
  if (dwFlags & VAR_DATEVALUEONLY) hour = minute = second = 0;
  if (year < 0) return false;
  // SetDateTime makes the final check, which refuses days such as 30 February, and sets the
  // status.
  return SetDateTime(year, month, day, hour, minute, second) == 0;
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& s) const noexcept {
  COleDateTime r;
  if (m_status != valid || s.m_status != COleDateTimeSpan::valid) {
    r.m_status = (m_status == null || s.m_status == COleDateTimeSpan::null) ? null : invalid;
    return r;
  }
  // Added on the linear scale so that day zero can be crossed: -1.25 plus one day is -0.75 + 1 =
  // 0.25, which is 30 December, 06:00.
  r.m_dt = LinearToOle(OleToLinear(m_dt) + s.m_span);
  // The same limits as in OleToFields, so a valid sum can also be split into fields.
  if (!(r.m_dt >= kMinOleDate && r.m_dt <= kMaxOleDate + 0.5 / 86400)) r.m_status = invalid;
  return r;
}

// Negating a span keeps its status, so null and invalid spans are dealt with by the addition.
COleDateTime COleDateTime::operator-(const COleDateTimeSpan& s) const noexcept { return *this + (-s); }

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& d) const noexcept {
  // Both sides are made linear first, so the difference is true elapsed days even when one date
  // lies before day zero.
  COleDateTimeSpan r(OleToLinear(m_dt) - OleToLinear(d.m_dt));
  if (m_status != valid || d.m_status != valid)
    r.m_status = (m_status == null || d.m_status == null) ? COleDateTimeSpan::null : COleDateTimeSpan::invalid;
  return r;
}

bool COleDateTime::operator<(const COleDateTime& d) const noexcept {
  // Stored values would sort wrongly before day zero: -1.75 is 18:00 and -1.25 is 06:00 of the
  // same day.
  return OleToLinear(m_dt) < OleToLinear(d.m_dt);
}
