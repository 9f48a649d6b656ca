// BackoffSeconds: how long to wait before asking a peer again after failures in a row.
#pragma once

namespace engine {

// After `failures` failures in a row: `first` doubled per failure, times a jitter factor in [0.8, 1.2)
// taken from `unit` (uniform in [0, 1)), never more than `longest`. The jitter keeps many clients that
// lost the peer together from coming back together.
double BackoffSeconds(int failures, double first, double longest, double unit);

}  // namespace engine
