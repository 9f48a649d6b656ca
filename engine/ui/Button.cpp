/*
 * Turns pointer events into presses and tracks the held state, which Press neither reads nor
 * changes.
 */
#include "engine/ui/Button.h"

#include "engine/core/GameObject.h"
#include "engine/ui/UIProperties.h"

namespace engine {

bool Button::Press() {
  if (!interactable || IsDestroying()) return false;
  if (gameObject() == nullptr || !gameObject()->activeInHierarchy()) return false;
  onClick.Invoke();
  return true;
}

// Sampled once: enabling the button while the pointer is held does not make it read as pressed.
void Button::OnPointerDown(PointerEventData&) { pressed_ = interactable; }

void Button::OnPointerUp(PointerEventData&) { pressed_ = false; }

void Button::OnPointerClick(PointerEventData&) { Press(); }

void Button::ApplyProperties(std::string_view json) {
  UIProperties p("Button", json);
  p.Read("interactable", interactable);
}

}  // namespace engine
