// Logger: the framework's one place for diagnostics (a static facade).
//
// Info lines (Log) go to the engine console. Errors never print: LogError turns each one into a report
// line that carries the client's version, user, device, network and scene context, queues it, and the
// report timer (CheckReportError, once per second, driven by LoggerHelper) posts the queue as one batch
// to URLSetting::REPORT_ERROR_URL on every fifth tick, never while the previous post is unanswered.
//
// Threads: Log, Assert, LogError, LogWarning, LogStackTrace, the *ToMainThread calls, Format and the
// context accessors may be called from any thread; the report queue and the context each sit behind one lock.
// CheckReportError and PollReportPost belong to the main thread (they start and finish the web request).
//
// Formatting: "{0}", "{1}" ... are replaced by the arguments only when at least one argument is given;
// a call without arguments takes the text literally, braces included.
//
// Framework code writes info lines through VELDRIN_LOG, VELDRIN_LOG_TO_MAIN_THREAD and VELDRIN_ASSERT,
// which compile to nothing (their arguments are not evaluated) unless the build defines LOGGER_ON;
// the operations themselves always exist for the scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "framework/Common/CompositeFormat.h"

class Logger {
 public:
  // Most lines a full report queue holds. While it is full, newer lines are dropped (the oldest lines,
  // which usually carry the first cause, are kept); the next batch ends with one report line that says
  // how many were dropped.
  static constexpr std::size_t MAX_ERROR_COUNT = 1000;
  // Seconds a report post may take before it counts as ended (failed), so the queue never waits forever.
  static constexpr int REPORT_POST_TIMEOUT = 30;

  // "{0}" formatting of `s` with `p` when `p` has at least one element; `s` unchanged otherwise.
  // For callers that hold their arguments as a list of texts (the scripts).
  static std::string Format(std::string_view s, std::span<const std::string> p);

  // Info line to the engine console: local date and time, " -- ", then the text. Never fails.
  static void Log(std::string_view s);
  template <class... A>
  requires(sizeof...(A) > 0) static void Log(std::string_view s, const A&... p) {
    Log(std::string_view(veldrin::FormatWith(s, p...)));
  }
  // Writes the text form of a value to the console at info level, without a time stamp.
  template <class T>
  requires(!std::is_convertible_v<const T&, std::string_view>) static void Log(const T& o) {
    WriteInfo(veldrin::ToText(o));
  }

  // Formats the text and hands it to LoggerHelper's main-thread queue as an info entry, written to the
  // console on the next frame (lost when LoggerHelper never runs).
  static void LogToMainThread(std::string_view s);
  template <class... A>
  requires(sizeof...(A) > 0) static void LogToMainThread(std::string_view s, const A&... p) {
    LogToMainThread(std::string_view(veldrin::FormatWith(s, p...)));
  }

  // When `condition` is false, reports (LogError) "Assert failed! Message:\n" followed by the formatted
  // text; never stops the program.
  static void Assert(bool condition, std::string_view s);
  template <class... A>
  requires(sizeof...(A) > 0) static void Assert(bool condition, std::string_view s, const A&... p) {
    if (!condition) Assert(false, std::string_view(veldrin::FormatWith(s, p...)));
  }

  // Accepted and discarded: warnings are neither shown nor reported, so only errors reach the report
  // server; the call exists because scripts make it.
  static void LogWarning(std::string_view) {}
  template <class... A>
  static void LogWarning(std::string_view, const A&...) {}

  // Builds a report line with the client context and queues it (dropped, and counted, while the queue is
  // full). Writes nothing to the console.
  static void LogError(std::string_view s);
  template <class... A>
  requires(sizeof...(A) > 0) static void LogError(std::string_view s, const A&... p) {
    LogError(std::string_view(veldrin::FormatWith(s, p...)));
  }

  // Formats the text and hands it to LoggerHelper's main-thread queue as an error entry; it becomes a
  // report on the next frame.
  static void LogErrorToMainThread(std::string_view s);
  template <class... A>
  requires(sizeof...(A) > 0) static void LogErrorToMainThread(std::string_view s, const A&... p) {
    LogErrorToMainThread(std::string_view(veldrin::FormatWith(s, p...)));
  }

  // Called with every report line as it is queued (before the queue's limit applies), on the thread
  // that logged it; a tool shows errors as they happen this way. Set it once at start-up; null: none.
  static void SetReportObserver(void (*observer)(const std::string& line));

  // Reports `str` followed by the calling thread's stack, innermost frame first, one "file method"
  // line per frame ("\r\n" line ends; the file part is empty where a frame has none).
  static void LogStackTrace(std::string_view str);

  // One tick of the report timer (main thread): every fifth tick sends the queued lines as one batch
  // unless a post is still in flight. A batch due while REPORT_ERROR_URL is empty is not sent: the lines
  // stay queued, the state stays idle, and a later tick sends them once the address is set.
  static void CheckReportError();
  // Main thread: ends the report post once its request is done (success or failure alike) or has taken
  // REPORT_POST_TIMEOUT seconds; the sent lines are not sent again either way.
  static void PollReportPost();

  // No effect, and useTime is always 0: there is no per-call timing here; the scripts call them.
  static void Watch() {}
  static std::int64_t useTime() { return 0; }
  // The engine's used heap size in whole MiB followed by " mb" ("5 mb" for 5.5 MiB).
  static std::string useMemory();
  static std::string useMemory(std::uint64_t usedHeapBytes);

  // Context of every report line, readable and writable from any thread.
  static std::string clientVerstion();
  static void set_clientVerstion(std::string v);
  static std::string loginUid();
  static void set_loginUid(std::string v);
  static std::string localIP();
  static void set_localIP(std::string v);
  static std::string platName();
  static void set_platName(std::string v);
  static std::string sceneName();
  static void set_sceneName(std::string v);
  static std::string DEBUG_BUILD_VER();
  static void set_DEBUG_BUILD_VER(std::string v);
  static std::string platChannel();
  static void set_platChannel(std::string v);

  // The report line LogError queues for `message`, with the current context.
  static std::string BuildReportLine(std::string_view message);

  // Report state, for diagnostics and tests.
  static bool canTakeError();                       // true while no post is in flight
  static std::size_t pendingErrorCount();           // lines waiting for the next batch
  static std::vector<std::string> PendingErrors();  // a copy of those lines, oldest first
  static std::uint64_t droppedErrorCount();         // lines refused by a full queue since start
  // The newest RECENT_ERROR_COUNT report lines, oldest first, whether posted or not, and the number of
  // lines logged since start.
  static constexpr std::size_t RECENT_ERROR_COUNT = 20;
  static std::vector<std::string> RecentErrors();
  static std::uint64_t loggedErrorCount();
  // Back to the initial report state: empty queue, idle, counter 0, default context. Main thread,
  // with no post in flight that matters (an unfinished post is abandoned).
  static void ResetReportState();

 private:
  static void WriteInfo(std::string_view line);
  static void AddError(std::string errorStr);
  static bool DealWithReportError(std::string& postData);
  static void SendToHttpSvr(const std::string& postData);
  static void OnUploadStringCompleted();
};

#ifdef LOGGER_ON
#define VELDRIN_LOG(...) ::Logger::Log(__VA_ARGS__)
#define VELDRIN_LOG_TO_MAIN_THREAD(...) ::Logger::LogToMainThread(__VA_ARGS__)
#define VELDRIN_ASSERT(...) ::Logger::Assert(__VA_ARGS__)
#else
#define VELDRIN_LOG(...) ((void)0)
#define VELDRIN_LOG_TO_MAIN_THREAD(...) ((void)0)
#define VELDRIN_ASSERT(...) ((void)0)
#endif
