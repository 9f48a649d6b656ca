// UIScaleButton: a button that grows by a tenth while pressed and, while held, raises onPressed again
// and again. Pointer down (unless already down) restarts the hold timer and, for a scaleable,
// interactable button, scales it to baseScale x 1.1, where baseScale is its local scale captured at the
// first press. While down, the timer runs on the frame time: once it exceeds durationStartTime
// repeating starts (that frame raises nothing), and from then on each time it exceeds durationTime
// onPressed is raised and the timer restarts from 0. Pointer up (only when down) stops it and restores
// baseScale. The button's ordinary click is unchanged; onRelease is offered for listeners and raised by
// nothing here. Main thread only.
#pragma once

#include "engine/core/Vector3.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIEvent.h"

class UIScaleButton : public engine::Button {
 public:
  bool scaleable = true;
  engine::Vector3 baseScale;
  engine::UIEvent<> onPressed;
  engine::UIEvent<> onRelease;
  float downTime = 0.0f;
  bool isDown = false;
  float durationTime = 0.2f;
  float durationStartTime = 1.0f;
  bool isLongClick = false;

  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;

 protected:
  void Update() override;
};
