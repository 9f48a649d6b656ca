/*
 * Runs an httplib server on its own thread and answers requests from tables the test fills in. The
 * constructor returns once the accept loop runs; from then on pool threads enter Impl::Handle,
 * which records the request, gives the fault layer the first chance to answer, and otherwise looks
 * up a body and sends it through that layer. One mutex guards the log and the tables and is
 * released around those fault layer calls. Destruction ends the fault waits, then the server and
 * its connections, and joins the thread last.
 */
#include "tests/common/HttpTestServer.h"

#include "tools/veldrin-serve/HttpFaults.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {
struct StaticBody {
  std::string body;
  std::string contentType;
  int status;
};
struct PostRoute {
  int status;
  std::string reply;
};

// Refuses a leading '/', because folder / rel would then drop the folder, and any segment that is
// exactly "..". So "a/../b" is refused while "a..b" passes. An empty path is refused too.
bool SafeRelative(const std::string& rel) {
  if (rel.empty() || rel.front() == '/' || rel.find('\\') != std::string::npos) return false;
  std::stringstream ss(rel);
  std::string seg;
  while (std::getline(ss, seg, '/'))
    if (seg == "..") return false;
  return true;
}
}  // namespace

// Compares names without regard to case. The size check comes first because this form of
// std::equal would read past a shorter name. With repeated headers the first match wins, and an
// absent header looks the same as an empty one.
std::string HttpTestServer::Request::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (k.size() == name.size() &&
        std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return v;
  return {};
}

// Shuts down the connections this server accepted (local port = port, connected to a peer), so kept-alive
// connections end at once instead of after their idle time-out. Called after stop(), when no new
// connection can be accepted.
static void ShutdownAcceptedConnections(int port) {
  // With ec, failing to open the directory gives an empty loop instead of an exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    sockaddr_storage local{}, peer{};
    socklen_t len = sizeof local, plen = sizeof peer;
    // Fails for descriptors that are not sockets, such as files and pipes. Only IPv4 matters
    // because the server binds 127.0.0.1.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.ss_family != AF_INET) continue;
    // A client in this same process has the server's port as its peer port, not its local one, so
    // its end is passed over here.
    if (ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) != port) continue;
    // The listening socket shares the local port but has no peer. Accepted connections are shut
    // down rather than closed, since httplib still owns their descriptors.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) continue;
    ::shutdown(fd, SHUT_RDWR);
  }
}

struct HttpTestServer::Impl {
  // Must stay declared before server, which is bound to *owned during construction.
  std::unique_ptr<httplib::Server> owned;
  httplib::Server& server;
  bool tls;
  explicit Impl(std::unique_ptr<httplib::Server> s, bool isTls) : owned(std::move(s)), server(*owned), tls(isTls) {}
  std::thread thread;
  int port = 0;

  mutable std::mutex lock;  // guards the request log and the routes
  int count = 0;
  std::vector<Request> log;
  std::map<std::string, StaticBody> statics;
  std::vector<std::pair<std::string, std::filesystem::path>> folders;
  std::map<std::string, PostRoute> posts;
  veldrin::serve::HttpFaults faults;

  void Handle(const httplib::Request& req, httplib::Response& res) {
    // Logging and counting share one locked step, so concurrent requests get distinct indexes in
    // log order. Requests that a fault answers are logged as well.
    std::unique_lock g(lock);
    Request r{req.method, req.path, req.body, {}, req.remote_port, req.target};
    for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
    log.push_back(std::move(r));
    const int index = ++count;
    // The fault layer may hold a request for a long time, and other requests and the test must
    // still get the lock meanwhile.
    g.unlock();
    int logged = 0;
    if (faults.Before(req, res, index, logged)) return;
    g.lock();

    std::string body;
    std::string type = "application/octet-stream";
    int status = 404;
    // POST and PUT look only in posts, so one path can have a posted reply and a static body.
    // Other methods, DELETE included, use the static bodies and folders.
    if (req.method == "POST" || req.method == "PUT") {
      if (auto it = posts.find(req.path); it != posts.end()) {
        status = it->second.status;
        body = it->second.reply;
        type = "text/plain";
      }
    } else if (auto it = statics.find(req.path); it != statics.end()) {
      status = it->second.status;
      body = it->second.body;
      type = it->second.contentType;
    } else {
      // Folders are tried in the order they were added, and a refused path or unreadable file
      // moves on to the next. Prefix "/files/" turns "/files/a/b.txt" into "a/b.txt"; prefix
      // "/files" would leave "/a/b.txt", which SafeRelative refuses.
      for (const auto& [prefix, folder] : folders) {
        if (req.path.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rel = req.path.substr(prefix.size());
        if (!SafeRelative(rel)) continue;
        std::ifstream in(folder / rel, std::ios::binary);
        if (!in || std::filesystem::is_directory(folder / rel)) continue;
        std::ostringstream s;
        s << in.rdbuf();
        body = s.str();
        status = 200;
        break;
      }
    }
    // body and type are copies by now, so the test may replace a route while this answer is being
    // sent.
    g.unlock();
    // A configured 404 with its own body skips this branch and goes through faults.Send like other
    // answers.
    if (status == 404 && body.empty()) {
      res.status = status;
      res.set_content("not found", "text/plain");
      return;
    }
    veldrin::serve::HttpFaults::Validators validators;
    // The tag is computed from the body, so it follows the content when a route is replaced.
    if (status == 200) validators.etag = veldrin::serve::HttpFaults::ContentTag(body);
    faults.Send(req, res, std::move(body), type, status, validators);
  }
};

// An empty certPath selects plain HTTP.
HttpTestServer::HttpTestServer() : HttpTestServer(Tls{}) {}

HttpTestServer::HttpTestServer(const Tls& tls) {
  if (tls.certPath.empty()) {
    impl_ = std::make_unique<Impl>(std::make_unique<httplib::Server>(), false);
  } else {
    impl_ =
        std::make_unique<Impl>(std::make_unique<httplib::SSLServer>(tls.certPath.c_str(), tls.keyPath.c_str()), true);
    if (!impl_->server.is_valid()) throw std::runtime_error("HttpTestServer: bad certificate or key");
  }
  // The handlers keep this raw pointer. It stays valid because Impl lives on the heap until the
  // destructor has joined the server thread.
  Impl* im = impl_.get();
  auto handler = [im](const httplib::Request& req, httplib::Response& res) { im->Handle(req, res); };
  im->server.Get(".*", handler);
  im->server.Post(".*", handler);
  im->server.Put(".*", handler);
  im->server.Delete(".*", handler);
  // Every kept-alive connection holds a thread: have enough for many clients at once.
  im->server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  im->server.set_keep_alive_max_count(100000);
  im->server.set_keep_alive_timeout(60);  // a loaded machine must not split a kept-alive run
  im->server.set_tcp_nodelay(true);
  // Binding before the thread starts makes the port known, and a failure throwable, while no other
  // thread exists to clean up.
  im->port = im->server.bind_to_any_port("127.0.0.1");
  if (im->port <= 0) throw std::runtime_error("HttpTestServer: cannot bind 127.0.0.1");
  im->thread = std::thread([im] { im->server.listen_after_bind(); });
  // stop() is ignored until the accept loop runs, so wait for it before anyone can stop the server.
  while (!im->server.is_running()) std::this_thread::yield();
}

HttpTestServer::~HttpTestServer() {
  // Order matters: handlers waiting in the fault layer are released first, then accepting stops,
  // then idle connections are cut. Otherwise the join could wait out the 60-second keep-alive
  // time-out.
  impl_->faults.Stop();
  impl_->server.stop();
  ShutdownAcceptedConnections(impl_->port);
  if (impl_->thread.joinable()) impl_->thread.join();
}

int HttpTestServer::port() const { return impl_->port; }

std::string HttpTestServer::url(const std::string& path) const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port) + path;
}

// Serving the same path again replaces its body, type and status for later requests.
void HttpTestServer::Serve(const std::string& path, std::string body, std::string contentType, int status) {
  std::lock_guard g(impl_->lock);
  impl_->statics[path] = {std::move(body), std::move(contentType), status};
}

void HttpTestServer::ServeFolder(const std::string& prefix, const std::filesystem::path& folder) {
  std::lock_guard g(impl_->lock);
  impl_->folders.emplace_back(prefix, folder);
}

void HttpTestServer::AcceptPost(const std::string& path, int status, std::string reply) {
  std::lock_guard g(impl_->lock);
  impl_->posts[path] = {status, std::move(reply)};
}

// The reference is valid only as long as this server.
veldrin::serve::HttpFaults& HttpTestServer::faults() { return impl_->faults; }

void HttpTestServer::FailNth(int n, int status) { impl_->faults.FailNth(n, status); }

void HttpTestServer::FailPath(const std::string& path, int status, int times) {
  impl_->faults.FailPath(path, status, times);
}

void HttpTestServer::Delay(const std::string& path, std::chrono::milliseconds delay) {
  impl_->faults.Delay(path, delay);
}

void HttpTestServer::CutShort(const std::string& path, std::size_t bytes) { impl_->faults.CutShort(path, bytes); }

void HttpTestServer::Hostile(const std::string& path, Mode mode) { impl_->faults.Hostile(path, mode); }

void HttpTestServer::ClearFaults() { impl_->faults.ClearFaults(); }

// Returns a copy, so the caller can walk it while new requests are being logged.
std::vector<HttpTestServer::Request> HttpTestServer::requests() const {
  std::lock_guard g(impl_->lock);
  return impl_->log;
}

std::size_t HttpTestServer::requestCount() const {
  std::lock_guard g(impl_->lock);
  return impl_->log.size();
}

std::vector<HttpTestServer::Request> HttpTestServer::requestsTo(const std::string& path) const {
  std::lock_guard g(impl_->lock);
  std::vector<Request> out;
  for (const auto& r : impl_->log)
    if (r.path == path) out.push_back(r);
  return out;
}

// Leaves the request counter alone: after three requests and a clear, the next one is still number
// 4 for FailNth.
void HttpTestServer::ClearRequests() {
  std::lock_guard g(impl_->lock);
  impl_->log.clear();
}

}  // namespace testing_support
