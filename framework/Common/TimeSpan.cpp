/*
 * Formats a duration as text from its absolute tick count, adding the sign, days and fraction only
 * when they are needed.
 */
#include "framework/Common/TimeSpan.h"

#include <cstdio>

std::string TimeSpan::ToString() const {
  // Negated as unsigned, because the lowest 64-bit value has no positive signed counterpart.
  std::uint64_t t = ticks_ < 0 ? 0 - static_cast<std::uint64_t>(ticks_) : static_cast<std::uint64_t>(ticks_);
  const std::uint64_t days = t / TicksPerDay;
  const unsigned h = static_cast<unsigned>(t / TicksPerHour % 24);
  const unsigned m = static_cast<unsigned>(t / TicksPerMinute % 60);
  const unsigned s = static_cast<unsigned>(t / TicksPerSecond % 60);
  // Ticks below one second, always printed as seven digits: -15,000,000 ticks give
  // "-00:00:01.5000000".
  const unsigned frac = static_cast<unsigned>(t % TicksPerSecond);
  std::string out = ticks_ < 0 ? "-" : "";
  char buf[64];
  if (days > 0) {
    std::snprintf(buf, sizeof buf, "%llu.", static_cast<unsigned long long>(days));
    out += buf;
  }
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", h, m, s);
  out += buf;
  if (frac > 0) {
    std::snprintf(buf, sizeof buf, ".%07u", frac);
    out += buf;
  }
  return out;
}
