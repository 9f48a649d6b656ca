// HttpListen: runs an httplib server's accept loop on a thread of its own, for the services of
// veldrin-serve.
#pragma once

#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace veldrin::serve {

// Binds `server` to host:port (port 0: any free port) and starts its accept loop in `thread`. Answers
// the bound port, or -1 with no thread started when binding fails. Returns only once the loop runs (or
// has already ended), so a StopListening that follows is never lost.
int ListenInBackground(httplib::Server& server, const std::string& host, int port, std::thread& thread);

// Ends the accept loop and joins its thread.
void StopListening(httplib::Server& server, std::thread& thread);

}  // namespace veldrin::serve
