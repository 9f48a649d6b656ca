// TimerQueue: delayed and repeating calls in scaled time, run by the player once per frame after
// LateUpdate. A repeating timer fires first after `first` seconds and then every `interval` seconds;
// when a frame spans several intervals it fires once per elapsed interval (at most 100 per frame).
// A timer bound to a behaviour stops when the behaviour is destroyed. Ids are never reused; cancelling
// an unknown or finished id does nothing. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Handle.h"

namespace engine {

class Behaviour;
using TimerId = std::uint64_t;

class TimerQueue {
 public:
  TimerId Delay(double delaySeconds, std::function<void()> fn, Behaviour* owner = nullptr);
  TimerId Repeat(double firstSeconds, double intervalSeconds, std::function<void()> fn, Behaviour* owner = nullptr);
  void Cancel(TimerId id);
  // Cancels every timer bound to owner.
  void CancelOwned(const Behaviour* owner);
  bool IsPending(TimerId id) const;

  // Runs the timers due at scaled time now (called by the player).
  void Run(double now);
  void Clear();

  // Scaled time of the player, used to place new timers.
  void set_now(double now) { now_ = now; }

 private:
  struct Entry {
    TimerId id;
    double due;
    double interval;  // 0: once
    std::function<void()> fn;
    const Behaviour* ownerKey;
    Handle<Behaviour> owner;
    bool cancelled;
  };
  std::vector<Entry> entries_;
  TimerId nextId_ = 1;
  double now_ = 0;
  bool dirty_ = false;
};

}  // namespace engine
