// Sprite: an image asset as the UI draws it. A bundle hands out every image as a Sprite covering the
// whole texture, so the same object serves callers that want a Sprite and callers that want a Texture.
// Main thread only.
#pragma once

#include "engine/assets/Texture.h"

namespace engine {

class Sprite : public Texture {
 public:
  using Texture::Texture;
};

}  // namespace engine
