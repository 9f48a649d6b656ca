// SpinMutex: a mutex for holds of well under a microsecond that two busy threads take in turn (the
// array pool, the socket client's packet queues). A thread that finds it held spins for a while
// before it sleeps, so a short overlap costs a few hundred cycles instead of a sleep and a wake-up
// system call on each side; the unlock wakes a sleeper only when one has announced itself.
// Meets the standard Lockable requirements (std::lock_guard, std::unique_lock). Not recursive.
#pragma once

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace CustomDataStruct {

class SpinMutex {
 public:
  SpinMutex() = default;
  SpinMutex(const SpinMutex&) = delete;
  SpinMutex& operator=(const SpinMutex&) = delete;

  bool try_lock() noexcept {
    int expected = kFree;
    return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
  }

  void lock() noexcept {
    if (try_lock()) return;
    for (int i = 0; i < kSpins; ++i) {
      Pause();
      if (state_.load(std::memory_order_relaxed) == kFree && try_lock()) return;
    }
    // From here on the lock is taken as "held, with sleepers", so its unlock wakes one.
    while (state_.exchange(kContended, std::memory_order_acquire) != kFree) state_.wait(kContended);
  }

  void unlock() noexcept {
    if (state_.exchange(kFree, std::memory_order_release) == kContended) state_.notify_one();
  }

 private:
  static constexpr int kFree = 0, kHeld = 1, kContended = 2;
  // A few microseconds of spinning, longer than the holds of the locks this serves.
  static constexpr int kSpins = 256;

  static void Pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
  }

  std::atomic<int> state_{kFree};
};

}  // namespace CustomDataStruct
