/*
 * Splits serving into a bind on the caller's thread, so its result is known at once, and a
 * blocking accept loop on a second thread.
 */
#include "tools/veldrin-serve/HttpListen.h"

#include <httplib.h>

#include <atomic>
#include <memory>

namespace veldrin::serve {

int ListenInBackground(httplib::Server& server, const std::string& host, int port, std::thread& thread) {
  const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) return -1;
  // Shared with the thread, which may set the flag long after this function has returned.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread = std::thread([&server, ended] {
    server.listen_after_bind();
    *ended = true;
  });
  // A stop before the accept loop has started would be lost.
  while (!server.is_running() && !*ended) std::this_thread::yield();
  return bound;
}

void StopListening(httplib::Server& server, std::thread& thread) {
  server.stop();
  if (thread.joinable()) thread.join();
}

}  // namespace veldrin::serve
