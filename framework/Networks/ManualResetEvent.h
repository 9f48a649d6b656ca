// ManualResetEvent: a signal that stays set until reset. Waiters block until it is set, a time-out
// passes, or the event is abandoned (Abandon wakes every waiter for good, for the owner's teardown).
// Any thread may call any operation.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Networks {

class ManualResetEvent {
 public:
  explicit ManualResetEvent(bool initialState) : mSet(initialState) {}
  ManualResetEvent(const ManualResetEvent&) = delete;
  ManualResetEvent& operator=(const ManualResetEvent&) = delete;

  void Set() {
    {
      std::lock_guard lock(mLock);
      mSet = true;
    }
    mChanged.notify_all();
  }
  void Reset() {
    std::lock_guard lock(mLock);
    mSet = false;
  }
  void Abandon() {
    {
      std::lock_guard lock(mLock);
      mAbandoned = true;
    }
    mChanged.notify_all();
  }
  // True when the event was set within `timeout`; false on time-out or when abandoned.
  bool WaitOne(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mLock);
    mChanged.wait_until(lock, std::chrono::steady_clock::now() + timeout, [&] { return mSet || mAbandoned; });
    return mSet && !mAbandoned;
  }

 private:
  std::mutex mLock;
  std::condition_variable mChanged;
  bool mSet;
  bool mAbandoned = false;
};

}  // namespace Networks
