// Screen: the display settings the client touches. sleepTimeout is in seconds, or one of the
// SleepTimeout values (-1 never sleep, -2 the system setting, the default). width and height are the
// screen size in pixels (settable; 1280 x 720 by default). Any thread.
#pragma once

namespace engine {

struct SleepTimeout {
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
};

class Screen {
 public:
  static int sleepTimeout();
  static void set_sleepTimeout(int value);
  static int width();
  static int height();
  static void SetResolution(int width, int height);
};

}  // namespace engine
