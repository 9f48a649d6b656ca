/*
 * Connects stored JSON properties with the renderer's fields, turning a sprite name into a
 * pixel-less Sprite.
 */
#include "engine/core/SpriteRenderer.h"

#include "engine/ui/UIProperties.h"

namespace engine {

namespace {
// spriteName() returns a reference, so the no-sprite case needs a string that outlives the call.
const std::string kNone;
}

const std::string& SpriteRenderer::spriteName() const { return sprite ? sprite->name() : kNone; }

std::shared_ptr<Sprite> SpriteRenderer::NamedSprite(const std::string& name) {
  return name.empty() ? nullptr : std::make_shared<Sprite>(name, std::vector<std::uint8_t>{});
}

void SpriteRenderer::ApplyProperties(std::string_view json) {
  UIProperties p("SpriteRenderer", json);
  std::string name = spriteName();
  p.Read("sprite", name);
  sprite = NamedSprite(name);
  p.Read("color", color);
  p.Read("sortingOrder", sortingOrder);
}

}  // namespace engine
