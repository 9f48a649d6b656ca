// TcpTestServer: a real TCP server on 127.0.0.1 (a free port) for tests of socket clients.
//
// It accepts any number of connections (numbered 0, 1, ... in accept order), records every byte each
// one receives, sends scripted bytes on request, and closes a connection on request. Each Send is a
// single write, so the test chooses where the client's reads can end (see WaitUntilRead in the tests).
// An optional greeting is written to every connection right after it is accepted.
//
// Threads: an accept thread and one reader thread per connection. Every public operation may be
// called from any thread; the Wait* operations block until their condition holds or `bound` passes
// (generous bounds, never used for timing) and answer whether the condition holds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class TcpTestServer {
 public:
  using Bytes = std::vector<std::uint8_t>;
  static constexpr std::chrono::milliseconds kBound{10000};

  TcpTestServer();
  ~TcpTestServer();
  TcpTestServer(const TcpTestServer&) = delete;
  TcpTestServer& operator=(const TcpTestServer&) = delete;

  int port() const { return port_; }

  // Bytes written to every connection as soon as it is accepted.
  void set_greeting(Bytes bytes);
  // When set, every connection is ended from the server side right after its greeting.
  void set_closeAfterGreeting(bool close);

  std::size_t connectionCount() const;
  bool WaitForConnections(std::size_t count, std::chrono::milliseconds bound = kBound);

  // Writes all bytes to connection `index` with one write call. False when the connection is gone.
  bool Send(std::size_t index, std::span<const std::uint8_t> bytes);
  // Everything connection `index` has received so far.
  Bytes Received(std::size_t index) const;
  bool WaitForReceived(std::size_t index, std::size_t count, std::chrono::milliseconds bound = kBound);
  // Ends connection `index` from the server side with an orderly close.
  void CloseConnection(std::size_t index);
  // True once the client has ended connection `index` (its reader saw end of stream or an error).
  bool WaitForPeerClosed(std::size_t index, std::chrono::milliseconds bound = kBound);
  // True when the client ended connection `index` with a reset rather than an orderly close.
  bool PeerReset(std::size_t index) const;

  // A framed packet: the 4-byte big-endian total length, then `body`.
  static Bytes Packet(std::span<const std::uint8_t> body);
  // A framed packet of `totalLength` bytes (header included) whose body bytes are all `fill`.
  static Bytes Packet(std::size_t totalLength, std::uint8_t fill);
  // Four bytes: `value` as a big-endian signed 32-bit integer (a length field on its own).
  static Bytes LengthField(std::int32_t value);

  // A port on 127.0.0.1 where nothing listens (bound once, then released).
  static int UnusedPort();

 private:
  struct Connection {
    int fd = -1;
    bool peerClosed = false;
    bool peerReset = false;
    bool closedHere = false;
    Bytes received;
    std::thread reader;
  };

  void AcceptLoop();
  void ReadLoop(Connection* connection);
  Connection* Find(std::size_t index) const;

  int listenFd_ = -1;
  int port_ = 0;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Connection>> connections_;
  Bytes greeting_;
  bool closeAfterGreeting_ = false;
  bool stopping_ = false;
  std::thread acceptor_;
};

}  // namespace testing_support
