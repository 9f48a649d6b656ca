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
      ++mSetCount;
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
  // True when the event was set within `timeout`; false on time-out or when abandoned. A Set releases
  // the waiters of that moment even when a Reset follows before they run.
  bool WaitOne(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mLock);
    const unsigned long long setsBefore = mSetCount;
    const auto wasSet = [&] { return mSet || mSetCount != setsBefore; };
    mChanged.wait_until(lock, std::chrono::steady_clock::now() + timeout, [&] { return wasSet() || mAbandoned; });
    return wasSet() && !mAbandoned;
  }

 private:
  std::mutex mLock;
  std::condition_variable mChanged;
  bool mSet;
  unsigned long long mSetCount = 0;  // Sets so far: tells a waiter that a Set came while it slept
  bool mAbandoned = false;
};

}  // namespace Networks
