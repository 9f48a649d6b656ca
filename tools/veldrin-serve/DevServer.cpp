#include "tools/veldrin-serve/DevServer.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace veldrin::serve {

namespace {

bool SafeRequestPath(const std::string& p) {
  if (p.find('\\') != std::string::npos || p.find('\0') != std::string::npos) return false;
  std::size_t pos = 0;
  while (pos <= p.size()) {
    std::size_t end = p.find('/', pos);
    if (end == std::string::npos) end = p.size();
    if (p.compare(pos, end - pos, "..") == 0 && end - pos == 2) return false;
    pos = end + 1;
  }
  return true;
}

}  // namespace

DevServer::DevServer(Options options) : options_(std::move(options)) {}

DevServer::~DevServer() { Stop(); }

bool DevServer::Start() {
  if (server_) return true;
  auto server = std::make_unique<httplib::Server>();
  server->set_keep_alive_max_count(100000);
  server->set_keep_alive_timeout(options_.keepAliveSeconds);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(&req, &res); };
  server->Get(".*", handler);
  int port = options_.port == 0 ? server->bind_to_any_port(options_.host)
                                : (server->bind_to_port(options_.host, options_.port) ? options_.port : -1);
  if (port <= 0) return false;
  port_ = port;
  requestCount_ = 0;
  server_ = std::move(server);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([s = server_.get(), ended] {
    s->listen_after_bind();
    *ended = true;
  });
  // Stop() must not race the start of the accept loop (a stop before it would be lost).
  while (!server_->is_running() && !*ended) std::this_thread::yield();
  return true;
}

void DevServer::Stop() {
  if (!server_) return;
  server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

std::string DevServer::baseUrl() const { return "http://" + options_.host + ":" + std::to_string(port_) + "/"; }

void DevServer::FailNthRequest(int n, int status) {
  std::lock_guard g(lock_);
  failNth_ = n;
  failNthStatus_ = status;
}

void DevServer::FailFile(const std::string& path, int status, int times) {
  std::lock_guard g(lock_);
  fileFaults_[path] = {status, times};
}

void DevServer::SetDelayMs(int ms) {
  std::lock_guard g(lock_);
  delayMs_ = ms;
}

void DevServer::CutBodyShort(const std::string& path, std::size_t bytes) {
  std::lock_guard g(lock_);
  if (path.empty()) {
    cutAll_ = true;
    cutAllBytes_ = bytes;
  } else {
    cuts_[path] = bytes;
  }
}

void DevServer::ClearFaults() {
  std::lock_guard g(lock_);
  failNth_ = 0;
  fileFaults_.clear();
  delayMs_ = 0;
  cutAll_ = false;
  cuts_.clear();
}

void DevServer::ResetRequestCount() { requestCount_ = 0; }

std::vector<std::string> DevServer::requestLog() const {
  std::lock_guard g(lock_);
  return log_;
}

void DevServer::Log(std::string line) {
  // Called with lock_ held.
  log_.push_back(line);
  if (onLog) onLog(line);
}

void DevServer::Handle(const void* request, void* response) {
  const auto& req = *static_cast<const httplib::Request*>(request);
  auto& res = *static_cast<httplib::Response*>(response);
  const int number = ++requestCount_;
  std::string rel = req.path.empty() ? std::string() : req.path.substr(1);

  // Handlers run one at a time (the delay aside): the request log and the fault rules stay in order,
  // and the server's worker threads never touch a response at the same time.
  std::unique_lock g(lock_);
  if (delayMs_ > 0) {
    const int delay = delayMs_;
    g.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    g.lock();
  }
  int status = 0;
  if (failNth_ > 0 && number == failNth_) status = failNthStatus_;
  auto f = fileFaults_.find(rel);
  if (status == 0 && f != fileFaults_.end() && f->second.times != 0) {
    status = f->second.status;
    if (f->second.times > 0) --f->second.times;
  }
  bool cut = false;
  std::size_t cutBytes = 0;
  auto c = cuts_.find(rel);
  if (c != cuts_.end()) {
    cut = true;
    cutBytes = c->second;
  } else if (cutAll_) {
    cut = true;
    cutBytes = cutAllBytes_;
  }

  auto logLine = [&](int code, std::size_t size) {
    Log(req.method + " " + req.path + " " + std::to_string(code) + " " + std::to_string(size));
  };
  if (status != 0) {
    res.status = status;
    res.set_content("injected failure", "text/plain");
    logLine(status, 0);
    return;
  }
  std::error_code ec;
  std::filesystem::path file = std::filesystem::path(options_.root) / rel;
  if (rel.empty() || !SafeRequestPath(rel) || !std::filesystem::is_regular_file(file, ec)) {
    res.status = 404;
    res.set_content("not found", "text/plain");
    logLine(404, 0);
    return;
  }
  std::ifstream in(file, std::ios::binary);
  auto body = std::make_shared<std::string>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  res.status = 200;
  if (cut && cutBytes < body->size()) {
    const std::size_t total = body->size();
    res.set_content_provider(total, "application/octet-stream",
                             [body, cutBytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset >= cutBytes) return false;  // abort: the client sees a short body
                               sink.write(body->data() + offset, cutBytes - offset);
                               return true;
                             });
    logLine(200, cutBytes);
    return;
  }
  logLine(200, body->size());
  res.set_content(*body, "application/octet-stream");
}

}  // namespace veldrin::serve
