// DateTime: a point in time as ticks of 100 nanoseconds since 0001-01-01 00:00:00 of the proleptic
// Gregorian calendar, with a kind that says whether it is UTC, local time or unspecified.
// The framework's own value type for dates that cross into the scripts, the value boxes and the message
// conversions. Plain value; any thread (Now() reads the system clock and time zone).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "framework/Common/TimeSpan.h"

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

class DateTime {
 public:
  static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999LL;      // 9999-12-31 23:59:59.9999999
  static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000LL;  // 1970-01-01

  constexpr DateTime() = default;
  // Ticks outside 0..MaxTicks are clamped into that range.
  constexpr explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified)
      : ticks_(ticks < 0 ? 0 : (ticks > MaxTicks ? MaxTicks : ticks)), kind_(kind) {}
  // A calendar date and time; fields out of their ranges give DateTime() (year 1, tick 0).
  DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0,
           DateTimeKind kind = DateTimeKind::Unspecified);

  static DateTime UtcNow();
  static DateTime Now();

  constexpr std::int64_t Ticks() const { return ticks_; }
  constexpr DateTimeKind Kind() const { return kind_; }
  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerHour % 24); }
  int Minute() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerMinute % 60); }
  int Second() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerSecond % 60); }
  int Millisecond() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerMillisecond % 1000); }

  DateTime operator+(TimeSpan d) const { return DateTime(ticks_ + d.Ticks(), kind_); }
  TimeSpan operator-(const DateTime& o) const { return TimeSpan(ticks_ - o.ticks_); }
  // Equal points in time compare equal whatever their kinds.
  bool operator==(const DateTime& o) const { return ticks_ == o.ticks_; }
  auto operator<=>(const DateTime& o) const { return ticks_ <=> o.ticks_; }

  // "yyyy-MM-dd HH:mm:ss" plus ".fffffff" when there is a fraction.
  std::string ToString() const;
  friend std::ostream& operator<<(std::ostream& o, const DateTime& t) { return o << t.ToString(); }

 private:
  void Civil(int& y, int& m, int& d) const;
  std::int64_t ticks_ = 0;
  DateTimeKind kind_ = DateTimeKind::Unspecified;
};
