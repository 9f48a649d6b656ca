// RoutineState: the player's record of one started routine (engine internal).
// The player owns it; Coroutine handles and the coroutine frames' promises point at it.
#pragma once

#include <coroutine>
#include <cstdint>

#include "engine/core/Routine.h"

namespace engine {

struct RoutineState {
  Player* player = nullptr;
  Behaviour* owner = nullptr;
  std::uint64_t id = 0;
  Routine::handle_type root;        // owned: destroyed when the routine ends
  std::coroutine_handle<> current;  // innermost frame to resume
  RoutineWait wait;
  std::int64_t lastFrame = -1;  // frame in which it last ran
  bool finished = false;
  bool stopped = false;
  bool running = false;
};

}  // namespace engine
