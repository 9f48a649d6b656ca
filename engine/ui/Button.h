// Button: a pressable UI element. Press() is the one way a press happens (a pointer click and a
// terminal front end's keys both end there): when the button is interactable and its object is active
// in the scene it runs the onClick listeners in the order they were added and answers true; otherwise
// it does nothing and answers false. Between pointer down and up the button reads as pressed
// (isPressed). Stored properties: interactable. Main thread only.
#pragma once

#include <string_view>

#include "engine/core/Behaviour.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Button : public Behaviour, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
 public:
  bool interactable = true;
  UIEvent<> onClick;

  bool Press();
  bool isPressed() const { return pressed_; }

  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  void OnPointerClick(PointerEventData& eventData) override;

  void ApplyProperties(std::string_view json) override;

 private:
  bool pressed_ = false;
};

}  // namespace engine
