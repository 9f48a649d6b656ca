// WebRequestWorker: the engine's one web thread. It runs every WebTransfer on one curl multi handle, so
// connections to a host are kept alive and reused across requests. Started on the first request and
// stopped at process exit or by Shutdown() (running transfers end with "Request aborted"; later
// submissions complete at once with that error). Submit and Cancel may be called
// from any thread; they only queue work and wake the thread.
#pragma once

#include <memory>

namespace engine {

struct WebTransfer;

class WebRequestWorker {
 public:
  static WebRequestWorker& Instance();

  // Throws (std::bad_alloc, std::system_error) when memory or the thread cannot be had; t is then not
  // queued, and a later submission tries again.
  void Submit(std::shared_ptr<WebTransfer> t);
  // Ends t early (it completes with an error); a finished or unknown transfer is left alone.
  void Cancel(const std::shared_ptr<WebTransfer>& t);
  // Ends the thread; idempotent.
  void Shutdown();

  ~WebRequestWorker();
  WebRequestWorker(const WebRequestWorker&) = delete;
  WebRequestWorker& operator=(const WebRequestWorker&) = delete;

 private:
  WebRequestWorker();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
