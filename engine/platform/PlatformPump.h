// PlatformPump: the per-frame step of the platform layer. A hidden scene object ("PlatformPump", kept
// across scene loads) whose Update delivers posted send-messages and then runs every registered poller,
// so SDK answers and messages reach their callbacks on the main thread, once per frame.
// Pollers are process-wide and survive a new Player: Ensure() places a pump in the current one.
// Main thread only.
#pragma once

#include <functional>

#include "engine/core/Behaviour.h"

namespace engine::platform {

class PlatformPump : public Behaviour {
 public:
  // Places the pump in the current player unless one lives there already.
  static void Ensure();
  // fn runs once per frame until removed; answers an id (never 0). Calls Ensure().
  static int AddPoller(std::function<void()> fn);
  static void RemovePoller(int id);
  // fn runs once, on the next pump step. Calls Ensure().
  static void Later(std::function<void()> fn);

 protected:
  void Update() override;
};

}  // namespace engine::platform
