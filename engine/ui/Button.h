// Button: a pressable UI element. Press() is the one way a press happens (pointer events and a terminal
// front end's keys both end there): when the button is interactable and its object is active in the
// scene it runs the onClick listeners in the order they were added and answers true; otherwise it does
// nothing and answers false. Stored properties: interactable. Main thread only.
#pragma once

#include <string_view>

#include "engine/core/Component.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Button : public Component {
 public:
  bool interactable = true;
  UIEvent<> onClick;

  bool Press();

  void ApplyProperties(std::string_view json) override;
};

}  // namespace engine
