// Time: the frame clock of the current player (Player::Current()). deltaTime is the scaled step of the
// current frame (unscaled step times timeScale); time sums the scaled steps; fixed steps advance
// fixedTime by fixedDeltaTime. realtimeSinceStartup is wall-clock time since the process started.
// Main thread only (realtimeSinceStartup: any thread).
#pragma once

#include <cstdint>

namespace engine {

class Time {
 public:
  static double deltaTime();
  static double unscaledDeltaTime();
  static double time();
  static double unscaledTime();
  static double timeScale();
  static void set_timeScale(double scale);
  static double fixedDeltaTime();
  static void set_fixedDeltaTime(double seconds);
  static double fixedTime();
  // Accumulated time beyond this is dropped instead of running more fixed steps in one frame.
  static double maximumDeltaTime();
  static void set_maximumDeltaTime(double seconds);
  // Frames stepped so far (the current frame's number while it runs; 0 before the first).
  static std::int64_t frameCount();
  static double realtimeSinceStartup();
};

}  // namespace engine
