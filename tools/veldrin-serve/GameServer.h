// GameServer: the small TCP game server of veldrin-serve. It speaks the client's framing (a packet is a
// big-endian int32 length that counts its own 4 bytes, then the body) with battle messages as bodies:
// each packet from a client carries one `one_cmd`; the server answers it with one
// `ntf_battle_frame_data` for the next server frame of that connection (frames count from 1): the
// client's slot (connections are numbered from 1 in arrival order) as both ends of the slot range and
// one slot entry holding the command stamped with the frame. `time` is the frame times 33 (ms).
//
// Limits: at most kMaxClients connections at once (more are closed at once), packets of at most
// kMaxPacket bytes, 1 MiB of answers a client has not read, and kIdleSeconds without a byte from a client ends its
// connection. A bad length or a body that is no `one_cmd` ends that connection (logged). Nothing else is kept per
// client.
//
// Start binds the given IPv4 address (default 127.0.0.1; port 0: any free port) and serves on one thread of its own
// until Stop or destruction. The log callback runs on that thread. Start/Stop belong to the owning thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace veldrin::serve {

class GameServer {
 public:
  static constexpr int kMaxClients = 32;
  static constexpr int kMaxPacket = 64 * 1024;
  static constexpr int kIdleSeconds = 60;

  GameServer() = default;
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // False (nothing started) when the port cannot be bound.
  bool Start(int port = 0, const std::string& host = "127.0.0.1");
  void Stop();
  int port() const { return port_; }
  // Frames answered since Start, over all connections.
  int framesSent() const { return framesSent_.load(); }

  // One line per connection event ("game: client 1 connected", "... frame 3", "... closed: why").
  std::function<void(const std::string&)> onLog;

 private:
  void Serve();
  void Log(const std::string& line);

  int listenFd_ = -1;
  int wakeFd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> framesSent_{0};
};

}  // namespace veldrin::serve
