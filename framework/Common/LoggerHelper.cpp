/*
 * Log entries reach Logger by two routes. Entries passed to LogToMainThread wait in the shared
 * queue until Update runs Drain on the next frame, while engine errors go from LogHandler straight
 * to Logger on whichever thread raised them. The same Update then polls the report post, and the
 * timer started in Init triggers the report check.
 */
#include "framework/Common/LoggerHelper.h"

#include <atomic>
#include <mutex>

#include "engine/core/Application.h"
#include "framework/Common/Logger.h"

namespace {

// Only a reservation: a 101st entry in one frame makes the vector grow, and nothing is dropped.
constexpr std::size_t kQueueCapacity = 100;

// One queue per process: producers on any thread append to back under the lock; the main thread
// exchanges the two lists under it and works on front outside it.
struct Queue {
  std::mutex lock;
  std::vector<log_info> backList;
  std::vector<log_info> frontList;
  Queue() {
    backList.reserve(kQueueCapacity);
    frontList.reserve(kQueueCapacity);
  }
};

Queue& queue() {
  static Queue* q = new Queue;  // never destroyed: other threads may hand over entries during exit
  return *q;
}

std::once_flag g_handlerAttached;

}  // namespace

void LoggerHelper::LogToMainThread(LOG_TYPE type, std::string msg) {
  Queue& q = queue();
  std::lock_guard guard(q.lock);
  q.backList.push_back(log_info{type, std::move(msg)});
}

void LoggerHelper::Init() {
  // In the editor neither the listener nor the timer is set up, yet Update still drains the queue.
  if (engine::Application::isEditor()) return;
  std::call_once(g_handlerAttached, [] {
    engine::Console::AddLogListener([](std::string_view condition, std::string_view stackTrace, engine::LogType kind) {
      LogHandler(condition, stackTrace, kind);
    });
  });
  InvokeRepeating([this] { CheckReport(); }, 1.0, 1.0);
}

void LoggerHelper::Dispose() {
  Queue& q = queue();
  {
    std::lock_guard guard(q.lock);
    q.backList.clear();
  }
  // Needs no lock, since only the main thread touches frontList, here and in Drain.
  q.frontList.clear();
  MonoSingleton<LoggerHelper>::Dispose();
}

void LoggerHelper::LogHandler(std::string_view condition, std::string_view stackTrace, engine::LogType kind) {
  if (engine::Application::isEditor()) return;
  if (kind != engine::LogType::Error && kind != engine::LogType::Assert && kind != engine::LogType::Exception) return;
  std::string text(condition);
  text += " \n";
  text += stackTrace;
  Logger::LogError(std::string_view(text));
}

void LoggerHelper::CheckReport() { Logger::CheckReportError(); }

void LoggerHelper::Update() {
  Drain();
  Logger::PollReportPost();
}

void LoggerHelper::Drain() {
  Queue& q = queue();
  {
    std::lock_guard guard(q.lock);
    // frontList is empty here because the previous Drain cleared it, so producers get back an
    // empty list that keeps its capacity. Entries logged while the loop below runs land in
    // backList and wait for the next frame.
    if (!q.backList.empty()) q.backList.swap(q.frontList);
  }
  if (q.frontList.empty()) return;
  for (const log_info& entry : q.frontList) {
    if (entry.type == LOG_TYPE::LOG_ERR) {
      Logger::LogError(std::string_view(entry.msg));
    } else {
#ifdef LOGGER_ON
      Logger::Log(std::string_view(entry.msg));
#endif
    }
  }
  q.frontList.clear();
}
