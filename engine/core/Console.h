// The engine console: info, warning, error and exception lines to stderr.
// Callable from any thread; each line is written whole.
#pragma once

#include <string_view>

namespace engine {

enum class LogType { Log, Warning, Error, Exception, Assert };

class Console {
 public:
  static void Write(LogType type, std::string_view text);
};

}  // namespace engine
