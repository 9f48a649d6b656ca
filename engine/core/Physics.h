// Physics: the trigger checks of one player's colliders (see Collider.h). The player creates it with
// its first collider and runs Step after the behaviours' FixedUpdate of every fixed step. Destroyed
// colliders drop out on the next step. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/Collider.h"

namespace engine {

class Physics {
 public:
  void Add(const std::shared_ptr<Collider>& c) { colliders_.push_back(c); }
  void Step();

 private:
  // Calls OnTriggerEnter(&other) on the behaviours of self's object.
  static void TellEnter(Collider& self, Collider& other);

  std::vector<std::weak_ptr<Collider>> colliders_;
  std::vector<std::shared_ptr<Collider>> live_;               // scratch of one step
  std::vector<Collider::Volume> volumes_;                     // live_'s world volumes, same order
  std::set<std::pair<std::int64_t, std::int64_t>> touching_;  // instance ids, smaller first
  std::set<std::pair<std::int64_t, std::int64_t>> now_;
};

}  // namespace engine
