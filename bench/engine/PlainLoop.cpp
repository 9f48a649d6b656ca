/*
 * Advances the caller's accumulator and runs each kind of call over the whole list before the next
 * kind.
 */
#include "bench/engine/PlainLoop.h"

namespace bench {

void PlainFrame(const std::vector<std::unique_ptr<PlainBehaviour>>& objects, double& accumulator, double stepSeconds,
                double fixedSeconds) {
  // With steps of 1/60 and 0.02, the first frame runs no fixed step; the second reaches 0.0333,
  // runs one and keeps 0.0133.
  for (accumulator += stepSeconds; accumulator >= fixedSeconds; accumulator -= fixedSeconds)
    for (const auto& o : objects) o->FixedUpdate();
  for (const auto& o : objects) o->Update();
  for (const auto& o : objects) o->LateUpdate();
}

}  // namespace bench
