// HjSemaphore: a counting semaphore without timeout. Producers add units, a waiter blocks until
// enough units are available and takes them. The test and the wait happen under one lock with one
// condition, so a unit produced between a failed test and the start of the wait is never missed.
// Any thread may call any operation.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Networks {

class HjSemaphore {
 public:
  HjSemaphore() = default;
  HjSemaphore(const HjSemaphore&) = delete;
  HjSemaphore& operator=(const HjSemaphore&) = delete;

  void WaitResource() { WaitResource(1); }
  // Blocks until at least `count` units are available, then takes them.
  void WaitResource(std::int32_t count);
  void ProduceResrouce() { ProduceResrouce(1); }
  // Adds `count` units and wakes the waiters.
  void ProduceResrouce(std::int32_t count);
  // The units available now (no waiter took them yet); a snapshot that may be stale at once.
  std::int32_t AvailableResource() const;

 private:
  std::int32_t mResource = 0;
  mutable std::mutex mResourceObj;
  std::condition_variable mSignal;
};

}  // namespace Networks
