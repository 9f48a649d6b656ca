#include "framework/Networks/EventFd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "framework/Networks/SocketErrors.h"

namespace Networks {

EventFd::EventFd() : mFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (mFd < 0) throw SocketFailure(std::string("eventfd: ") + std::generic_category().message(errno));
}

EventFd::~EventFd() { ::close(mFd); }

void EventFd::Signal() {
  const std::uint64_t one = 1;
  // A full counter (never reached) would still leave the descriptor readable.
  [[maybe_unused]] const ssize_t n = ::write(mFd, &one, sizeof one);
}

}  // namespace Networks
