#include "engine/core/TimerQueue.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Console.h"

namespace engine {

namespace {
constexpr int kMaxFiresPerFrame = 100;
constexpr double kEpsilon = 1e-9;
}  // namespace

TimerId TimerQueue::Delay(double delaySeconds, std::function<void()> fn, Behaviour* owner) {
  TimerId id = nextId_++;
  entries_.push_back(
      {id, now_ + std::max(0.0, delaySeconds), 0, std::move(fn), owner, Handle<Behaviour>(owner), false});
  return id;
}

TimerId TimerQueue::Repeat(double firstSeconds, double intervalSeconds, std::function<void()> fn, Behaviour* owner) {
  TimerId id = nextId_++;
  // An interval of zero or less is stored as 0, which Run treats as a one-shot.
  entries_.push_back({id, now_ + std::max(0.0, firstSeconds), std::max(0.0, intervalSeconds), std::move(fn), owner,
                      Handle<Behaviour>(owner), false});
  return id;
}

void TimerQueue::Cancel(TimerId id) {
  for (auto& e : entries_)
    if (e.id == id && !e.cancelled) {
      e.cancelled = true;
      dirty_ = true;
    }
}

void TimerQueue::CancelOwned(const Behaviour* owner) {
  if (!owner) return;
  for (auto& e : entries_)
    if (e.ownerKey == owner && !e.cancelled) {
      e.cancelled = true;
      dirty_ = true;
    }
}

bool TimerQueue::IsPending(TimerId id) const {
  for (const auto& e : entries_)
    if (e.id == id) return !e.cancelled;
  return false;
}

void TimerQueue::Run(double now) {
  now_ = now;
  // Timers added by callbacks lie beyond n and wait for the next Run, even with zero delay.
  const std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (entries_[i].cancelled) continue;
    // ownerKey tells a timer that never had an owner from one whose owner is gone; only the latter
    // is dropped.
    if (entries_[i].ownerKey && !entries_[i].owner.get()) {
      entries_[i].cancelled = true;
      dirty_ = true;
      continue;
    }
    int fired = 0;
    while (!entries_[i].cancelled && entries_[i].due <= now + kEpsilon) {
      const bool once = entries_[i].interval <= 0;
      if (once) {
        // Marked before the call, so IsPending is already false inside the callback.
        entries_[i].cancelled = true;
        dirty_ = true;
      } else {
        // Advancing from due rather than now keeps the rhythm: with due 1.0, interval 0.5 and now
        // 2.2, it fires three times and leaves due at 2.5.
        entries_[i].due += entries_[i].interval;
      }
      // The entry may move while fn runs (fn may add timers): call a moved-out copy.
      std::function<void()> fn = std::move(entries_[i].fn);
      try {
        if (fn) fn();
      } catch (const std::exception& e) {
        Console::Write(LogType::Exception, std::string("timer: ") + e.what());
      }
      if (once || entries_[i].cancelled) break;
      entries_[i].fn = std::move(fn);
      if (++fired >= kMaxFiresPerFrame) {
        // Drops the remaining backlog: at interval 0.001, a one-second gap fires 100 times, then
        // resumes one interval from now.
        entries_[i].due = now + entries_[i].interval;
        break;
      }
    }
  }
  if (dirty_) {
    std::erase_if(entries_, [](const Entry& e) { return e.cancelled; });
    dirty_ = false;
  }
}

void TimerQueue::Clear() {
  entries_.clear();
  dirty_ = false;
}

}  // namespace engine
