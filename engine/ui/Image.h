// Image: a sprite drawn in its element's rectangle, tinted by a color. The headless engine draws
// nothing; the image keeps the sprite's asset name ("" for none) and the tint so code and a terminal
// front end can read them. Stored properties: sprite, color. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/ui/Color.h"

namespace engine {

class Image : public Component {
 public:
  std::string sprite;
  Color color = Color::white();

  void ApplyProperties(std::string_view json) override;
};

}  // namespace engine
