/*
 * Wraps a non-blocking descriptor so that its operations block yet can be interrupted. Connect,
 * Receive and Send try the system call first and go to WaitReady only when it cannot finish at
 * once; there poll watches the socket, the close signal and an optional cancel signal together.
 * Close sets mIsClosed and raises that signal, which turns a wait into ObjectClosedError. Other
 * system errors in these operations pass through ThrowFailure, which picks the exception type.
 */
#include "framework/Networks/Socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "framework/Networks/SocketErrors.h"

namespace Networks {

namespace {

const char kClosedText[] = "the socket has already been closed";

int ToNative(AddressFamily family) { return family == AddressFamily::InterNetworkV6 ? AF_INET6 : AF_INET; }

}  // namespace

std::shared_ptr<Socket> Socket::Create(AddressFamily family) {
  const int fd = ::socket(ToNative(family), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw SocketFailure(std::string("socket: ") + std::generic_category().message(errno));
  std::unique_ptr<EventFd> closed;
  // Until a Socket owns it, fd is a bare number, so a failure to create the event must close it
  // here.
  try {
    closed = std::make_unique<EventFd>();
  } catch (...) {
    ::close(fd);
    throw;
  }
  return std::shared_ptr<Socket>(new Socket(fd, std::move(closed)));
}

SocketAddress Socket::Resolve(const std::string& host, int port, AddressFamily family) {
  if (port < 0 || port > 65535) throw SocketFailure("invalid port " + std::to_string(port));
  addrinfo hints{};
  hints.ai_family = ToNative(family);
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0 || found == nullptr) {
    // getaddrinfo reports through its own return codes, hence gai_strerror rather than errno.
    throw SocketFailure("cannot resolve host '" + host + "': " + (rc != 0 ? ::gai_strerror(rc) : "no address"));
  }
  SocketAddress address;
  // Only the first address found is used; sockaddr_storage is large enough for either family.
  std::memcpy(&address.storage, found->ai_addr, found->ai_addrlen);
  address.length = found->ai_addrlen;
  ::freeaddrinfo(found);
  return address;
}

Socket::Socket(int fd, std::unique_ptr<EventFd> closed) : mFd(fd), mClosedSignal(std::move(closed)) {}

Socket::~Socket() { ::close(mFd); }

void Socket::ThrowFailure(const char* what, int error) {
  // The closed flag outranks the system's error, so a call that fails because Close ran meanwhile
  // is reported as closed, not as a network failure.
  if (mIsClosed.load() || error == EBADF) throw ObjectClosedError(kClosedText);
  throw SocketFailure(std::string(what) + ": " + std::generic_category().message(error));
}

bool Socket::WaitReady(short events, const EventFd* cancel) {
  for (;;) {
    // Without a cancel signal the third entry holds -1 and the count passed to poll is 2, so it is
    // not looked at.
    pollfd fds[3] = {{mFd, events, 0}, {mClosedSignal->fd(), POLLIN, 0}, {cancel ? cancel->fd() : -1, POLLIN, 0}};
    const int rc = ::poll(fds, cancel ? 3 : 2, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      ThrowFailure("poll", errno);
    }
    // The order sets the priority: closed first, then cancelled, then ready. Any event on the
    // socket counts as ready, including an error or hang-up, because the caller's next system call
    // then yields the actual result.
    if (fds[1].revents != 0 || mIsClosed.load()) throw ObjectClosedError(kClosedText);
    if (cancel && fds[2].revents != 0) return false;
    if (fds[0].revents != 0) return true;
  }
}

void Socket::Connect(const SocketAddress& address) {
  if (mIsClosed.load()) throw ObjectClosedError(kClosedText);
  if (::connect(mFd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
    // An interrupted connect carries on in the background, just like one in progress, so both are
    // waited for instead of being called again.
    if (errno != EINPROGRESS && errno != EINTR) ThrowFailure("connect", errno);
    WaitReady(POLLOUT, nullptr);
    // Becoming writable only says that the attempt has ended; SO_ERROR tells whether it succeeded.
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(mFd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) ThrowFailure("connect", errno);
    if (error != 0) ThrowFailure("connect", error);
  }
  const int one = 1;
  ::setsockopt(mFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  mConnected.store(true);
  // Checked after the store: a Close racing this line either sees the flag and clears it, or is
  // seen here, so a closed socket never goes on reporting connected.
  if (mIsClosed.load()) {
    mConnected.store(false);
    throw ObjectClosedError(kClosedText);
  }
}

long Socket::Receive(std::uint8_t* buffer, std::size_t length, const EventFd* cancel) {
  for (;;) {
    if (mIsClosed.load()) throw ObjectClosedError(kClosedText);
    // Reading comes before waiting, so data already received is returned even if cancel has been
    // signalled. After a wait the loop reads again, and a wake-up without data simply leads to
    // another wait.
    const ssize_t n = ::recv(mFd, buffer, length, MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowFailure("recv", errno);
    if (!WaitReady(POLLIN, cancel)) return kCancelled;
  }
}

long Socket::Send(const std::uint8_t* buffer, std::size_t length, const EventFd* cancel) {
  for (;;) {
    if (mIsClosed.load()) throw ObjectClosedError(kClosedText);
    // MSG_NOSIGNAL makes a broken connection an EPIPE error instead of a SIGPIPE, which by default
    // ends the process. The count may be short: if 600 of 1000 bytes are accepted, 600 is returned
    // and the caller must send the rest.
    const ssize_t n = ::send(mFd, buffer, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowFailure("send", errno);
    if (!WaitReady(POLLOUT, cancel)) return kCancelled;
  }
}

void Socket::Shutdown() {
  if (::shutdown(mFd, SHUT_RDWR) != 0) ThrowFailure("shutdown", errno);
}

void Socket::Close() {
  // The exchange lets only the first caller continue, and sets the flag before the signal so that
  // a woken thread already finds the socket closed.
  if (mIsClosed.exchange(true)) return;
  mConnected.store(false);
  // Wakes operations blocked in poll; the shutdown wakes a peer-facing state too. The descriptor
  // stays open until the last holder drops the object.
  mClosedSignal->Signal();
  ::shutdown(mFd, SHUT_RDWR);
}

int Socket::Available() const {
  if (mIsClosed.load()) return 0;
  int n = 0;
  if (::ioctl(mFd, FIONREAD, &n) != 0) return 0;
  return n;
}

}  // namespace Networks
