/*
 * Converts between calendar fields and a single tick count, and reads the clock. DaysFromCivil
 * turns a date into whole days for the constructor, and Civil inverts it for Year, Month, Day and
 * ToString. Both directions rely on the same leap-year rule, so a change to one must be matched in
 * the other.
 */
#include "framework/Common/DateTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// Days from 0001-01-01 to y-m-d (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, int m, int d) {
  static const int kCum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  const std::int64_t py = y - 1;
  // Whole years before y come first, then their leap days, then the days within y. For 1970-01-01,
  // 1969 * 365 + 492 - 19 + 4 = 719162 days, which matches UnixEpochTicks.
  return py * 365 + py / 4 - py / 100 + py / 400 + kCum[m - 1] + (m > 2 && leap ? 1 : 0) + (d - 1);
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond, DateTimeKind kind)
    : kind_(kind) {
  // The month is tested before DaysInMonth runs, because that function indexes its table with
  // month - 1.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 || millisecond > 999) {
    // ticks_ stays 0 but the requested kind is kept; the result still equals DateTime(), as
    // comparison ignores kinds.
    return;
  }
  ticks_ = DaysFromCivil(year, month, day) * TimeSpan::TicksPerDay + hour * TimeSpan::TicksPerHour +
           minute * TimeSpan::TicksPerMinute + second * TimeSpan::TicksPerSecond +
           millisecond * TimeSpan::TicksPerMillisecond;
}

DateTime DateTime::UtcNow() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
  return DateTime(UnixEpochTicks + ticks, DateTimeKind::Utc);
}

DateTime DateTime::Now() {
  const DateTime utc = UtcNow();
  // The offset is looked up for this very instant, so daylight saving is included. Only the lookup
  // uses whole seconds; the fraction survives in utc.ticks_.
  const std::time_t secs = static_cast<std::time_t>((utc.ticks_ - UnixEpochTicks) / TimeSpan::TicksPerSecond);
  std::tm local{};
  localtime_r(&secs, &local);
  return DateTime(utc.ticks_ + static_cast<std::int64_t>(local.tm_gmtoff) * TimeSpan::TicksPerSecond,
                  DateTimeKind::Local);
}

void DateTime::Civil(int& y, int& m, int& d) const {
  // The estimate may be a year off near New Year. Day 365 is 0002-01-01, yet 365 / 365.2425
  // truncates to 0 and gives year 1; the second loop raises it to 2.
  std::int64_t days = ticks_ / TimeSpan::TicksPerDay;
  // Estimate the year, then correct.
  int year = static_cast<int>(static_cast<double>(days) / 365.2425) + 1;
  while (year > 1 && DaysFromCivil(year, 1, 1) > days) --year;
  while (year < 9999 && DaysFromCivil(year + 1, 1, 1) <= days) ++year;
  days -= DaysFromCivil(year, 1, 1);
  // days is now zero-based within the year. In a leap year, 60 loses 31 and then 29, ending at
  // month 3 with 0 left, which is March 1.
  int month = 1;
  while (month < 12 && days >= DaysInMonth(year, month)) days -= DaysInMonth(year, month++);
  y = year;
  m = month;
  d = static_cast<int>(days) + 1;
}

int DateTime::Year() const {
  int y, m, d;
  Civil(y, m, d);
  return y;
}
int DateTime::Month() const {
  int y, m, d;
  Civil(y, m, d);
  return m;
}
int DateTime::Day() const {
  int y, m, d;
  Civil(y, m, d);
  return d;
}

std::string DateTime::ToString() const {
  int y, m, d;
  Civil(y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, Hour(), Minute(), Second());
  std::string out = buf;
  // Seven digits cover one second of ticks, and the zero padding keeps their place value: 5 ms is
  // 50000 ticks, printed as ".0050000".
  const unsigned frac = static_cast<unsigned>(ticks_ % TimeSpan::TicksPerSecond);
  if (frac > 0) {
    std::snprintf(buf, sizeof buf, ".%07u", frac);
    out += buf;
  }
  return out;
}
