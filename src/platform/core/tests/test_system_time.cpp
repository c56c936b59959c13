// CTime, CTimeSpan, COleDateTime(Span), SYSTEMTIME/FILETIME conversions and tick counts.
// Local time is pinned to a central European zone with its daylight-saving rule.
#include <gtest/gtest.h>

#include <ctime>

#include "DateTime.h"
#include "Sync.h"
#include "test_system_util.h"

namespace {

// Pins the local time zone for a test. The TZ variable is set when the fixture object is built,
// before SetUp runs, so tzset there already picks up the rule. Tests whose results depend on local
// time must use this fixture; the plain TEST cases in between work without a zone.
class SystemTime : public ::testing::Test {
 protected:
  void SetUp() override { tzset(); }
  void TearDown() override {
    // The variable has to be restored before tzset is called again, or the C library would keep
    // the pinned zone for later tests.
    m_tz.reset();
    tzset();
  }
  // POSIX rule: UTC+1, summer time UTC+2 from the last Sunday of March 02:00 to the last Sunday of
  // October 03:00.
  std::unique_ptr<systest::ScopedEnv> m_tz = std::make_unique<systest::ScopedEnv>("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
};

CString S(const char16_t* s) { return CString(s); }

}  // namespace

TEST_F(SystemTime, CTimeLocalFieldsWithDaylightSaving) {
  const CTime summer(2024, 7, 1, 12, 0, 0);
  EXPECT_EQ(summer.GetTime(), 1719828000);  // 10:00 UTC
  const CTime winter(2024, 1, 15, 12, 0, 0);
  EXPECT_EQ(winter.GetTime(), 1705316400);  // 11:00 UTC
  EXPECT_EQ(winter.GetDayOfWeek(), 2);       // Monday, 1 = Sunday
  EXPECT_EQ(summer.Format(u"%H:%M %z %Z"), S(u"12:00 +0200 CEST"));
  EXPECT_EQ(winter.FormatGmt(u"%H:%M"), S(u"11:00"));
  // The day the clocks go forward has 23 hours.
  EXPECT_EQ((CTime(2024, 4, 1, 0, 0, 0) - CTime(2024, 3, 31, 0, 0, 0)).GetTotalHours(), 23);
}

TEST_F(SystemTime, CTimeBefore1970) {
  // January, so the zone's daylight rule (which the C library may not apply before 1970) is moot.
  const CTime t(1965, 1, 14, 12, 30, 45);
  // 12:30:45 local is 11:30:45 UTC, 41445 seconds into a day that starts 1813 days before 1970:
  // -156643200 + 41445 = -156601755.
  EXPECT_EQ(t.GetTime(), -156601755);
  EXPECT_EQ(t.GetYear(), 1965);
  EXPECT_EQ(t.GetMonth(), 1);
  EXPECT_EQ(t.GetDay(), 14);
  EXPECT_EQ(t.GetHour(), 12);
  EXPECT_EQ(t.GetMinute(), 30);
  EXPECT_EQ(t.GetSecond(), 45);
  EXPECT_EQ(t.GetDayOfWeek(), 5);  // Thursday
  EXPECT_EQ(t.Format(u"%Y-%m-%d %H:%M:%S"), S(u"1965-01-14 12:30:45"));
  SYSTEMTIME st;
  ASSERT_TRUE(t.GetAsSystemTime(st));
  EXPECT_EQ(CTime(st), t);
  // One second before the epoch is a valid time, not the failure value.
  EXPECT_EQ(CTime(1970, 1, 1, 0, 59, 59).GetTime(), -1);
  // Invalid fields also give -1 from GetTime, so the seconds field is checked to show that this
  // value is handled as a real time.
  EXPECT_EQ(CTime(1970, 1, 1, 0, 59, 59).GetSecond(), 59);
}

TEST_F(SystemTime, CTimeConversionsAndInvalidFields) {
  FILETIME ft = QFileTimeFromUnix(1719828000);
  EXPECT_EQ(CTime(ft).GetTime(), 1719828000);
  EXPECT_EQ(CTime(ft).GetHour(), 12);
  // The third SYSTEMTIME member is the day of the week. It is left at 0 although the date is a
  // Monday, so the conversion must not depend on it.
  SYSTEMTIME st{2024, 7, 0, 1, 12, 0, 0, 0};
  EXPECT_EQ(CTime(st).GetTime(), 1719828000);
  // Explicit standard time in summer shifts by the hour of daylight saving.
  EXPECT_EQ(CTime(2024, 7, 1, 12, 0, 0, 0).GetTime(), 1719828000 + 3600);

  // Each row breaks one field: a year before 1900, month 13, day 0, hour 24, minute 60 and second
  // 60. They must be refused, not carried over into the next larger unit.
  for (auto [y, mo, d, h, mi, s] : {std::array{1899, 1, 1, 0, 0, 0}, std::array{2024, 13, 1, 0, 0, 0},
                                    std::array{2024, 1, 0, 0, 0, 0}, std::array{2024, 1, 1, 24, 0, 0},
                                    std::array{2024, 1, 1, 0, 60, 0}, std::array{2024, 1, 1, 0, 0, 60}})
    EXPECT_EQ(CTime(y, mo, d, h, mi, s).GetTime(), -1) << y << "-" << mo << "-" << d << " " << h << ":" << mi;

  const CTime a(2024, 1, 15, 12, 0, 0);
  const CTime b = a + CTimeSpan(1, 2, 3, 4);
  // 1 day, 2 hours, 3 minutes and 4 seconds are 86400 + 7200 + 180 + 4 = 93784 seconds.
  EXPECT_EQ(b - a, CTimeSpan(93784));
  EXPECT_TRUE(b > a);
  EXPECT_EQ(b.Format(u"%d %H:%M:%S"), S(u"16 14:03:04"));
}

TEST_F(SystemTime, FormatCodes) {
  const CTime t(2024, 2, 9, 7, 5, 3);  // a Friday
  struct Case {
    const char16_t* fmt;
    const char16_t* out;
  };
  // # drops leading zeros or selects the long date form, and an unknown code such as %q is copied
  // unchanged. 9 February 2024 is day 40 of the year. It lies in week 5 by %U, which counts from
  // the first Sunday, 7 January, but in week 6 by %W, since the year began on a Monday.
  const Case cases[] = {
      {u"%a %A %b %B", u"Fri Friday Feb February"},
      {u"%c", u"02/09/24 07:05:03"},
      {u"%x|%X", u"02/09/24|07:05:03"},
      {u"%#c", u"Friday, February 9, 2024, 07:05:03"},
      {u"%#x", u"Friday, February 9, 2024"},
      {u"%d %#d %e|%m %#m", u"09 9  9|02 2"},
      {u"%I %p %j %y %Y", u"07 AM 040 24 2024"},
      {u"%U %W %w %u", u"05 06 5 5"},
      {u"%F %T %D %R", u"2024-02-09 07:05:03 02/09/24 07:05"},
      {u"100%% %q", u"100% %q"},
      {u"d\u00e9j\u00e0 %Y", u"d\u00e9j\u00e0 2024"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(t.Format(c.fmt), S(c.out)) << CString(c.fmt).ToUtf8();
  // On the 12-hour clock both midnight and noon are written as 12; only AM or PM tells them apart.
  EXPECT_EQ(CTime(2024, 2, 9, 0, 30, 0).Format(u"%I %p"), S(u"12 AM"));
  EXPECT_EQ(CTime(2024, 2, 9, 12, 30, 0).Format(u"%I %p"), S(u"12 PM"));
}

TEST(SystemTimeSpan, FieldsAndFormat) {
  const CTimeSpan s(2, 3, 4, 5);
  EXPECT_EQ(s.GetDays(), 2);
  EXPECT_EQ(s.GetHours(), 3);
  EXPECT_EQ(s.GetMinutes(), 4);
  EXPECT_EQ(s.GetSeconds(), 5);
  EXPECT_EQ(s.GetTotalHours(), 51);
  EXPECT_EQ(s.GetTotalMinutes(), 51 * 60 + 4);
  EXPECT_EQ(s.GetTotalSeconds(), (51 * 60 + 4) * 60 + 5);
  // In a time span %D stands for the number of days, while in CTime::Format it gives the date.
  EXPECT_EQ(s.Format(u"%D days %H:%M:%S %%"), S(u"2 days 03:04:05 %"));
  const CTimeSpan neg = CTimeSpan(0) - s;
  // Fields of a negative span are cut toward zero and carry the sign themselves: -2 days and -3
  // hours, not -3 days and 21 hours.
  EXPECT_EQ(neg.GetDays(), -2);
  EXPECT_EQ(neg.GetHours(), -3);
  EXPECT_EQ(neg.GetTotalSeconds(), -s.GetTotalSeconds());
}

// ---- COleDateTime --------------------------------------------------------------------------------

TEST(SystemOleDate, DayNumbersAndFields) {
  struct Case {
    int y, mo, d, h, mi, s;
    double dt;
    int dow, doy;
  };
  // Day 0 is 30 December 1899, a Saturday, and weekdays count from 1 for Sunday. The whole part of
  // the number gives the day and the fraction the time, so .75 is 18:00. The last two rows are the
  // ends of the range, years 100 and 9999.
  const Case cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0, 7, 364},
      {1900, 1, 1, 0, 0, 0, 2.0, 2, 1},
      {2024, 2, 29, 18, 0, 0, 45351.75, 5, 60},
      {1899, 12, 29, 6, 0, 0, -1.25, 6, 363},  // before the epoch the fraction still runs forward
      {100, 1, 1, 0, 0, 0, -657434.0, 6, 1},
      {9999, 12, 31, 0, 0, 0, 2958465.0, 6, 365},
  };
  for (const Case& c : cases) {
    COleDateTime t;
    ASSERT_EQ(t.SetDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s), 0) << c.y;
    EXPECT_DOUBLE_EQ(t.m_dt, c.dt) << c.y;
    const COleDateTime back(c.dt);
    EXPECT_EQ(back.GetYear(), c.y);
    EXPECT_EQ(back.GetMonth(), c.mo);
    EXPECT_EQ(back.GetDay(), c.d);
    EXPECT_EQ(back.GetHour(), c.h) << c.dt;
    EXPECT_EQ(back.GetDayOfWeek(), c.dow) << c.dt;
    EXPECT_EQ(back.GetDayOfYear(), c.doy) << c.dt;
  }
  // A fraction a hair below the next second still reads as that second.
  EXPECT_EQ(COleDateTime(45351.75 - 1e-9).GetHour(), 18);
  // 1e-9 of a day is about 86 microseconds. Simply cutting off the fraction would read 17:59 here.
  EXPECT_EQ(COleDateTime(45351.75 - 1e-9).GetMinute(), 0);
}

TEST(SystemOleDate, InvalidDatesAndStatus) {
  for (auto [y, mo, d, h] : {std::array{2023, 2, 29, 0}, std::array{2024, 4, 31, 0}, std::array{99, 1, 1, 0},
                             std::array{10000, 1, 1, 0}, std::array{2024, 1, 1, 24}}) {
    // The object starts out valid, so a refused SetDateTime has to change its status, not merely
    // return 1.
    COleDateTime t(2024, 1, 1, 0, 0, 0);
    EXPECT_EQ(t.SetDateTime(y, mo, d, h, 0, 0), 1) << y << "-" << mo << "-" << d;
    EXPECT_EQ(t.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(t.GetYear(), AFX_OLE_DATETIME_ERROR);
    EXPECT_EQ(t.Format(u"%Y"), S(u"Invalid DateTime"));
  }
  // The number lies far beyond 2958465, the last day of 9999, so the fields give the error value.
  COleDateTime far(1e9);
  EXPECT_EQ(far.GetYear(), AFX_OLE_DATETIME_ERROR);
  COleDateTime nul;
  nul.SetStatus(COleDateTime::null);
  // A null date formats as an empty string, unlike an invalid one, which formats as a message.
  EXPECT_EQ(nul.Format(), S(u""));
}

TEST(SystemOleDate, ArithmeticAcrossTheEpoch) {
  const COleDateTime before(-1.25);  // 29 Dec 1899 06:00
  const COleDateTime after = before + COleDateTimeSpan(1, 0, 0, 0);
  // Below zero the stored number doesn't run evenly with time, so adding the doubles directly
  // would give -0.25. The value must first be put on an even scale, where -1.25 is -0.75, and
  // -0.75 + 1 = 0.25.
  EXPECT_DOUBLE_EQ(after.m_dt, 0.25);  // 30 Dec 1899 06:00
  EXPECT_DOUBLE_EQ((after - before).GetTotalDays(), 1.0);
  EXPECT_TRUE(before < after);
  // The same in reverse: 0.25 - 0.5 = -0.25 on the even scale, which is 18:00 on 29 December and
  // is stored as -1.75.
  EXPECT_DOUBLE_EQ((COleDateTime(0.25) - COleDateTimeSpan(0, 12, 0, 0)).m_dt, -1.75);

  // 2024 is a leap year, so 28 February to 2 March is 3 days.
  const COleDateTimeSpan span = COleDateTime(2024, 3, 2, 6, 30, 15) - COleDateTime(2024, 2, 28, 0, 0, 0);
  EXPECT_EQ(span.GetDays(), 3);
  EXPECT_EQ(span.GetHours(), 6);
  EXPECT_EQ(span.GetMinutes(), 30);
  EXPECT_EQ(span.GetSeconds(), 15);
  EXPECT_EQ(span.Format(u"%D:%H:%M:%S"), S(u"3:06:30:15"));
}

TEST_F(SystemTime, OleDateRoundTripsWithSystemTimeAndCTime) {
  const COleDateTime d(1965, 1, 14, 12, 30, 45);
  SYSTEMTIME st;
  ASSERT_TRUE(d.GetAsSystemTime(st));
  EXPECT_EQ(st.wYear, 1965);
  EXPECT_EQ(st.wDayOfWeek, 4);  // Thursday, 0 = Sunday
  EXPECT_EQ(COleDateTime(st), d);

  CTime t;
  ASSERT_TRUE(d.GetAsCTime(t));
  EXPECT_EQ(t.GetTime(), -156601755);
  EXPECT_EQ(COleDateTime(t), d);
  EXPECT_EQ(COleDateTime(CTime(2024, 7, 1, 12, 0, 0)), COleDateTime(2024, 7, 1, 12, 0, 0));

  const COleDateTime now = COleDateTime::GetCurrentTime();
  const CTime ctNow = CTime::GetCurrentTime();
  // The two clocks are read one after the other and may fall in different seconds, hence the
  // tolerance.
  EXPECT_LE(std::abs((COleDateTime(ctNow) - now).GetTotalSeconds()), 2.0);
}

TEST(SystemOleDate, ParseAcceptsWrittenForms) {
  struct Case {
    const char16_t* text;
    int y, mo, d, h, mi, s;
  };
  // With slashes the month comes first unless that number can't be a month, as in 31/03/2024; with
  // dots the day comes first. Two-digit years go to either century: 24 is 2024 and 99 is 1999. A
  // time alone lands on day 0, 30 December 1899, and fractions of a second are dropped.
  const Case cases[] = {
      {u"2024-03-31", 2024, 3, 31, 0, 0, 0},
      {u"2024-03-31T10:20:30", 2024, 3, 31, 10, 20, 30},
      {u"2024-03-31 10:20", 2024, 3, 31, 10, 20, 0},
      {u"03/31/2024 10:20:30", 2024, 3, 31, 10, 20, 30},
      {u"02/09/24 07:05:03", 2024, 2, 9, 7, 5, 3},
      {u"31/03/2024 23:59:59", 2024, 3, 31, 23, 59, 59},
      {u"09.02.2024", 2024, 2, 9, 0, 0, 0},
      {u"12/31/99", 1999, 12, 31, 0, 0, 0},
      {u"March 31, 2024", 2024, 3, 31, 0, 0, 0},
      {u"Friday, February 9, 2024, 07:05:03", 2024, 2, 9, 7, 5, 3},
      {u"9 Feb 2024 7:05 pm", 2024, 2, 9, 19, 5, 0},
      {u"10:20:30", 1899, 12, 30, 10, 20, 30},
      {u"12:15 AM", 1899, 12, 30, 0, 15, 0},
      {u"  2024-03-31 10:20:30.250  ", 2024, 3, 31, 10, 20, 30},
  };
  for (const Case& c : cases) {
    COleDateTime t;
    ASSERT_TRUE(t.ParseDateTime(c.text)) << CString(c.text).ToUtf8();
    EXPECT_EQ(t.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(t, COleDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s)) << CString(c.text).ToUtf8();
  }
  COleDateTime t;
  // The flags keep one half of the result: the date at midnight, or the time on day 0.
  ASSERT_TRUE(t.ParseDateTime(u"2024-03-31 10:20:30", VAR_DATEVALUEONLY));
  EXPECT_EQ(t, COleDateTime(2024, 3, 31, 0, 0, 0));
  ASSERT_TRUE(t.ParseDateTime(u"2024-03-31 10:20:30", VAR_TIMEVALUEONLY));
  EXPECT_EQ(t, COleDateTime(1899, 12, 30, 10, 20, 30));
}

TEST(SystemOleDate, ParseRefusesGarbage) {
  // Besides plain nonsense, the list holds dates that fit no calendar order, a 24-hour time with
  // PM, a lone year, a repeated time, trailing letters and a number too large for an integer.
  for (const char16_t* text : {u"", u"   ", u"hello", u"2024-02-30", u"13/13/2024", u"25:00", u"10:61", u"13:00 PM",
                               u"1/2/3/4", u"2024", u"10:20:30 10:20:30", u"2024-01-01 Z", u"\u00e9t\u00e9",
                               u"99999999999999999999-1-1"}) {
    // Starting from a valid date shows that a refused parse marks the object invalid instead of
    // keeping the old value.
    COleDateTime t(2024, 1, 1, 0, 0, 0);
    EXPECT_FALSE(t.ParseDateTime(text)) << CString(text).ToUtf8();
    EXPECT_EQ(t.GetStatus(), COleDateTime::invalid) << CString(text).ToUtf8();
  }
  COleDateTime t;
  EXPECT_FALSE(t.ParseDateTime(nullptr));
}

TEST_F(SystemTime, CTimeFormatParsesBack) {
  // A time written with %c or %#c reads back to the same local time.
  for (const char16_t* fmt : {u"%c", u"%#c"}) {
    // On this day the clocks go back at 03:00, which repeats the hour from 02:00. 01:59:58 is just
    // before it, so the local time still stands for a single instant.
    const CTime t(2024, 10, 27, 1, 59, 58);
    COleDateTime parsed;
    ASSERT_TRUE(parsed.ParseDateTime(t.Format(fmt))) << CString(fmt).ToUtf8();
    CTime back;
    ASSERT_TRUE(parsed.GetAsCTime(back));
    EXPECT_EQ(back, t) << CString(fmt).ToUtf8();
  }
}

// ---- Win32 time calls ----------------------------------------------------------------------------

TEST(SystemFileTime, SystemTimeConversions) {
  SYSTEMTIME st{2024, 3, 0, 9, 13, 14, 15, 678};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  // A FILETIME counts 100-nanosecond steps from 1601. The high half is widened before the shift,
  // because shifting a 32-bit value by 32 bits is undefined.
  EXPECT_EQ((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, 133544636556780000ULL);
  SYSTEMTIME back{};
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(back.wYear, 2024);
  EXPECT_EQ(back.wMonth, 3);
  EXPECT_EQ(back.wDay, 9);
  // The input gave 0 for the weekday, so this value must have been worked out from the date.
  EXPECT_EQ(back.wDayOfWeek, 6);  // Saturday
  EXPECT_EQ(back.wHour, 13);
  EXPECT_EQ(back.wMinute, 14);
  EXPECT_EQ(back.wSecond, 15);
  EXPECT_EQ(back.wMilliseconds, 678);

  const SYSTEMTIME epoch{1970, 1, 0, 1, 0, 0, 0, 0};
  ASSERT_TRUE(SystemTimeToFileTime(&epoch, &ft));
  EXPECT_EQ((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, 116444736000000000ULL);
  EXPECT_EQ(QUnixFromFileTime(ft), 0);
  EXPECT_EQ(QUnixFromFileTime(QFileTimeFromUnix(-140966955, 500)), -140966955);

  // The rows are a date before the 1601 start of FILETIME, 29 February in a common year, hour 24
  // and millisecond 1000.
  for (const SYSTEMTIME& bad : {SYSTEMTIME{1600, 12, 0, 31, 0, 0, 0, 0}, SYSTEMTIME{2023, 2, 0, 29, 0, 0, 0, 0},
                                SYSTEMTIME{2024, 1, 0, 1, 24, 0, 0, 0}, SYSTEMTIME{2024, 1, 0, 1, 0, 0, 0, 1000}})
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft)) << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay;
  // The members are low half, then high half. The top bit is set, which makes the 64-bit value
  // negative when read as signed, and the conversion must refuse it.
  const FILETIME huge{0, 0x80000000u};
  EXPECT_FALSE(FileTimeToSystemTime(&huge, &back));
}

TEST_F(SystemTime, LocalFileTimesFollowDaylightSaving) {
  for (auto [utc, offsetHours] : {std::pair<std::int64_t, int>{1719828000, 2}, {1705316400, 1}}) {
    const FILETIME ft = QFileTimeFromUnix(utc);
    FILETIME local, back;
    ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
    // The offset follows the converted date and not the day of the test run: 7200 seconds for the
    // July time, 3600 for the January one.
    EXPECT_EQ(QUnixFromFileTime(local) - utc, offsetHours * 3600);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(CompareFileTime(&back, &ft), 0);
  }
  SYSTEMTIME local, utc;
  GetLocalTime(&local);
  GetSystemTime(&utc);
  // Adding 24 before the remainder covers the hour when the dates differ: local 0 and UTC 23 give
  // (0 - 23 + 24) % 24 = 1. Both 1 and 2 are accepted because the test may run in winter or
  // summer.
  const int diff = (local.wHour - utc.wHour + 24) % 24;
  EXPECT_TRUE(diff == 1 || diff == 2) << diff;
}

TEST(SystemTicks, MonotonicMilliseconds) {
  const ULONGLONG a64 = GetTickCount64();
  const DWORD a = GetTickCount();
  Sleep(20);
  const DWORD b = GetTickCount();
  const ULONGLONG b64 = GetTickCount64();
  // For example, a = 0xFFFFFFF0 and b = 0x10 give 0x20, or 32 ms, although b is the smaller
  // number.
  EXPECT_GE(static_cast<DWORD>(b - a), 20u);  // unsigned difference survives the 32-bit wrap
  EXPECT_GE(b64 - a64, 20u);
}
