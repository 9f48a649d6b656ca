// FrameStepper: steps an engine::Player frame by frame for tests, with a fixed step and a frame cap.
// StepUntil is for waits on other threads (web requests, sockets): it yields the CPU between frames and
// gives up after maxFrames frames or maxSeconds of wall-clock time, whichever comes first, so a broken
// test fails instead of hanging. Never sleeps for timing. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "engine/core/Player.h"

namespace testing_support {

class FrameStepper {
 public:
  explicit FrameStepper(engine::Player& player, double step = 1.0 / 60) : player_(player), step_(step) {}

  // Steps n frames (stops early when the player has quit). Answers the frames stepped.
  int Step(int n = 1) {
    int done = 0;
    while (done < n && player_.Step(step_)) ++done;
    frames_ += done;
    return done;
  }

  // Steps until cond() holds (checked before every frame). Answers whether it held.
  bool StepUntil(const std::function<bool()>& cond, std::int64_t maxFrames = 100'000'000, double maxSeconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    for (std::int64_t i = 0; i < maxFrames; ++i) {
      if (cond()) return true;
      if (!player_.Step(step_)) return cond();
      ++frames_;
      if ((i & 63) == 63 && std::chrono::steady_clock::now() > deadline) return cond();
      std::this_thread::yield();
    }
    return cond();
  }

  std::int64_t frames() const { return frames_; }
  void set_step(double step) { step_ = step; }
  double step() const { return step_; }
  engine::Player& player() { return player_; }

 private:
  engine::Player& player_;
  double step_;
  std::int64_t frames_ = 0;
};

}  // namespace testing_support
