// HttpTestServer: an in-process HTTP server on 127.0.0.1 with a free port, for tests of downloads and
// posts. Serves static bodies by exact path and folders by path prefix; anything else answers 404.
// Records every request (method, path, body, headers, client port) and injects the faults of
// veldrin-serve's fault layer (HttpFaults): fail the Nth request or a path with a status, delay answers,
// cut a body short, and the hostile modes (endless body, silence, drip, wrong lengths, redirect loops,
// huge headers, lying zips). It can also serve HTTPS with a given certificate. Configure from the
// test's thread at any time; the server runs its own threads and every member is thread-safe.
// Stopping (destruction) cuts every wait short.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/veldrin-serve/HttpFaults.h"

namespace testing_support {

class HttpTestServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::string body;
    std::multimap<std::string, std::string> headers;
    int remotePort = 0;
    std::string target;  // the request target as sent: path and query, still percent-encoded
    std::string header(const std::string& name) const;
  };

  // Plain HTTP.
  HttpTestServer();
  // HTTPS with the given certificate and key (PEM files, see TestCertificate).
  struct Tls {
    std::string certPath;
    std::string keyPath;
  };
  explicit HttpTestServer(const Tls& tls);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>" (https for a TLS server) followed by path (which should start with '/').
  std::string url(const std::string& path = "/") const;

  // GET (and HEAD) of exactly path answers body.
  void Serve(const std::string& path, std::string body, std::string contentType = "application/octet-stream",
             int status = 200);
  // GET of prefix + relative path answers that file below folder (no escaping the folder).
  void ServeFolder(const std::string& prefix, const std::filesystem::path& folder);
  // POST (or PUT) to path answers status with reply; the body is recorded like every request.
  void AcceptPost(const std::string& path, int status = 200, std::string reply = "");

  // Faults. n counts every request the server receives, from 1.
  void FailNth(int n, int status);
  // The next `times` requests of path (negative: all) answer status.
  void FailPath(const std::string& path, int status, int times = -1);
  // Answers to path (empty: every path) wait this long first.
  void Delay(const std::string& path, std::chrono::milliseconds delay);
  // Answers to path send only the first `bytes` bytes of their body, then close the connection.
  void CutShort(const std::string& path, std::size_t bytes);
  using Mode = veldrin::serve::HttpFaults::Mode;
  // Answers to path (empty: every path) misbehave as `mode` says.
  void Hostile(const std::string& path, Mode mode);
  void ClearFaults();
  // The fault layer itself (drip interval and the rest).
  veldrin::serve::HttpFaults& faults();

  std::vector<Request> requests() const;
  std::size_t requestCount() const;
  // Requests to path, in arrival order.
  std::vector<Request> requestsTo(const std::string& path) const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testing_support
