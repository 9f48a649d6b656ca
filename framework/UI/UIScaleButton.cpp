/*
 * Pointer down arms isDown, Update advances downTime only while it is set, and pointer up disarms
 * it.
 */
#include "framework/UI/UIScaleButton.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

void UIScaleButton::OnPointerDown(engine::PointerEventData& eventData) {
  Button::OnPointerDown(eventData);
  if (isDown) return;
  downTime = 0.0f;
  isDown = true;
  if (!scaleable || !interactable) return;
  engine::Transform* t = gameObject()->transform();
  // A zero vector means not captured yet, so later presses reuse the first value.
  if (baseScale == engine::Vector3::zero()) baseScale = t->localScale();
  t->set_localScale(baseScale * 1.1f);
}

void UIScaleButton::Update() {
  if (!isDown) return;
  downTime += static_cast<float>(engine::Time::deltaTime());
  if (!isLongClick) {
    // downTime is kept, so with the defaults onPressed first fires one frame later, then about
    // every 0.2.
    if (downTime > durationStartTime) isLongClick = true;
  } else if (downTime > durationTime) {
    onPressed.Invoke();
    downTime = 0.0f;
  }
}

void UIScaleButton::OnPointerUp(engine::PointerEventData& eventData) {
  if (!isDown) return;
  isLongClick = false;
  isDown = false;
  downTime = 0.0f;
  Button::OnPointerUp(eventData);
  if (scaleable && interactable) gameObject()->transform()->set_localScale(baseScale);
}
