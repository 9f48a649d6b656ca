// The peer of the idle-frame benchmark: objects with the three per-frame virtual calls, and a walk
// that calls them. The walk sits in a file of its own, so the compiler sees only the interface there
// and every call stays a real virtual call, as it is for the engine's behaviours.
#pragma once

#include <memory>
#include <vector>

namespace bench {

struct PlainBehaviour {
  virtual ~PlainBehaviour() = default;
  virtual void Update() = 0;
  virtual void LateUpdate() = 0;
  virtual void FixedUpdate() = 0;
};

// One frame: FixedUpdate as often as the fixed-step accumulator says (stepSeconds added, fixedSeconds
// per step), then Update, then LateUpdate, on every object in order.
void PlainFrame(const std::vector<std::unique_ptr<PlainBehaviour>>& objects, double& accumulator, double stepSeconds,
                double fixedSeconds);

}  // namespace bench
