#include "engine/web/FileFlusher.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace engine {

namespace {
// Flushes in flight at once; the file system commits concurrent ones together.
constexpr int kThreads = 8;

std::string Flush(int fd, const std::string& path) {
  std::string error;
  if (::fdatasync(fd) != 0)
    error = "Write failed : " + path + "\n err : flushing: " + std::generic_category().message(errno);
  if (::close(fd) != 0 && error.empty())
    error = "Write failed : " + path + "\n err : closing: " + std::generic_category().message(errno);
  return error;
}
}  // namespace

struct FileFlusher::Impl {
  std::mutex lock;
  std::condition_variable work;  // a job was queued, or stop
  std::condition_variable idle;  // a job finished
  std::deque<std::pair<int, std::string>> queue;
  int running = 0;  // jobs taken and not finished
  std::vector<std::string> errors;
  std::vector<std::thread> threads;  // never joined: the flusher lives until the process ends

  void Loop() {
    std::unique_lock g(lock);
    for (;;) {
      work.wait(g, [this] { return !queue.empty(); });
      auto [fd, path] = std::move(queue.front());
      queue.pop_front();
      ++running;
      g.unlock();
      std::string error = Flush(fd, path);
      g.lock();
      --running;
      if (!error.empty()) errors.push_back(std::move(error));
      idle.notify_all();
    }
  }
};

// Never freed, so that the web worker, which stops late in the exit, still finds it.
FileFlusher& FileFlusher::Instance() {
  static FileFlusher* flusher = new FileFlusher();
  return *flusher;
}

FileFlusher::FileFlusher() : impl_(new Impl) {}

void FileFlusher::Submit(int fd, std::string path) {
  std::unique_lock g(impl_->lock);
  if (impl_->threads.size() < static_cast<std::size_t>(kThreads)) {
    try {
      impl_->threads.emplace_back([this] { impl_->Loop(); });
    } catch (const std::system_error&) {
      // No thread to be had: the ones there are do the work, or this caller does.
    }
  }
  if (impl_->threads.empty()) {
    g.unlock();
    std::string error = Flush(fd, path);
    g.lock();
    if (!error.empty()) impl_->errors.push_back(std::move(error));
    return;
  }
  impl_->queue.emplace_back(fd, std::move(path));
  impl_->work.notify_one();
}

std::vector<std::string> FileFlusher::WaitForAll() {
  std::unique_lock g(impl_->lock);
  impl_->idle.wait(g, [this] { return impl_->queue.empty() && impl_->running == 0; });
  return std::exchange(impl_->errors, {});
}

}  // namespace engine
