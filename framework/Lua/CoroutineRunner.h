// CoroutineRunner: lets a script wait for something and then run a callback. Each YieldAndCallback
// starts one routine on this behaviour that waits for `toYield` and then calls `callback`:
// one frame (Frame), a delay in scaled seconds, a condition polled once per frame (operations are
// polled through their isDone), or a nested routine run to its end. A condition that throws counts as
// met (the failure is logged). The routines end with the behaviour. Main thread only.
#pragma once

#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"
#include "framework/Lua/Callback.h"

class CoroutineRunner : public engine::Behaviour {
 public:
  struct Wait {
    enum class Kind { Frame, Seconds, Until, Routine } kind = Kind::Frame;
    double seconds = 0;
    std::function<bool()> until;
    engine::Routine routine;

    static Wait Frame() { return {}; }
    static Wait Seconds(double s) {
      Wait w;
      w.kind = Kind::Seconds;
      w.seconds = s;
      return w;
    }
    static Wait Until(std::function<bool()> f) {
      Wait w;
      w.kind = Kind::Until;
      w.until = std::move(f);
      return w;
    }
    static Wait Nested(engine::Routine r) {
      Wait w;
      w.kind = Kind::Routine;
      w.routine = std::move(r);
      return w;
    }
  };

  // Throws std::invalid_argument for an empty callback.
  engine::Coroutine YieldAndCallback(Wait toYield, Callback<> callback);
  engine::Routine CoBody(Wait toYield, Callback<> callback);
};
