/*
 * Builds the table that maps each built-in type name to a factory for it. Every factory is
 * stateless and makes a new, unattached component per call. The table is rebuilt on each call, so
 * a caller may keep or change its copy.
 */
#include "engine/core/BuiltinComponents.h"

#include "engine/core/Animation.h"
#include "engine/core/AudioSource.h"
#include "engine/core/Camera.h"
#include "engine/core/Collider.h"
#include "engine/core/SpriteRenderer.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {
template <class T>
std::pair<std::string, ComponentRegistry::Factory> Entry(const char* name) {
  // The cast gives the lambda the base pointer type that the factory signature returns, whatever T
  // is.
  return {name, [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); }};
}
}  // namespace

// Data finds types by these strings, so changing one breaks data that uses the old name.
std::vector<std::pair<std::string, ComponentRegistry::Factory>> BuiltinComponents() {
  return {
      Entry<AudioSource>("AudioSource"),
      Entry<RectTransform>("RectTransform"),
      Entry<Image>("Image"),
      Entry<Text>("Text"),
      Entry<Slider>("Slider"),
      Entry<Button>("Button"),
      Entry<Transform>("Transform"),
      Entry<Camera>("Camera"),
      Entry<SpriteRenderer>("SpriteRenderer"),
      Entry<Animation>("Animation"),
      Entry<BoxCollider>("BoxCollider"),
      Entry<SphereCollider>("SphereCollider"),
  };
}

}  // namespace engine
