// TimeUtils: clock helpers for the scripts. Any thread.
#pragma once

class TimeUtils {
 public:
  // Milliseconds from 1970-01-01 00:00:00 UTC to now, with the fraction below one millisecond kept
  // (100-nanosecond resolution).
  static double getMillisecond();
};
