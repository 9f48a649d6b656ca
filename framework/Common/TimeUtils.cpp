/*
 * Subtracts the epoch in whole ticks before dividing as double, which keeps the fraction.
 */
#include "framework/Common/TimeUtils.h"

#include "framework/Common/DateTime.h"

double TimeUtils::getMillisecond() {
  return static_cast<double>(DateTime::UtcNow().Ticks() - DateTime::UnixEpochTicks) / TimeSpan::TicksPerMillisecond;
}
