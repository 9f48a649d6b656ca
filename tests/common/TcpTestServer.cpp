/*
 * Accepts loopback connections on one thread and gives each a reader thread that appends incoming
 * bytes to its Connection. lock_ guards the connection list, the records in it and the scripted
 * settings; changed_ is notified whenever a connection is added, receives bytes or ends, which
 * wakes the Wait operations. Connections stay in the list until destruction, even after they end,
 * so indexes and descriptors remain valid. The destructor stops accepting first and then ends the
 * readers.
 */
#include "tests/common/TcpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace testing_support {

namespace {

int ListenOnLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::generic_category().message(errno));
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
    ::close(fd);
    throw std::runtime_error(std::string("bind/listen: ") + std::generic_category().message(errno));
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// send may take only part of the data, so this loops until all of it is handed over. MSG_NOSIGNAL
// makes a vanished peer a false result instead of a SIGPIPE that would end the test process.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

TcpTestServer::TcpTestServer() {
  // Sets port_ before the accept thread starts, so port() can read it without the lock.
  listenFd_ = ListenOnLoopback(port_);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TcpTestServer::~TcpTestServer() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
  }
  // Wakes accept(); the descriptor is closed only after the accept thread has ended.
  ::shutdown(listenFd_, SHUT_RDWR);
  acceptor_.join();
  ::close(listenFd_);
  std::deque<std::unique_ptr<Connection>> all;
  {
    // Takes the list out under the lock and joins without it, because a reader needs lock_ to
    // record the end of its stream.
    std::lock_guard lock(lock_);
    all.swap(connections_);
  }
  for (auto& c : all) {
    ::shutdown(c->fd, SHUT_RDWR);
    if (c->reader.joinable()) c->reader.join();
    ::close(c->fd);
  }
}

void TcpTestServer::AcceptLoop() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // shut down
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(lock_);
    // Catches a connection accepted just as the destructor began; it is dropped without starting a
    // reader.
    if (stopping_) {
      ::close(fd);
      return;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    // Written before the connection is listed and with lock_ held, so no Send can get its bytes in
    // front of the greeting.
    if (!greeting_.empty()) WriteAll(fd, greeting_.data(), greeting_.size());
    if (closeAfterGreeting_) {
      connection->closedHere = true;
      ::shutdown(fd, SHUT_WR);
    }
    // The Connection keeps its address when the unique_ptr moves into the list, so the reader can
    // hold a plain pointer.
    Connection* raw = connection.get();
    connection->reader = std::thread([this, raw] { ReadLoop(raw); });
    connections_.push_back(std::move(connection));
    changed_.notify_all();
  }
}

void TcpTestServer::ReadLoop(Connection* connection) {
  std::uint8_t chunk[65536];
  for (;;) {
    // Blocks without the lock; lock_ is taken only to record what arrived.
    const ssize_t n = ::recv(connection->fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard lock(lock_);
    if (n <= 0) {
      connection->peerClosed = true;
      connection->peerReset = n < 0 && errno == ECONNRESET;
      changed_.notify_all();
      return;
    }
    connection->received.insert(connection->received.end(), chunk, chunk + n);
    changed_.notify_all();
  }
}

// Call with lock_ held. Answers null for an index not accepted yet.
TcpTestServer::Connection* TcpTestServer::Find(std::size_t index) const {
  return index < connections_.size() ? connections_[index].get() : nullptr;
}

void TcpTestServer::set_greeting(Bytes bytes) {
  std::lock_guard lock(lock_);
  greeting_ = std::move(bytes);
}

void TcpTestServer::set_closeAfterGreeting(bool close) {
  std::lock_guard lock(lock_);
  closeAfterGreeting_ = close;
}

std::size_t TcpTestServer::connectionCount() const {
  std::lock_guard lock(lock_);
  return connections_.size();
}

bool TcpTestServer::WaitForConnections(std::size_t count, std::chrono::milliseconds bound) {
  std::unique_lock lock(lock_);
  // The condition is checked under lock_ at once and after each wake-up; on a time-out its final
  // value is the answer.
  return changed_.wait_for(lock, bound, [&] { return connections_.size() >= count; });
}

bool TcpTestServer::Send(std::size_t index, std::span<const std::uint8_t> bytes) {
  int fd = -1;
  {
    std::lock_guard lock(lock_);
    Connection* c = Find(index);
    if (c == nullptr || c->closedHere) return false;
    fd = c->fd;  // stays open until the destructor
  }
  // Writes outside the lock, so readers can go on recording while a large send blocks.
  return WriteAll(fd, bytes.data(), bytes.size());
}

TcpTestServer::Bytes TcpTestServer::Received(std::size_t index) const {
  std::lock_guard lock(lock_);
  Connection* c = Find(index);
  // An unknown index looks like a connection that has received nothing.
  return c ? c->received : Bytes{};
}

bool TcpTestServer::WaitForReceived(std::size_t index, std::size_t count, std::chrono::milliseconds bound) {
  std::unique_lock lock(lock_);
  return changed_.wait_for(lock, bound, [&] {
    Connection* c = Find(index);
    return c != nullptr && c->received.size() >= count;
  });
}

void TcpTestServer::CloseConnection(std::size_t index) {
  std::lock_guard lock(lock_);
  Connection* c = Find(index);
  if (c == nullptr || c->closedHere) return;
  // Makes later Send calls answer false and a second close do nothing.
  c->closedHere = true;
  // An orderly end of stream for the client; the reader keeps draining until the client closes too,
  // and the descriptor itself is closed by the destructor after the reader has ended.
  ::shutdown(c->fd, SHUT_WR);
}

bool TcpTestServer::WaitForPeerClosed(std::size_t index, std::chrono::milliseconds bound) {
  std::unique_lock lock(lock_);
  return changed_.wait_for(lock, bound, [&] {
    Connection* c = Find(index);
    return c != nullptr && c->peerClosed;
  });
}

bool TcpTestServer::PeerReset(std::size_t index) const {
  std::lock_guard lock(lock_);
  const Connection* c = Find(index);
  return c != nullptr && c->peerReset;
}

TcpTestServer::Bytes TcpTestServer::LengthField(std::int32_t value) {
  // Shifting the unsigned form gives the two's complement bytes: 258 becomes 00 00 01 02 and -1
  // becomes FF FF FF FF.
  const auto v = static_cast<std::uint32_t>(value);
  return Bytes{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

TcpTestServer::Bytes TcpTestServer::Packet(std::span<const std::uint8_t> body) {
  // The length counts its own four bytes: a 3-byte body gives 00 00 00 07 and then the body.
  Bytes out = LengthField(static_cast<std::int32_t>(body.size() + 4));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TcpTestServer::Bytes TcpTestServer::Packet(std::size_t totalLength, std::uint8_t fill) {
  // totalLength must be at least 4, as the subtraction is unsigned. A total of 10 gives the header
  // and 6 fill bytes.
  return Packet(Bytes(totalLength - 4, fill));
}

int TcpTestServer::UnusedPort() {
  int port = 0;
  const int fd = ListenOnLoopback(port);
  ::close(fd);
  return port;
}

}  // namespace testing_support
