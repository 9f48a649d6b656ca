// GetRenders: a diagnostic. When its object starts it lists every renderer on and under the object
// (inactive ones included) as "<object name> <renderer name> <renderer type>" lines, written to the
// console as one message, and lifts each renderer's own material copy to render queue 8000 (drawn after
// everything else). Main thread only.
#pragma once

#include "engine/core/Behaviour.h"

class GetRenders : public engine::Behaviour {
 public:
  static constexpr int kRenderQueue = 8000;

 protected:
  void Start() override;
};
