// LoggerHelper: the logger's pump on the main thread (a MonoSingleton, started first by the launch).
//
// - Any thread hands entries to the main thread with LogToMainThread: one append to backList under the
//   queue lock. Every frame the main thread exchanges backList and frontList under that lock (the
//   lists, not their contents) and works through frontList outside it: LOG_ERR entries become reports
//   (Logger::LogError), LOG entries are written as info lines in builds with LOGGER_ON and discarded
//   otherwise.
// - Init attaches LogHandler to the engine's log-message notification (once per process, so a helper
//   made again after DestroySelf does not report each engine error twice) and starts the repeating
//   report timer: CheckReport first after one second, then every second.
// - Every frame it also finishes the report post once its request is done (Logger::PollReportPost).
// The queue is one per process, so entries handed over while no helper exists wait for the next one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Console.h"
#include "framework/Common/MonoSingleton.h"

enum class LOG_TYPE : std::int32_t { LOG = 0, LOG_ERR = 1 };

struct log_info {
  LOG_TYPE type = LOG_TYPE::LOG;
  std::string msg;
};

class LoggerHelper : public MonoSingleton<LoggerHelper> {
 public:
  // Any thread, the scripts included.
  static void LogToMainThread(LOG_TYPE type, std::string msg);

  // Clears both queues, then the base's disposal. The log handler stays attached.
  void Dispose() override;

  // Handler of the engine's log messages: errors, assertions and exceptions become reports of
  // condition + " \n" + stackTrace; warnings and info lines are ignored. Any thread.
  static void LogHandler(std::string_view condition, std::string_view stackTrace, engine::LogType kind);

  // One tick of the report timer.
  void CheckReport();

 protected:
  void Init() override;
  void Update() override;

 private:
  static void Drain();
};
