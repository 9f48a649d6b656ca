/*
 * Turns a failure count into a capped, jittered wait in plain arithmetic, keeping no state.
 */
#include "engine/core/Backoff.h"

#include <algorithm>
#include <cmath>

namespace engine {

double BackoffSeconds(int failures, double first, double longest, double unit) {
  // With first 0.5, three failures give 4; counts above 30 double no further.
  const double doubled = std::ldexp(first, std::clamp(failures, 0, 30));
  return std::min(longest, doubled * (0.8 + 0.4 * std::clamp(unit, 0.0, 1.0)));
}

}  // namespace engine
