// EventFd: a one-shot wake-up signal as a pollable descriptor (Linux eventfd). Once signalled it stays
// readable for the rest of its life, so every poll that includes it returns at once. Signal may be
// called from any thread; the descriptor is released by the destructor, so whoever polls it must hold
// the object (the socket client shares it by std::shared_ptr).
#pragma once

namespace Networks {

class EventFd {
 public:
  EventFd();  // throws SocketFailure when the descriptor cannot be created
  ~EventFd();
  EventFd(const EventFd&) = delete;
  EventFd& operator=(const EventFd&) = delete;

  void Signal();
  int fd() const { return mFd; }

 private:
  int mFd = -1;
};

}  // namespace Networks
