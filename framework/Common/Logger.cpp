#include "framework/Common/Logger.h"

#include <array>
#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/Console.h"
#include "engine/core/Profiler.h"
#include "engine/core/SystemInfo.h"
#include "engine/web/WebRequest.h"
#include "framework/Common/LoggerHelper.h"
#include "framework/Common/URLSetting.h"

namespace {

constexpr std::string_view kReportTemplate =
    "clientversion:{0} uid: {1} device:{2} ip:{3} platname:{4} platChannel:{5} scenename:{6} "
    "debug_build_ver:{7} \n {8} ";
constexpr std::string_view kBatchLineEnd = " | \n";
constexpr std::string_view kDroppedMessage = "Logger: report queue full, {0} error reports dropped";

// The seven context strings. Written by any code, read by every LogError on any thread.
struct Context {
  std::mutex lock;
  std::string clientVerstion;
  std::string loginUid;
  std::string localIP;
  std::string platName;
  std::string sceneName = "Launch";
  std::string DEBUG_BUILD_VER = "ZEB_ALPHA_1";
  std::string platChannel = "outnet";
};

// The report queue and batching state; one lock guards all of it.
struct Reports {
  std::mutex lock;
  std::vector<std::string> m_errorList;
  bool m_canTakeError = true;
  std::int32_t counter = 0;
  std::string sb;
  std::uint64_t droppedSinceBatch = 0;
  std::uint64_t droppedTotal = 0;
  // The newest report lines, kept after their batch is posted; `recentNext` is where the next one goes.
  std::vector<std::string> recent;
  std::size_t recentNext = 0;
  std::uint64_t loggedTotal = 0;
};

// The state is never destroyed: threads may still report while the process exits.
Context& context() {
  static Context* c = new Context;
  return *c;
}

Reports& reports() {
  static Reports* r = new Reports;
  return *r;
}

// The post in flight; created, polled and released on the main thread only.
std::shared_ptr<engine::WebRequest>& postInFlight() {
  static auto* request = new std::shared_ptr<engine::WebRequest>;
  return *request;
}

std::string read(std::string Context::*field) {
  Context& c = context();
  std::lock_guard guard(c.lock);
  return c.*field;
}

void write(std::string Context::*field, std::string v) {
  Context& c = context();
  std::lock_guard guard(c.lock);
  c.*field = std::move(v);
}

}  // namespace

std::string Logger::Format(std::string_view s, std::span<const std::string> p) {
  if (p.empty()) return std::string(s);
  return veldrin::FormatComposite(s, p);
}

void Logger::WriteInfo(std::string_view line) { engine::Console::Write(engine::LogType::Log, line); }

void Logger::Log(std::string_view s) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line(stamp);
  line += " -- ";
  line += s;
  WriteInfo(line);
}

void Logger::LogToMainThread(std::string_view s) { LoggerHelper::LogToMainThread(LOG_TYPE::LOG, std::string(s)); }

void Logger::LogErrorToMainThread(std::string_view s) {
  LoggerHelper::LogToMainThread(LOG_TYPE::LOG_ERR, std::string(s));
}

void Logger::Assert(bool condition, std::string_view s) {
  if (condition) return;
  std::string message = "Assert failed! Message:\n";
  message += s;
  LogError(std::string_view(message));
}

std::string Logger::BuildReportLine(std::string_view message) {
  std::array<std::string, 9> args;
  {
    Context& c = context();
    std::lock_guard guard(c.lock);
    args[0] = c.clientVerstion;
    args[1] = c.loginUid;
    args[3] = c.localIP;
    args[4] = c.platName;
    args[5] = c.platChannel;
    args[6] = c.sceneName;
    args[7] = c.DEBUG_BUILD_VER;
  }
  args[2] = engine::SystemInfo::deviceModel() + "/" + engine::SystemInfo::deviceUniqueIdentifier();
  args[8] = std::string(message);
  return veldrin::FormatComposite(kReportTemplate, args);
}

void Logger::LogError(std::string_view s) { AddError(BuildReportLine(s)); }

namespace {
std::atomic<void (*)(const std::string&)> reportObserver{nullptr};
}  // namespace

void Logger::SetReportObserver(void (*observer)(const std::string& line)) { reportObserver = observer; }

void Logger::AddError(std::string errorStr) {
  if (errorStr.empty()) return;
  if (auto* observe = reportObserver.load()) observe(errorStr);
  Reports& r = reports();
  std::lock_guard guard(r.lock);
  ++r.loggedTotal;
  if (r.recent.size() < RECENT_ERROR_COUNT) {
    r.recent.push_back(errorStr);
  } else {
    r.recent[r.recentNext] = errorStr;
  }
  r.recentNext = (r.recentNext + 1) % RECENT_ERROR_COUNT;
  if (r.m_errorList.size() >= MAX_ERROR_COUNT) {
    ++r.droppedSinceBatch;
    ++r.droppedTotal;
    return;
  }
  r.m_errorList.push_back(std::move(errorStr));
}

void Logger::LogStackTrace(std::string_view str) {
  // The engine gives one frame per line, innermost first, starting at our caller; no frame carries a
  // source file name here, so the file part of each line stays empty.
  const std::string stack = engine::Console::CaptureStackTrace(1);
  std::string text(str);
  text += "\r\n";
  std::size_t at = 0;
  while (at < stack.size()) {
    std::size_t end = stack.find('\n', at);
    if (end == std::string::npos) end = stack.size();
    if (end > at) text += veldrin::FormatWith("{0} {1}\r\n", "", stack.substr(at, end - at));
    at = end + 1;
  }
  LogError(std::string_view(text));
}

void Logger::CheckReportError() {
  PollReportPost();
  std::string postData;
  {
    Reports& r = reports();
    std::lock_guard guard(r.lock);
    r.counter += 1;
    if (r.counter % 5 != 0) return;
    if (!r.m_canTakeError) return;
    DealWithReportError(postData);
    if (r.counter > 1000) r.counter = 0;
  }
  // The post starts outside the lock, so producers never wait for the network layer.
  if (!postData.empty()) SendToHttpSvr(postData);
}

// Called with the report lock held. Moves the pending lines into one batch text and marks the state
// as posting; answers false (and changes nothing) when there is nothing to send or nowhere to send it.
bool Logger::DealWithReportError(std::string& postData) {
  Reports& r = reports();
  if (r.m_errorList.empty()) return false;
  // Without an address the post cannot be made: keep every line and stay idle, so the first due tick
  // after the scripts set the address sends them.
  if (URLSetting::REPORT_ERROR_URL.empty()) return false;
  r.m_canTakeError = false;
  r.counter = 0;
  r.sb.clear();
  for (const std::string& line : r.m_errorList) {
    r.sb += line;
    r.sb += kBatchLineEnd;
  }
  r.m_errorList.clear();
  if (r.droppedSinceBatch > 0) {
    const std::string note = veldrin::FormatWith(kDroppedMessage, r.droppedSinceBatch);
    r.droppedSinceBatch = 0;
    // Lock order: the report lock, then the context lock; nothing takes them the other way round.
    r.sb += BuildReportLine(note);
    r.sb += kBatchLineEnd;
  }
  postData = r.sb;
  return true;
}

void Logger::SendToHttpSvr(const std::string& postData) {
  if (postData.empty()) return;
  auto& request = postInFlight();
  // The body is plain UTF-8 text, so it is declared as such (a form type would let servers cap it).
  request = engine::WebRequest::Post(URLSetting::REPORT_ERROR_URL, postData, "text/plain; charset=utf-8");
  if (!request) {
    OnUploadStringCompleted();
    return;
  }
  request->set_timeout(REPORT_POST_TIMEOUT);
  request->SendWebRequest();
}

void Logger::PollReportPost() {
  auto& request = postInFlight();
  if (!request || !request->isDone()) return;
  // The outcome and the reply are not looked at: success and failure both end the post.
  request.reset();
  OnUploadStringCompleted();
}

void Logger::OnUploadStringCompleted() {
  Reports& r = reports();
  std::lock_guard guard(r.lock);
  r.m_canTakeError = true;
}

std::string Logger::useMemory() {
  const std::int64_t used = engine::Profiler::usedHeapSizeLong();
  return useMemory(used > 0 ? static_cast<std::uint64_t>(used) : 0);
}

std::string Logger::useMemory(std::uint64_t usedHeapBytes) {
  return std::to_string(usedHeapBytes / (1024u * 1024u)) + " mb";
}

bool Logger::canTakeError() {
  Reports& r = reports();
  std::lock_guard guard(r.lock);
  return r.m_canTakeError;
}

std::size_t Logger::pendingErrorCount() {
  Reports& r = reports();
  std::lock_guard guard(r.lock);
  return r.m_errorList.size();
}

std::vector<std::string> Logger::PendingErrors() {
  Reports& r = reports();
  std::lock_guard guard(r.lock);
  return r.m_errorList;
}

std::vector<std::string> Logger::RecentErrors() {
  Reports& r = reports();
  std::lock_guard guard(r.lock);
  std::vector<std::string> lines;
  lines.reserve(r.recent.size());
  const std::size_t start = r.recent.size() < RECENT_ERROR_COUNT ? 0 : r.recentNext;
  for (std::size_t i = 0; i < r.recent.size(); ++i) lines.push_back(r.recent[(start + i) % r.recent.size()]);
  return lines;
}

std::uint64_t Logger::loggedErrorCount() {
  Reports& r = reports();
  std::lock_guard guard(r.lock);
  return r.loggedTotal;
}

std::uint64_t Logger::droppedErrorCount() {
  Reports& r = reports();
  std::lock_guard guard(r.lock);
  return r.droppedTotal;
}

void Logger::ResetReportState() {
  postInFlight().reset();
  {
    Reports& r = reports();
    std::lock_guard guard(r.lock);
    r.m_errorList.clear();
    r.m_canTakeError = true;
    r.counter = 0;
    r.sb.clear();
    r.droppedSinceBatch = 0;
    r.droppedTotal = 0;
    r.recent.clear();
    r.recentNext = 0;
    r.loggedTotal = 0;
  }
  Context& c = context();
  std::lock_guard guard(c.lock);
  c.clientVerstion.clear();
  c.loginUid.clear();
  c.localIP.clear();
  c.platName.clear();
  c.sceneName = "Launch";
  c.DEBUG_BUILD_VER = "ZEB_ALPHA_1";
  c.platChannel = "outnet";
}

std::string Logger::clientVerstion() { return read(&Context::clientVerstion); }
void Logger::set_clientVerstion(std::string v) { write(&Context::clientVerstion, std::move(v)); }
std::string Logger::loginUid() { return read(&Context::loginUid); }
void Logger::set_loginUid(std::string v) { write(&Context::loginUid, std::move(v)); }
std::string Logger::localIP() { return read(&Context::localIP); }
void Logger::set_localIP(std::string v) { write(&Context::localIP, std::move(v)); }
std::string Logger::platName() { return read(&Context::platName); }
void Logger::set_platName(std::string v) { write(&Context::platName, std::move(v)); }
std::string Logger::sceneName() { return read(&Context::sceneName); }
void Logger::set_sceneName(std::string v) { write(&Context::sceneName, std::move(v)); }
std::string Logger::DEBUG_BUILD_VER() { return read(&Context::DEBUG_BUILD_VER); }
void Logger::set_DEBUG_BUILD_VER(std::string v) { write(&Context::DEBUG_BUILD_VER, std::move(v)); }
std::string Logger::platChannel() { return read(&Context::platChannel); }
void Logger::set_platChannel(std::string v) { write(&Context::platChannel, std::move(v)); }
