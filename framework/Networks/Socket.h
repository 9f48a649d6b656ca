// Socket: one TCP stream socket, shared (std::shared_ptr) by the socket client and its worker threads.
//
// Lifetime: the descriptor is released only by the destructor, that is when the last thread holding
// the object lets go of it. Close() marks the socket closed and wakes every operation blocked in it,
// but never releases the descriptor, so a worker can never read or write a descriptor number that the
// system has meanwhile given to another socket.
//
// Threads: Close, Shutdown, Connected, IsClosed and Available may be called from any thread. Connect
// runs on one thread at a time; Receive on one thread and Send on one thread may run concurrently.
// Failures are thrown: ObjectClosedError when the socket had already been closed, SocketFailure
// (with the system's wording) otherwise.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/Networks/AddressFamily.h"
#include "framework/Networks/EventFd.h"

namespace Networks {

// A resolved peer address.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

class Socket {
 public:
  // Answer of Receive and Send when the cancel signal fired before anything happened.
  static constexpr long kCancelled = -1;

  // A new, not yet connected stream socket of the family (default protocol, TCP).
  static std::shared_ptr<Socket> Create(AddressFamily family);
  // Resolves a host name or address and a port for the family. Throws SocketFailure when the port
  // is outside 0..65535 or the name does not resolve.
  static SocketAddress Resolve(const std::string& host, int port, AddressFamily family);

  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Connects; blocks until connected, failed, or closed meanwhile (ObjectClosedError).
  void Connect(const SocketAddress& address);
  // Receives up to `length` bytes; blocks until data arrives. Answers the count, 0 when the peer ended
  // the stream (or the socket was shut down), or kCancelled once `cancel` is signalled.
  long Receive(std::uint8_t* buffer, std::size_t length, const EventFd* cancel);
  // Writes up to `length` bytes; blocks until some can be written. Answers the count, or kCancelled.
  long Send(const std::uint8_t* buffer, std::size_t length, const EventFd* cancel);
  // Shuts the connection down in both directions (fails on a socket that never connected).
  void Shutdown();
  // Marks the socket closed and wakes every blocked operation; later operations fail with
  // ObjectClosedError. Idempotent.
  void Close();

  bool Connected() const { return mConnected.load(); }
  bool IsClosed() const { return mIsClosed.load(); }
  // Bytes received by the system and not yet read (0 on a closed socket).
  int Available() const;

 private:
  Socket(int fd, std::unique_ptr<EventFd> closed);
  // Waits until the descriptor is ready for `events`, the socket is closed, or `cancel` fires.
  // Answers false when cancelled; throws ObjectClosedError when closed.
  bool WaitReady(short events, const EventFd* cancel);
  [[noreturn]] void ThrowFailure(const char* what, int error);

  const int mFd;
  std::unique_ptr<EventFd> mClosedSignal;
  std::atomic<bool> mIsClosed{false};
  std::atomic<bool> mConnected{false};
};

}  // namespace Networks
