// Logger: the framework's one place for diagnostics.
// Info lines go to the engine console; errors become one-line reports that are queued (never printed)
// and posted in batches to the report endpoint. LogError and LogWarning may be called from any thread.
// Framework code writes info lines through VELDRIN_LOG(...), which compiles to nothing (arguments
// included) unless the build defines LOGGER_ON; the operations themselves always exist for scripts.
#pragma once

#include <string>
#include <string_view>

#include "framework/Common/CompositeFormat.h"

class Logger {
 public:
  // Info line to the engine console: local date and time, " -- ", then the text.
  static void Log(std::string_view s);
  template <class... A>
  static void Log(std::string_view s, const A&... p) {
    Log(std::string_view(veldrin::FormatWith(s, p...)));
  }

  // Accepted and discarded.
  static void LogWarning(std::string_view) {}
  template <class... A>
  static void LogWarning(std::string_view, const A&...) {}

  // Builds a report line with the client context and queues it.
  static void LogError(std::string_view s);
  template <class... A>
  static void LogError(std::string_view s, const A&... p) {
    LogError(std::string_view(veldrin::FormatWith(s, p...)));
  }
};

#ifdef LOGGER_ON
#define VELDRIN_LOG(...) ::Logger::Log(__VA_ARGS__)
#else
#define VELDRIN_LOG(...) ((void)0)
#endif
