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

void Button::ApplyProperties(std::string_view json) {
  UIProperties p("Button", json);
  p.Read("interactable", interactable);
}

}  // namespace engine
