/*
 * Loads an image's sprite and tint, keeping current values for absent or misshapen keys.
 */
#include "engine/ui/Image.h"

#include "engine/ui/UIProperties.h"

namespace engine {

void Image::ApplyProperties(std::string_view json) {
  UIProperties p("Image", json);
  p.Read("sprite", sprite);
  p.Read("color", color);
}

}  // namespace engine
