// The engine console: info, warning, error and exception lines to stderr, and the engine's log-message
// notification. Every line written here (by the engine or by anyone calling Write) is first handed to
// the listeners as (text, stack trace, kind) and then printed whole, unless printing is switched off;
// the printed copy goes through TerminalText, so a line cannot steer the terminal.
//
// Threads: Write and the listener calls may come from any thread. A listener runs on the thread that
// writes the line, outside the console's lock, so listeners must be thread-safe themselves. A line
// written from inside a listener is printed but not handed to the listeners again (no loops). After
// RemoveLogListener returns, a call already running on another thread may still finish.
// Errors, exceptions and asserts without a given stack trace carry the writing thread's call stack.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogType { Log, Warning, Error, Exception, Assert };

class Console {
 public:
  using Listener = std::function<void(std::string_view text, std::string_view stackTrace, LogType type)>;

  static void Write(LogType type, std::string_view text);
  static void Write(LogType type, std::string_view text, std::string_view stackTrace);
  static void Log(std::string_view text) { Write(LogType::Log, text); }
  static void LogWarning(std::string_view text) { Write(LogType::Warning, text); }
  static void LogError(std::string_view text) { Write(LogType::Error, text); }
  static void LogException(std::string_view text, std::string_view stackTrace = {}) {
    Write(LogType::Exception, text, stackTrace);
  }

  // Answers an id for RemoveLogListener (never 0).
  static int AddLogListener(Listener listener);
  static void RemoveLogListener(int id);

  // Printing to stderr on (default) or off; listeners are called either way.
  static void set_printing(bool on);
  static bool printing();

  // The calling thread's stack, innermost first, one frame per line, skipping `skip` frames beyond this
  // function itself.
  static std::string CaptureStackTrace(int skip = 0);
};

}  // namespace engine
