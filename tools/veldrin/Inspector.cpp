#include "tools/veldrin/Inspector.h"

#include <httplib.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

#include "engine/core/Player.h"

namespace veldrin_tool {

namespace {

// Set while the accepting thread itself answers a connection over the limit.
thread_local bool tOverLimit = false;

// The server's workers: kWorkers threads and at most `maxJobs` connections queued or served. A
// connection past that is handled on the accepting thread with tOverLimit set, which answers it 503
// and closes it.
class BoundedQueue : public httplib::TaskQueue {
 public:
  BoundedQueue(int workers, std::size_t maxJobs, std::atomic<int>& held) : maxJobs_(maxJobs), held_(held) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex_);
      if (!shutdown_ && jobs_.size() + running_ < maxJobs_) {
        jobs_.push_back(std::move(fn));
        held_.store(static_cast<int>(jobs_.size() + running_));
        ready_.notify_one();
        return;
      }
    }
    tOverLimit = true;
    fn();
    tOverLimit = false;
  }
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      shutdown_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return shutdown_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        fn = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
      }
      fn();
      std::lock_guard lock(mutex_);
      --running_;
      held_.store(static_cast<int>(jobs_.size() + running_));
    }
  }

  std::size_t maxJobs_;
  std::atomic<int>& held_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::size_t running_ = 0;
  bool shutdown_ = false;
  std::vector<std::thread> threads_;
};

void Plain(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

}  // namespace

class Inspector::Server : public httplib::Server {};

Inspector::Inspector() = default;

Inspector::~Inspector() {
  Detach();
  Stop();
}

bool Inspector::Start(int port, std::string& error) {
  Stop();
  auto server = std::make_unique<Server>();
  server->new_task_queue = [this] { return new BoundedQueue(kWorkers, kMaxConnections, connections_); };
  // Address reuse for the port the previous run left in TIME_WAIT, but not the library's default port
  // sharing, which would let a second client bind the same port and split the page's requests.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server->set_payload_max_length(kMaxBodyBytes);
  server->set_read_timeout(kIoTimeoutSeconds, 0);
  server->set_write_timeout(kIoTimeoutSeconds, 0);
  server->set_keep_alive_timeout(kIoTimeoutSeconds);
  server->set_keep_alive_max_count(100);
  const int bound =
      port == 0 ? server->bind_to_any_port("127.0.0.1") : (server->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(port);
    return false;
  }
  port_ = bound;
  const std::string hosts[] = {"127.0.0.1:" + std::to_string(bound), "localhost:" + std::to_string(bound)};

  server->set_pre_routing_handler([hosts](const httplib::Request& req, httplib::Response& res) {
    if (tOverLimit) {
      res.set_header("Connection", "close");
      Plain(res, 503, "inspector: too many connections");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method != "GET" && req.method != "HEAD") {
      res.set_header("Allow", "GET, HEAD");
      Plain(res, 405, "inspector: read only (GET and HEAD)");
      return httplib::Server::HandlerResponse::Handled;
    }
    const std::string host = req.get_header_value("Host");
    if (host != hosts[0] && host != hosts[1]) {
      Plain(res, 403, "inspector: answers only requests for " + hosts[0]);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server->Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(InspectorPage(), "text/html; charset=utf-8");
  });
  server->Get("/state.json", [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    const auto fresh = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(2 * kCopyInterval));
    std::shared_ptr<const std::string> copy = Copy(fresh, std::chrono::milliseconds(500));
    if (!copy) {
      Plain(res, 503, "inspector: no frame has run yet");
      return;
    }
    res.set_content(*copy, "application/json");
  });

  server_ = std::move(server);
  Server* s = server_.get();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([s, ended] {
    s->listen_after_bind();
    *ended = true;
  });
  // A stop before the accept loop has started would be lost.
  while (!s->is_running() && !*ended) std::this_thread::yield();
  return true;
}

void Inspector::Stop() {
  if (!server_) return;
  server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

std::string Inspector::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void Inspector::Present(double frameSeconds, Clock::time_point now) {
  state_.RecordFrame(frameSeconds);
  const std::int64_t look = lastLook_.load(std::memory_order_relaxed);
  if (look == 0) return;
  if (now - Clock::time_point(Clock::duration(look)) > std::chrono::duration<double>(kWatchWindow)) return;
  if (now - lastCopy_ < std::chrono::duration<double>(kCopyInterval)) return;
  lastCopy_ = now;
  auto copy =
      std::make_shared<const std::string>(state_.Capture(std::chrono::duration<double>(now - started_).count()));
  {
    std::lock_guard lock(copyLock_);
    copy_ = std::move(copy);
    copyTime_ = now;
  }
  copies_.fetch_add(1);
  copyMade_.notify_all();
}

std::shared_ptr<const std::string> Inspector::Copy(Clock::duration fresh, Clock::duration wait) {
  const Clock::time_point asked = Clock::now();
  lastLook_.store(asked.time_since_epoch().count(), std::memory_order_relaxed);
  std::unique_lock lock(copyLock_);
  copyMade_.wait_for(lock, wait, [&] { return copy_ && asked - copyTime_ <= fresh; });
  return copy_;
}

void Inspector::Attach(engine::Player& player) {
  Detach();
  player_ = &player;
  listener_ = player.AddPresentListener([this] {
    const Clock::time_point now = Clock::now();
    Present(std::chrono::duration<double>(now - player_->frameBegan()).count(), now);
  });
}

void Inspector::Detach() {
  if (player_ == nullptr) return;
  player_->RemovePresentListener(listener_);
  player_ = nullptr;
}

void AddInspectOption(CLI::App& command, int& port) {
  command
      .add_option("--inspect", port,
                  "Serve a live view of the client (screen, bundles, downloads, Lua heap, frame times,\n"
                  "sockets, errors) at http://127.0.0.1:PORT/ while it runs (0: a free port)")
      ->check(CLI::Range(0, 65535))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

std::unique_ptr<Inspector> StartInspector(engine::Player& player, int port, const char* tool, bool& failed) {
  failed = false;
  if (port < 0) return nullptr;
  auto inspector = std::make_unique<Inspector>();
  std::string error;
  if (!inspector->Start(port, error)) {
    std::fprintf(stderr, "%s: inspector: %s\n", tool, error.c_str());
    failed = true;
    return nullptr;
  }
  inspector->Attach(player);
  std::printf("inspector: %s\n", inspector->url().c_str());
  std::fflush(stdout);
  return inspector;
}

}  // namespace veldrin_tool
