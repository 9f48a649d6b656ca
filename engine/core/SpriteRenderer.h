// SpriteRenderer: draws one sprite (null for none) tinted by a colour. Sprites come from bundles (a
// bundle hands out every image as a Sprite); a sprite given by name in stored properties is a named
// reference without pixels, which is all the headless engine needs. Stored properties: sprite (an asset
// name), color, sortingOrder. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/Sprite.h"
#include "engine/core/Renderer.h"
#include "engine/ui/Color.h"

namespace engine {

class SpriteRenderer : public Renderer {
 public:
  std::shared_ptr<Sprite> sprite;
  Color color = Color::white();

  // The sprite's asset name, "" for none.
  const std::string& spriteName() const;
  // A named sprite reference (null for an empty name).
  static std::shared_ptr<Sprite> NamedSprite(const std::string& name);

  std::string_view typeName() const override { return "SpriteRenderer"; }
  void ApplyProperties(std::string_view json) override;
};

}  // namespace engine
