// ColliderCmp: hands every collider that enters a trigger on its object to onTriggerEnterCallback (a
// script's function, or none). Main thread only.
#pragma once

#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/core/Collider.h"

class ColliderCmp : public engine::Behaviour {
 public:
  std::function<void(engine::Collider*)> onTriggerEnterCallback;

 protected:
  void OnTriggerEnter(engine::Collider* other) override {
    if (onTriggerEnterCallback) onTriggerEnterCallback(other);
  }
};
