// Web-request limits small enough for hostile-server tests to end quickly, set for the life of a
// ScopedWebLimits and restored afterwards: a body limit of 1,000,000 bytes (4,000,000 whatever size is
// expected), a stall window of 300 ms needing 64 bytes, 2 s to connect. Tests that use it must not run requests from
// other threads that expect the defaults.
#pragma once

#include "engine/web/WebRequest.h"

namespace testing_support {

inline constexpr engine::WebRequest::Limits kHostileLimits{1000000, 2000, 64, 300, 4000000};
// The same with a stall window that no healthy transfer misses on a loaded machine, for the cases of a
// test that are not about stalls.
inline constexpr engine::WebRequest::Limits kPatientHostileLimits{1000000, 2000, 64, 30000, 4000000};

class ScopedWebLimits {
 public:
  explicit ScopedWebLimits(const engine::WebRequest::Limits& limits = kHostileLimits)
      : saved_(engine::WebRequest::DefaultLimits()) {
    engine::WebRequest::SetDefaultLimits(limits);
  }
  ~ScopedWebLimits() { engine::WebRequest::SetDefaultLimits(saved_); }
  ScopedWebLimits(const ScopedWebLimits&) = delete;
  ScopedWebLimits& operator=(const ScopedWebLimits&) = delete;

 private:
  engine::WebRequest::Limits saved_;
};

}  // namespace testing_support
