#pragma once

// Date and time value of the engine: a Julian day number and the milliseconds
// of that day. Day 2440588 is 1 January 1970.

#include <cstdint>

#include "kernel/QeString.h"

class QeTimeStamp
{
public:
  enum InitialValue
  {
    kInitZero = 1,
    kInitLocalTime = 2,
    kInitUniversalTime = 3,
  };

  static constexpr uint32_t kMsPerDay = 86400000u;
  static constexpr uint32_t kJulianDay1970 = 2440588u;

  QeTimeStamp() = default;
  explicit QeTimeStamp(int init);

  uint32_t julianDay() const { return m_day; }
  void setJulianDay(uint32_t day) { m_day = day; }
  uint32_t msecsPastMidnight() const { return m_msecs; }
  void setMsecsPastMidnight(uint32_t msecs) { m_msecs = msecs; }
  void setRaw(uint32_t day, uint32_t msecs) { m_day = day; m_msecs = msecs; }
  void clear() { m_day = 0; m_msecs = 0; }

  // Fractional Julian date; negative values change nothing.
  void setFromDouble(double julianDate);
  double toDouble() const;

  void getDate(short& month, short& day, short& year) const;
  short month() const;
  short dayOfMonth() const;
  short year() const;
  // Raises 145 "Out of range" for a month outside 1..12, a day outside 1..31
  // or a year below 1. The time of day is kept.
  void setDate(short month, short day, short year);
  void setMonth(short month);
  void setDayOfMonth(short day);
  void setYear(short year);
  // 0 Sunday ... 6 Saturday.
  short dayOfWeek() const;

  void getTime(short& hour, short& minute, short& second, short& millisecond) const;
  short hour() const;
  short minute() const;
  short second() const;
  short millisecond() const;
  void setHour(short hour);
  void setMinute(short minute);
  void setSecond(short second);
  void setMillisecond(short millisecond);
  // Set in order; the first part out of range raises eQeOutOfRange with the
  // parts before it already set.
  void setTime(short hour, short minute, short second, short millisecond);

  QeTimeStamp& add(const QeTimeStamp& other);
  // Raises 145 when the other stamp is later than this one.
  QeTimeStamp& subtract(const QeTimeStamp& other);
  QeTimeStamp operator+(const QeTimeStamp& other) const { QeTimeStamp r(*this); return r.add(other); }
  QeTimeStamp operator-(const QeTimeStamp& other) const { QeTimeStamp r(*this); return r.subtract(other); }
  QeTimeStamp& operator+=(const QeTimeStamp& other) { return add(other); }
  QeTimeStamp& operator-=(const QeTimeStamp& other) { return subtract(other); }

  // Seconds since 1 January 1970 (negative ones too).
  void setFromSeconds(int64_t seconds);
  // The stamp read as local time.
  int64_t toSeconds() const;

  void setToLocalNow();
  void setToUniversalNow();
  void localToUniversal();
  void universalToLocal();

  // strftime-style formatting of the stamp into `out`; an empty format, or an
  // empty result, leaves `out` as it was.
  void format(const QeString& formatText, QeString& out) const;
  // "Wed Jan 02 02:03:55 1980" of the stamp read as local time.
  QeString toText() const;

  bool equals(const QeTimeStamp& other) const { return m_day == other.m_day && m_msecs == other.m_msecs; }
  bool less(const QeTimeStamp& other) const
  {
    return m_day < other.m_day || (m_day == other.m_day && m_msecs < other.m_msecs);
  }
  bool operator==(const QeTimeStamp& other) const { return equals(other); }
  bool operator!=(const QeTimeStamp& other) const { return !equals(other); }
  bool operator<(const QeTimeStamp& other) const { return less(other); }
  bool operator>(const QeTimeStamp& other) const { return other.less(*this); }
  bool operator<=(const QeTimeStamp& other) const { return !other.less(*this); }
  bool operator>=(const QeTimeStamp& other) const { return !less(other); }

  // The clock behind setToLocalNow and the local/universal constructors; null
  // restores the system clock. Lets callers pin "now".
  using LocalNowFunc = void (*)(QeTimeStamp& stamp);
  static void setLocalNowFunc(LocalNowFunc func);

private:
  uint32_t m_day = 0;
  uint32_t m_msecs = 0;
};
