// Material: a named set of shader properties and a render queue (the draw-order bucket, 2000 for
// opaque geometry by default). A renderer shares its material with others until it asks for its own
// copy (Renderer::material()); per-renderer overrides go into the renderer's property block instead and
// never touch the material. Main thread only.
#pragma once

#include <string>

#include "engine/core/MaterialPropertyBlock.h"

namespace engine {

class Material {
 public:
  static constexpr int kDefaultRenderQueue = 2000;

  explicit Material(std::string materialName = "Default-Material") : name(std::move(materialName)) {}

  std::string name;
  int renderQueue = kDefaultRenderQueue;
  ShaderProperties properties;
};

}  // namespace engine
