/*
 * Tests a time stamp stored as a Julian day and the milliseconds past midnight. Calendar setters,
 * raw values, doubles and seconds since 1970 all lead into that pair, and the expectations read it
 * back directly or through the date and time getters. Other cases cover range errors, time zone
 * conversion, text formatting and the replaceable local clock. The time zone and the clock hook
 * are process-wide state, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "kernel/QeError.h"
#include "kernel/QeTimeStamp.h"

namespace
{

// Calls fn and returns the code of the QeError it throws, or 0 when it returns normally. The stamp
// is passed by reference so the caller can inspect what a failed setter left in it.
int errorCode(void (*fn)(QeTimeStamp&), QeTimeStamp& stamp)
{
  try
  {
    fn(stamp);
  }
  catch (const QeError& e)
  {
    return e.resultCode();
  }
  return 0;
}

// Runs the body with TZ set, restoring the previous zone afterwards.
class ScopedTimeZone
{
public:
  explicit ScopedTimeZone(const char* zone)
  {
    // The old value is copied into m_old because the pointer from getenv may become invalid once
    // setenv changes the variable. m_had keeps an unset TZ apart from one set to an empty value.
    const char* old = std::getenv("TZ");
    m_had = old != nullptr;
    if (old)
      m_old = old;
    setenv("TZ", zone, 1);
    // The C library caches the zone, so tzset must follow each change of TZ.
    tzset();
  }
  ~ScopedTimeZone()
  {
    if (m_had)
      setenv("TZ", m_old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  bool m_had = false;
  std::string m_old;
};

TEST(ServicesTimeStamp, JulianDaysOfCalendarDates)
{
  struct Case
  {
    short month, day, year;
    uint32_t julian;
    short weekday;
  };
  // Weekdays count from Sunday as 0, which equals (julian + 1) % 7: for 2440588 that is 2440589 %
  // 7 = 4, a Thursday. The March 1900 row catches code that treats 1900 as a leap year.
  const Case cases[] = {
      {1, 1, 1970, 2440588, 4},  // Thursday
      {1, 1, 2000, 2451545, 6},  // Saturday
      {2, 29, 2000, 2451604, 2}, // leap day, Tuesday
      {12, 31, 1999, 2451544, 5},
      {3, 1, 1900, 2415080, 4},
      {7, 4, 2026, 2461226, 6},
  };
  for (const Case& c : cases)
  {
    QeTimeStamp t;
    t.setDate(c.month, c.day, c.year);
    EXPECT_EQ(t.julianDay(), c.julian) << c.year << "-" << c.month << "-" << c.day;
    short m, d, y;
    t.getDate(m, d, y);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(t.dayOfWeek(), c.weekday);
  }
}

TEST(ServicesTimeStamp, SentinelDates)
{
  QeTimeStamp t;
  // A new stamp holds day 0, yet its calendar getters read as 1 January 1990.
  EXPECT_EQ(t.julianDay(), 0u);
  EXPECT_EQ(t.year(), 1990);
  EXPECT_EQ(t.month(), 1);
  EXPECT_EQ(t.dayOfMonth(), 1);

  // Years before 1801 read as 1 January 1601.
  t.setDate(6, 15, 1800);
  EXPECT_EQ(t.year(), 1601);
  EXPECT_EQ(t.month(), 1);
  EXPECT_EQ(t.dayOfMonth(), 1);
}

TEST(ServicesTimeStamp, DayOverflowOfMonthIsNotChecked)
{
  QeTimeStamp a, b;
  // February 2023 has 28 days, so day 31 runs three days over and lands on 3 March.
  a.setDate(2, 31, 2023);
  b.setDate(3, 3, 2023);
  EXPECT_EQ(a.julianDay(), b.julianDay());
}

TEST(ServicesTimeStamp, RangeErrors)
{
  QeTimeStamp t;
  t.setDate(5, 6, 2001);
  // Four different values let the partial-failure cases below show which parts were replaced and
  // which were kept.
  t.setTime(1, 2, 3, 4);
  const QeTimeStamp before = t;
  void (*bad[])(QeTimeStamp&) = {
      [](QeTimeStamp& s) { s.setDate(13, 1, 2000); },
      [](QeTimeStamp& s) { s.setDate(1, 0, 2000); },
      [](QeTimeStamp& s) { s.setDate(1, 32, 2000); },
      [](QeTimeStamp& s) { s.setDate(1, 1, 0); },
      [](QeTimeStamp& s) { s.setHour(24); },
      [](QeTimeStamp& s) { s.setMinute(60); },
      [](QeTimeStamp& s) { s.setSecond(60); },
      [](QeTimeStamp& s) { s.setMillisecond(1000); },
      [](QeTimeStamp& s) { s.setTime(24, 0, 0, 0); },
  };
  for (auto fn : bad)
  {
    // The setTime(24, 0, 0, 0) entry also leaves the stamp unchanged, because its first part is
    // the one that fails.
    EXPECT_EQ(errorCode(fn, t), 145);
    // A single part that fails stores nothing.
    EXPECT_TRUE(t == before);
  }

  // setTime sets its parts in order: those before the bad one stay set.
  struct Case
  {
    short h, m, s, ms;
    short expected[4];
  };
  const Case cases[] = {
      {10, 70, 0, 0, {10, 2, 3, 4}},
      {10, 20, 60, 0, {10, 20, 3, 4}},
      {10, 20, 30, 1000, {10, 20, 30, 4}},
      {11, -1, 0, 0, {11, 2, 3, 4}},
  };
  for (const Case& c : cases)
  {
    // Each case starts from a fresh copy, since a failing setTime can leave earlier parts changed.
    // With 10:70 the hour becomes 10 and the rest stays 2, 3, 4.
    QeTimeStamp u = before;
    try
    {
      u.setTime(c.h, c.m, c.s, c.ms);
      ADD_FAILURE() << c.h << ":" << c.m << ":" << c.s << "." << c.ms;
    }
    catch (const QeError& e)
    {
      EXPECT_EQ(e.code(), 145);
    }
    short h, m, s, ms;
    u.getTime(h, m, s, ms);
    EXPECT_EQ((std::vector<short>{h, m, s, ms}), (std::vector<short>(c.expected, c.expected + 4)))
        << c.h << ":" << c.m << ":" << c.s << "." << c.ms;
    EXPECT_EQ(u.julianDay(), before.julianDay());
  }
}

TEST(ServicesTimeStamp, TimeParts)
{
  QeTimeStamp t;
  t.setTime(13, 45, 30, 250);
  // 13 h 45 min 30 s is 49530 seconds, and the 250 ms are added after scaling by 1000.
  EXPECT_EQ(t.msecsPastMidnight(), 49530250u);
  short h, m, s, ms;
  t.getTime(h, m, s, ms);
  EXPECT_EQ(h, 13);
  EXPECT_EQ(m, 45);
  EXPECT_EQ(s, 30);
  EXPECT_EQ(ms, 250);

  t.setHour(2);
  EXPECT_EQ(t.hour(), 2);
  EXPECT_EQ(t.minute(), 45);
  EXPECT_EQ(t.millisecond(), 250);
  t.setMinute(7);
  EXPECT_EQ(t.hour(), 2);
  EXPECT_EQ(t.minute(), 7);
  EXPECT_EQ(t.second(), 30);
  EXPECT_EQ(t.millisecond(), 250);
}

TEST(ServicesTimeStamp, ArithmeticAndDoubles)
{
  QeTimeStamp a, b;
  // The last millisecond of day 1 plus one more carries into day 2 at midnight; a day has 86400000
  // ms.
  a.setRaw(1, 86399999);
  b.setRaw(0, 1);
  a.add(b);
  EXPECT_EQ(a.julianDay(), 2u);
  EXPECT_EQ(a.msecsPastMidnight(), 0u);

  QeTimeStamp c, d;
  c.setRaw(10, 1000);
  d.setRaw(3, 2000);
  // The time part goes negative, 1000 - 2000, so a day is borrowed: 7 days become 6 and the
  // milliseconds become 86400000 - 1000 = 86399000.
  QeTimeStamp diff = c - d;
  EXPECT_EQ(diff.julianDay(), 6u);
  EXPECT_EQ(diff.msecsPastMidnight(), 86399000u);
  // A later stamp cannot be subtracted.
  EXPECT_THROW(d - c, QeError);

  QeTimeStamp e;
  e.setRaw(2440588, 43200000);
  EXPECT_DOUBLE_EQ(e.toDouble(), 2440588.5);
  QeTimeStamp f;
  // The fraction is the part of the day gone by: 0.25 * 86400000 = 21600000 ms.
  f.setFromDouble(2451545.25);
  EXPECT_EQ(f.julianDay(), 2451545u);
  EXPECT_EQ(f.msecsPastMidnight(), 21600000u);
  // A negative value is ignored and the earlier contents stay.
  f.setFromDouble(-3.0);
  EXPECT_EQ(f.julianDay(), 2451545u);

  // The day decides before the time: d is on day 3 and c on day 10, although d has more
  // milliseconds.
  EXPECT_TRUE(d < c);
  EXPECT_FALSE(c < d);
  QeTimeStamp g;
  g.setRaw(3, 2001);
  EXPECT_TRUE(d < g);
  EXPECT_TRUE(d != g);
}

TEST(ServicesTimeStamp, SecondsSince1970)
{
  QeTimeStamp t;
  t.setFromSeconds(86400);
  EXPECT_EQ(t.julianDay(), 2440589u);
  EXPECT_EQ(t.msecsPastMidnight(), 0u);

  t.setFromSeconds(946684800 + 3661); // 2000-01-01 01:01:01
  EXPECT_EQ(t.year(), 2000);
  EXPECT_EQ(t.hour(), 1);
  EXPECT_EQ(t.minute(), 1);
  EXPECT_EQ(t.second(), 1);

  // Before 1970 the time of day stays inside the day.
  t.setFromSeconds(-1);
  // One second before the epoch is the previous day at 86399 seconds, not day 2440588 with a
  // negative time.
  EXPECT_EQ(t.julianDay(), 2440587u);
  EXPECT_EQ(t.msecsPastMidnight(), 86399000u);
}

TEST(ServicesTimeStamp, LocalAndUniversalConversions)
{
  // POSIX zone strings count offsets west of Greenwich, so CET-1 means UTC+1 in winter, with UTC+2
  // during summer time. Spelling the rules out avoids depending on installed zone data.
  ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  QeTimeStamp winter;
  winter.setDate(1, 15, 2024);
  winter.setTime(12, 0, 0, 5);
  QeTimeStamp w = winter;
  w.localToUniversal();
  EXPECT_EQ(w.hour(), 11);
  EXPECT_EQ(w.millisecond(), 5);
  w.universalToLocal();
  EXPECT_TRUE(w == winter);

  QeTimeStamp summer;
  summer.setDate(7, 15, 2024);
  // Half past midnight is chosen so that the two-hour summer offset crosses into the previous day,
  // giving 22:30 on the 14th.
  summer.setTime(0, 30, 0, 0);
  QeTimeStamp s = summer;
  s.localToUniversal();
  EXPECT_EQ(s.hour(), 22);
  EXPECT_EQ(s.dayOfMonth(), 14);
  s.universalToLocal();
  EXPECT_TRUE(s == summer);

  // Local summer time reads as its true instant.
  QeTimeStamp utc;
  utc.setFromSeconds(summer.toSeconds());
  EXPECT_EQ(utc.hour(), 22);
  EXPECT_EQ(summer.toText().toUtf8(), "Mon Jul 15 00:30:00 2024");
}

TEST(ServicesTimeStamp, Format)
{
  QeTimeStamp t;
  t.setDate(1, 2, 1980);
  t.setTime(2, 3, 55, 0);
  QeString out(u"kept");
  // An empty format string leaves the output untouched instead of clearing it.
  t.format(QeString(u""), out);
  EXPECT_EQ(out.toUtf8(), "kept");
  t.format(QeString(u"%Y-%m-%d %H:%M:%S %a"), out);
  EXPECT_EQ(out.toUtf8(), "1980-01-02 02:03:55 Wed");
  t.format(QeString(u"%d.%m. \u00e9t\u00e9"), out);
  EXPECT_EQ(out, QeString(u"02.01. \u00e9t\u00e9"));
}

TEST(ServicesTimeStamp, NowGoesThroughTheClockHook)
{
  QeTimeStamp::setLocalNowFunc([](QeTimeStamp& s) {
    s.setDate(3, 4, 2021);
    s.setTime(5, 6, 7, 8);
  });
  QeTimeStamp local(QeTimeStamp::kInitLocalTime);
  // The hook is static, so it is cleared before the expectations run; left in place it would feed
  // the fixed time to later tests.
  QeTimeStamp::setLocalNowFunc(nullptr);
  EXPECT_EQ(local.year(), 2021);
  EXPECT_EQ(local.hour(), 5);
  EXPECT_EQ(local.millisecond(), 8);

  QeTimeStamp zero(QeTimeStamp::kInitZero);
  EXPECT_EQ(zero.julianDay(), 0u);

  QeTimeStamp a(QeTimeStamp::kInitUniversalTime);
  QeTimeStamp expected;
  expected.setFromSeconds(static_cast<int64_t>(time(nullptr)));
  // Midnight may pass between the two clock readings, so one day of difference is allowed. The
  // larger day comes first because the subtraction is unsigned and would wrap otherwise.
  EXPECT_LE(a.julianDay() > expected.julianDay() ? a.julianDay() - expected.julianDay()
                                                 : expected.julianDay() - a.julianDay(),
            1u);
}

} // namespace
