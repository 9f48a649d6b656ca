/*
 * Answers each GET or HEAD request from one handler, which numbers it, lets the fault layer answer
 * first, then tries the registered routes and last a file under the root. Normal bodies pass
 * through the fault layer again on the way out, so it can alter them, and each request ends in one
 * log line. Handlers run on the HTTP library's worker threads: the counter is atomic and the log
 * has a lock, but the routes and onLog have none and must be set before Start.
 */
#include "tools/veldrin-serve/DevServer.h"

#include <httplib.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/veldrin-serve/HttpListen.h"

namespace veldrin::serve {

namespace {

// Compares whole segments between slashes, so "a/../b" is refused while "a..b" and "..." pass.
bool SafeRequestPath(const std::string& p) {
  if (p.find('\\') != std::string::npos || p.find('\0') != std::string::npos) return false;
  std::size_t pos = 0;
  // pos may equal the size once, for the empty segment after a trailing slash; the next step moves
  // past the end and stops the loop.
  while (pos <= p.size()) {
    std::size_t end = p.find('/', pos);
    if (end == std::string::npos) end = p.size();
    if (p.compare(pos, end - pos, "..") == 0 && end - pos == 2) return false;
    pos = end + 1;
  }
  return true;
}

// A file's validators from its size and modification time, as static file servers give them.
HttpFaults::Validators FileValidators(const std::filesystem::path& file) {
  // A file that cannot be read here gives empty validators, not an error.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  // The tag is the modification time in nanoseconds and the size, both in hexadecimal: 1 second
  // and 255 bytes give "3b9aca00-ff", quotes included. Two writes within one second thus still
  // differ, which the date below cannot show.
  char etag[64];
  std::snprintf(etag, sizeof etag, "\"%llx-%llx\"",
                static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                    static_cast<unsigned long long>(st.st_mtim.tv_nsec),
                static_cast<unsigned long long>(st.st_size));
  char date[64];
  std::tm tm{};
  ::gmtime_r(&st.st_mtim.tv_sec, &tm);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return {etag, date};
}

}  // namespace

DevServer::DevServer(Options options) : options_(std::move(options)) {}

DevServer::~DevServer() { Stop(); }

bool DevServer::Start() {
  if (server_) return true;
  // The server stays local until it listens, so a failed Start leaves server_ null and can be
  // tried again.
  auto server = std::make_unique<httplib::Server>();
  server->set_keep_alive_max_count(100000);
  // Without it a small answer on a kept-alive connection waits for the client's delayed ACK (~40 ms)
  // between its header and body writes.
  server->set_tcp_nodelay(true);
  server->set_keep_alive_timeout(options_.keepAliveSeconds);
  // Handle takes untyped pointers so that the header needs no httplib types beyond a forward
  // declaration.
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(&req, &res); };
  // The pattern matches every path, and httplib sends HEAD requests to the GET handlers too.
  server->Get(".*", handler);
  const int port = ListenInBackground(*server, options_.host, options_.port, thread_);
  if (port <= 0) return false;
  port_ = port;
  requestCount_ = 0;
  server_ = std::move(server);
  return true;
}

void DevServer::Stop() {
  if (!server_) return;
  faults_.Stop();
  StopListening(*server_, thread_);
  // Released only after StopListening, which still works on the server and its thread.
  server_.reset();
}

// Meaningful only after a successful Start, which fills in the port actually bound.
std::string DevServer::baseUrl() const { return "http://" + options_.host + ":" + std::to_string(port_) + "/"; }

namespace {
// Fault paths are given relative to the root; the fault layer keys on request paths.
std::string RequestPath(const std::string& rel) { return rel.empty() ? rel : "/" + rel; }
}  // namespace

void DevServer::FailNthRequest(int n, int status) { faults_.FailNth(n, status); }

void DevServer::FailFile(const std::string& path, int status, int times) {
  faults_.FailPath(RequestPath(path), status, times);
}

void DevServer::SetDelayMs(int ms) { faults_.Delay("", std::chrono::milliseconds(ms)); }

// An empty path stays empty and does not become "/", which keeps its meaning of every path.
void DevServer::CutBodyShort(const std::string& path, std::size_t bytes) { faults_.CutShort(RequestPath(path), bytes); }

void DevServer::Hostile(const std::string& path, HttpFaults::Mode mode) { faults_.Hostile(RequestPath(path), mode); }

void DevServer::ClearFaults() { faults_.ClearFaults(); }

void DevServer::Route(std::string path, Responder responder) { routes_[std::move(path)] = std::move(responder); }

void DevServer::RouteWhere(std::function<bool(const std::string&)> match, Responder responder) {
  matchedRoutes_.emplace_back(std::move(match), std::move(responder));
}

// An exact name wins over the matchers, which are tried in the order they were added. The pointer
// leads into the containers, so it holds only while no route is added.
const DevServer::Responder* DevServer::FindRoute(const std::string& rel) const {
  if (auto route = routes_.find(rel); route != routes_.end()) return &route->second;
  for (const auto& [match, responder] : matchedRoutes_) {
    if (match(rel)) return &responder;
  }
  return nullptr;
}

void DevServer::ResetRequestCount() { requestCount_ = 0; }

std::vector<std::string> DevServer::requestLog() const {
  std::lock_guard g(lock_);
  return log_;
}

// onLog runs with the lock held, which keeps its calls one at a time; a callback that called
// requestLog() would therefore block on the same mutex.
void DevServer::Log(const std::string& line) {
  std::lock_guard g(lock_);
  log_.push_back(line);
  if (onLog) onLog(line);
}

void DevServer::Handle(const void* request, void* response) {
  const auto& req = *static_cast<const httplib::Request*>(request);
  auto& res = *static_cast<httplib::Response*>(response);
  // The increment and the read are one atomic step, so requests arriving together get different
  // numbers, the first being 1.
  const int number = ++requestCount_;
  std::string rel = req.path.empty() ? std::string() : req.path.substr(1);

  auto logLine = [&](int code, std::size_t size) {
    Log(req.method + " " + req.path + " " + std::to_string(code) + " " + std::to_string(size));
  };
  int status = 0;
  // When this returns true the answer is already filled in, and neither a route nor a file is
  // looked up.
  if (faults_.Before(req, res, number, status)) {
    logLine(status, 0);
    return;
  }
  if (const Responder* route = FindRoute(rel)) {
    Reply reply = (*route)(req.params);
    // Only a 200 reply goes through Send; another status is set directly, without the changes Send
    // makes to bodies.
    if (reply.status == 200) {
      logLine(200, faults_.Send(req, res, std::move(reply.body), reply.contentType));
    } else {
      res.status = reply.status;
      res.set_content(reply.body, reply.contentType);
      logLine(reply.status, reply.body.size());
    }
    return;
  }
  // With an error code, a file system failure makes the test below false and ends in 404 instead
  // of an exception.
  std::error_code ec;
  std::filesystem::path file = std::filesystem::path(options_.root) / rel;
  if (rel.empty() || !SafeRequestPath(rel) || !std::filesystem::is_regular_file(file, ec)) {
    res.status = 404;
    res.set_content("not found", "text/plain");
    logLine(404, 0);
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t sent =
      faults_.Send(req, res, std::move(body), "application/octet-stream", 200, FileValidators(file));
  // Logs res.status, not 200, because Send may have changed it, for example for a Range.
  logLine(res.status, sent);
}

}  // namespace veldrin::serve
