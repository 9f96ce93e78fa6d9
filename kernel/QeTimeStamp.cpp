/*
 * Converts a stamp, held as a Julian day and the milliseconds of that day, to and from calendar
 * fields, epoch seconds, fractional days and text. Calendar arithmetic is integer work on those
 * two members, while local and universal conversions pass through std::tm and the zone rules of
 * the C library. Setters of a single part rebuild the value around the parts they keep. The
 * current time comes from one hook shared by all stamps, so it must be set before the stamps that
 * should see it are filled.
 */
#include "kernel/QeTimeStamp.h"

#include <cerrno>
#include <clocale>
#include <ctime>
#include <locale.h>
#include <string>

#include "kernel/QeError.h"

namespace
{

constexpr uint32_t kMsPerHour = 3600000u;
constexpr uint32_t kMsPerMinute = 60000u;

// Null means the system clock; otherwise both setToLocalNow and setToUniversalNow ask this
// function.
QeTimeStamp::LocalNowFunc s_localNowFunc = nullptr;

// Clock and time-zone conversions over POSIX; the zone comes from TZ.
struct ClockParts
{
  int year, month, day, hour, minute, second, millisecond;
};

void fillFromTm(const std::tm& tm, int millisecond, ClockParts& parts)
{
  parts.year = tm.tm_year + 1900;
  parts.month = tm.tm_mon + 1;
  parts.day = tm.tm_mday;
  parts.hour = tm.tm_hour;
  parts.minute = tm.tm_min;
  // setSecond raises on 60, so a leap second has to be folded into 59 before storeParts runs.
  parts.second = tm.tm_sec > 59 ? 59 : tm.tm_sec; // no leap second in a stamp
  parts.millisecond = millisecond;
}

// A std::tm has no milliseconds, so the converters read them from the stamp separately. tm_isdst
// stays 0 here, which suits timegm; localStampToEpoch overrides it for mktime.
std::tm tmFromStamp(const QeTimeStamp& stamp)
{
  std::tm tm{};
  short month, day, year;
  stamp.getDate(month, day, year);
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = stamp.hour();
  tm.tm_min = stamp.minute();
  tm.tm_sec = stamp.second();
  return tm;
}

// The stamp's date and time read as local time; false when the platform
// cannot represent it.
bool localStampToEpoch(const QeTimeStamp& stamp, time_t& result)
{
  std::tm tm = tmFromStamp(stamp);
  // Let the zone rules decide whether daylight saving applies at that time.
  tm.tm_isdst = -1;
  // mktime also returns -1 for the valid second before 1970, so only errno, cleared first, tells
  // that answer from a failure.
  errno = 0;
  time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1) && errno != 0)
    return false;
  result = t;
  return true;
}

// Raises eQeOutOfRange through the setters when the year is below 1; the converters test for that
// first and leave the stamp alone.
void storeParts(QeTimeStamp& stamp, const ClockParts& parts)
{
  stamp.setDate(static_cast<short>(parts.month), static_cast<short>(parts.day), static_cast<short>(parts.year));
  stamp.setTime(static_cast<short>(parts.hour), static_cast<short>(parts.minute), static_cast<short>(parts.second),
                static_cast<short>(parts.millisecond));
}

void systemNow(QeTimeStamp& stamp, bool universal)
{
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  if (universal)
    gmtime_r(&ts.tv_sec, &tm);
  else
    localtime_r(&ts.tv_sec, &tm);
  ClockParts parts;
  fillFromTm(tm, static_cast<int>(ts.tv_nsec / 1000000), parts);
  storeParts(stamp, parts);
}

void systemLocalNow(QeTimeStamp& stamp)
{
  systemNow(stamp, false);
}

// Created once and kept for the life of the process, so month and day names do not follow the
// program's current locale.
locale_t cLocale()
{
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

} // namespace

// Other values of init, kInitZero among them, leave the day and milliseconds at 0.
QeTimeStamp::QeTimeStamp(int init)
{
  if (init == kInitLocalTime)
    setToLocalNow();
  else if (init == kInitUniversalTime)
    setToUniversalNow();
}

void QeTimeStamp::setLocalNowFunc(LocalNowFunc func)
{
  s_localNowFunc = func;
}

void QeTimeStamp::setFromDouble(double julianDate)
{
  // Written as a negated comparison so that NaN is refused too. The upper bound is 2^32, which
  // keeps the cast to uint32_t defined.
  if (!(julianDate >= 0.0) || julianDate >= 4294967296.0)
    return;
  double whole = static_cast<double>(static_cast<uint32_t>(julianDate));
  // The day starts at midnight here, with no half-day shift: 2440588.5 gives day 2440588 and
  // 43200000 ms, which is noon.
  uint32_t msecs = static_cast<uint32_t>((julianDate - whole) * kMsPerDay);
  if (msecs >= kMsPerDay)
    msecs = kMsPerDay - 1;
  m_day = static_cast<uint32_t>(whole);
  m_msecs = msecs;
}

double QeTimeStamp::toDouble() const
{
  return static_cast<double>(m_day) + static_cast<double>(m_msecs) / kMsPerDay;
}

void QeTimeStamp::getDate(short& month, short& day, short& year) const
{
  // Day 0 stands for no date and reads as 1 January 1990. As setMonth builds on this, setMonth(5)
  // on a cleared stamp gives 1 May 1990.
  if (m_day == 0)
  {
    month = 1;
    day = 1;
    year = 1990;
    return;
  }
  // Integer division peels off 400-year cycles (146097 days), then years, then months. Day 2440588
  // gives n = 68, i = 69, j = 11 and k = 1, hence d = 1, m = 1 and y = 100 * 19 + 69 + 1 = 1970.
  int64_t l = static_cast<int64_t>(m_day) + 68569;
  int64_t n = 4 * l / 146097;
  l = l - (146097 * n + 3) / 4;
  int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  int64_t j = 80 * l / 2447;
  int64_t d = l - 2447 * j / 80;
  int64_t k = j / 11;
  int64_t m = j + 2 - 12 * k;
  int64_t y = 100 * (n - 49) + i + k;
  // The result must fit a short; years outside 1801..32767 read as 1 January 1601.
  if (y < 1801 || y > 32767)
  {
    month = 1;
    day = 1;
    year = 1601;
    return;
  }
  month = static_cast<short>(m);
  day = static_cast<short>(d);
  year = static_cast<short>(y);
}

short QeTimeStamp::month() const
{
  short m, d, y;
  getDate(m, d, y);
  return m;
}

short QeTimeStamp::dayOfMonth() const
{
  short m, d, y;
  getDate(m, d, y);
  return d;
}

short QeTimeStamp::year() const
{
  short m, d, y;
  getDate(m, d, y);
  return y;
}

void QeTimeStamp::setDate(short month, short day, short year)
{
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1)
    throw QeError(eQeOutOfRange);
  int64_t m = month, d = day, y = year;
  // Truncation toward zero makes this -1 for January and February and 0 otherwise, so those months
  // count with the year before and a leap day falls at its end.
  int64_t a = (m - 14) / 12;
  // The day is simply added, so 31 April gets the number of 1 May. For 1 January 1970 the terms
  // are 2472377 + 336 - 51 + 1 - 32075 = 2440588.
  int64_t jd = 1461 * (y + 4800 + a) / 4 + 367 * (m - 2 - 12 * a) / 12 - 3 * ((y + 4900 + a) / 100) / 4 + d - 32075;
  m_day = static_cast<uint32_t>(jd);
}

void QeTimeStamp::setMonth(short month)
{
  setDate(month, dayOfMonth(), year());
}

void QeTimeStamp::setDayOfMonth(short day)
{
  setDate(month(), day, year());
}

void QeTimeStamp::setYear(short year)
{
  setDate(month(), dayOfMonth(), year);
}

short QeTimeStamp::dayOfWeek() const
{
  // Widened before adding 1 so that the largest day does not wrap. Day 2440588 gives 2440589 % 7 =
  // 4, a Thursday.
  return static_cast<short>((static_cast<uint64_t>(m_day) + 1) % 7);
}

void QeTimeStamp::getTime(short& hour, short& minute, short& second, short& millisecond) const
{
  hour = static_cast<short>(m_msecs / kMsPerHour);
  minute = static_cast<short>(m_msecs / kMsPerMinute % 60);
  second = static_cast<short>(m_msecs / 1000 % 60);
  millisecond = static_cast<short>(m_msecs % 1000);
}

short QeTimeStamp::hour() const
{
  return static_cast<short>(m_msecs / kMsPerHour);
}

short QeTimeStamp::minute() const
{
  return static_cast<short>(m_msecs / kMsPerMinute % 60);
}

short QeTimeStamp::second() const
{
  return static_cast<short>(m_msecs / 1000 % 60);
}

short QeTimeStamp::millisecond() const
{
  return static_cast<short>(m_msecs % 1000);
}

void QeTimeStamp::setHour(short hour)
{
  if (hour < 0 || hour > 23)
    throw QeError(eQeOutOfRange);
  m_msecs = static_cast<uint32_t>(hour) * kMsPerHour + m_msecs % kMsPerHour;
}

void QeTimeStamp::setMinute(short minute)
{
  if (minute < 0 || minute >= 60)
    throw QeError(eQeOutOfRange);
  uint32_t hours = m_msecs / kMsPerHour;
  uint32_t rest = m_msecs % kMsPerMinute;
  // Hours and the part below a minute are taken out before the write: 02:03:55 with minute 10
  // becomes 7200000 + 600000 + 55000.
  m_msecs = hours * kMsPerHour + static_cast<uint32_t>(minute) * kMsPerMinute + rest;
}

void QeTimeStamp::setSecond(short second)
{
  if (second < 0 || second >= 60)
    throw QeError(eQeOutOfRange);
  // The first remainder strips seconds and milliseconds together, so the last term has to put the
  // milliseconds back.
  m_msecs = m_msecs - m_msecs % kMsPerMinute + static_cast<uint32_t>(second) * 1000u + m_msecs % 1000u;
}

void QeTimeStamp::setMillisecond(short millisecond)
{
  if (millisecond < 0 || millisecond >= 1000)
    throw QeError(eQeOutOfRange);
  m_msecs = m_msecs - m_msecs % 1000u + static_cast<uint32_t>(millisecond);
}

// Part by part: a value out of range stops the call where it is, the parts
// before it set.
void QeTimeStamp::setTime(short hour, short minute, short second, short millisecond)
{
  setHour(hour);
  setMinute(minute);
  setSecond(second);
  setMillisecond(millisecond);
}

QeTimeStamp& QeTimeStamp::add(const QeTimeStamp& other)
{
  // Summed in 64 bits so that milliseconds carry into the day: day 1 with 80000000 ms plus day 2
  // with 10000000 ms gives day 4 with 3600000 ms.
  uint64_t t = (static_cast<uint64_t>(m_day) + other.m_day) * kMsPerDay + m_msecs + other.m_msecs;
  uint64_t day = t / kMsPerDay;
  m_day = static_cast<uint32_t>(day);
  m_msecs = static_cast<uint32_t>(t - day * kMsPerDay);
  return *this;
}

QeTimeStamp& QeTimeStamp::subtract(const QeTimeStamp& other)
{
  // Signed, so a borrow works and a negative result shows. Day 3 at 0 ms minus day 1 at 1000 ms
  // gives day 1 at 86399000 ms.
  int64_t t = (static_cast<int64_t>(m_day) - other.m_day) * kMsPerDay + static_cast<int64_t>(m_msecs) - other.m_msecs;
  // A later stamp has no difference a stamp can hold.
  if (t < 0)
    throw QeError(eQeOutOfRange);
  int64_t day = t / kMsPerDay;
  m_day = static_cast<uint32_t>(day);
  m_msecs = static_cast<uint32_t>(t - day * kMsPerDay);
  return *this;
}

void QeTimeStamp::setFromSeconds(int64_t seconds)
{
  // Floor division keeps the milliseconds inside the day for times before 1970.
  int64_t day = seconds / 86400;
  // Division truncates toward zero, so a negative remainder needs one day less: -1 second becomes
  // day 2440587 with 86399000 ms.
  if (seconds % 86400 < 0)
    --day;
  int64_t julian = day + kJulianDay1970;
  if (julian < 0 || julian > 0xFFFFFFFFll)
    throw QeError(eQeOutOfRange);
  m_day = static_cast<uint32_t>(julian);
  m_msecs = static_cast<uint32_t>((seconds - day * 86400) * 1000);
}

int64_t QeTimeStamp::toSeconds() const
{
  time_t t = 0;
  if (!localStampToEpoch(*this, t))
    return -1;
  return static_cast<int64_t>(t);
}

void QeTimeStamp::setToLocalNow()
{
  if (s_localNowFunc)
    s_localNowFunc(*this);
  else
    systemLocalNow(*this);
}

void QeTimeStamp::setToUniversalNow()
{
  if (s_localNowFunc)
  {
    // The hook delivers local time, so a pinned clock is converted, whereas the system clock is
    // read as universal time directly.
    s_localNowFunc(*this);
    localToUniversal();
  }
  else
    systemNow(*this, true);
}

void QeTimeStamp::localToUniversal()
{
  time_t t = 0;
  if (!localStampToEpoch(*this, t))
    return;
  std::tm tm{};
  if (!gmtime_r(&t, &tm))
    return;
  ClockParts parts;
  // Milliseconds come from the stamp while it still holds its old time; zone offsets leave them
  // alone.
  fillFromTm(tm, millisecond(), parts);
  if (parts.year < 1)
    return;
  storeParts(*this, parts);
}

void QeTimeStamp::universalToLocal()
{
  // Mirror of localToUniversal: timegm reads the fields as universal time and localtime_r applies
  // the zone. A failure leaves the stamp unchanged.
  std::tm tm = tmFromStamp(*this);
  time_t t = timegm(&tm);
  std::tm local{};
  if (!localtime_r(&t, &local))
    return;
  ClockParts parts;
  fillFromTm(local, millisecond(), parts);
  if (parts.year < 1)
    return;
  storeParts(*this, parts);
}

void QeTimeStamp::format(const QeString& formatText, QeString& out) const
{
  if (formatText.isEmpty())
    return;
  std::tm tm{};
  short month, day, year;
  getDate(month, day, year);
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour();
  tm.tm_min = minute();
  tm.tm_sec = second();
  // strftime does not derive the weekday from the date, so it is filled in for day-name
  // conversions.
  tm.tm_wday = dayOfWeek();

  std::string fmt = formatText.toUtf8();
  char buffer[1024];
  size_t n = strftime_l(buffer, sizeof buffer, fmt.c_str(), &tm, cLocale());
  // Zero means either an empty result or one too long for the buffer; both leave out untouched.
  if (n == 0)
    return;
  QeString text = QeString::fromUtf8(std::string_view(buffer, n));
  // The result must fit the 256-unit buffer the format is written into.
  if (text.isEmpty() || text.length() >= 256)
    return;
  out = text;
}

QeString QeTimeStamp::toText() const
{
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The trip through epoch seconds and back lets the C library fill in the weekday, and normalises
  // a local time skipped by a daylight change.
  time_t t = static_cast<time_t>(toSeconds());
  std::tm tm{};
  if (!localtime_r(&t, &tm))
    return QeString();
  char buffer[64];
  int n = snprintf(buffer, sizeof buffer, "%s %s %02d %02d:%02d:%02d %d", kDays[tm.tm_wday % 7], kMonths[tm.tm_mon % 12],
                   tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
  if (n <= 0)
    return QeString();
  return QeString::fromUtf8(std::string_view(buffer, static_cast<size_t>(n)));
}
