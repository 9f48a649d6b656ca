// DevServer: the local development server behind veldrin-serve. It serves the files of one folder over
// HTTP on 127.0.0.1 (GET and HEAD, keep-alive; a file answer carries an ETag and a Last-Modified from
// its size and modification time and honours one Range, with If-Range), logs every request, and
// injects the faults of its
// fault layer (HttpFaults) for tests and demos: fail the Nth request or a named file with a status,
// delay every response, cut a file's body short, and the hostile modes.
// Paths are resolved inside the root only: a request path with a ".." segment, a backslash or a NUL byte
// is answered 404 without touching the file system.
// Start() binds (port 0 = any free port) and serves on worker threads until Stop() or destruction.
// Fault setters and the log are safe from any thread; Start/Stop belong to the owning thread.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/veldrin-serve/HttpFaults.h"

namespace httplib {
class Server;
}

namespace veldrin::serve {

class DevServer {
 public:
  struct Options {
    std::string root;  // folder served at "/"
    std::string host = "127.0.0.1";
    int port = 0;              // 0: any free port
    int keepAliveSeconds = 5;  // idle time before a kept-alive connection is closed; Stop() waits
                               // for open connections up to this long
  };

  explicit DevServer(Options options);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Binds and starts serving; false (nothing started) when the port cannot be bound.
  bool Start();
  void Stop();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/"
  std::string baseUrl() const;

  // Faults. Requests are numbered from 1 in arrival order since Start (or ResetRequestCount).
  void FailNthRequest(int n, int status);
  // Fails requests for `path` (relative to the root, no leading "/"); times < 0: every time.
  void FailFile(const std::string& path, int status, int times = -1);
  void SetDelayMs(int ms);
  // Sends only the first `bytes` bytes of `path` (every path when empty), then closes the connection.
  void CutBodyShort(const std::string& path, std::size_t bytes);
  // Answers for `path` (every path when empty) misbehave as `mode` says.
  void Hostile(const std::string& path, HttpFaults::Mode mode);
  HttpFaults& faults() { return faults_; }
  void ClearFaults();
  void ResetRequestCount();

  // Answers GET requests for `path` (relative to the root, no leading "/") with what `responder` gives
  // instead of a file; the request's query parameters are passed in. The fault rules apply as to files.
  // Set before Start.
  struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
  };
  using Responder = std::function<Reply(const std::multimap<std::string, std::string>& query)>;
  void Route(std::string path, Responder responder);
  // Answers GET requests for every path (relative to the root) that `match` accepts and no Route names,
  // the same way; the first accepting matcher answers. Set before Start.
  void RouteWhere(std::function<bool(const std::string& path)> match, Responder responder);

  int requestCount() const { return requestCount_.load(); }
  // One line per request: "GET /path 200 1234".
  std::vector<std::string> requestLog() const;
  // Called with each log line on a serving thread, one call at a time (default: none). Set before Start.
  std::function<void(const std::string&)> onLog;

 private:
  void Handle(const void* request, void* response);
  const Responder* FindRoute(const std::string& rel) const;
  void Log(const std::string& line);

  Options options_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> requestCount_{0};

  HttpFaults faults_;
  mutable std::mutex lock_;  // guards the log
  std::vector<std::string> log_;
  std::map<std::string, Responder> routes_;
  std::vector<std::pair<std::function<bool(const std::string&)>, Responder>> matchedRoutes_;
};

}  // namespace veldrin::serve
