/*
 * Clones the material on the first call and returns the same pointer afterwards, until assigning
 * sharedMaterial clears ownCopy_.
 */
#include "engine/core/Renderer.h"

namespace engine {

Material* Renderer::material() {
  if (!ownCopy_) {
    auto copy = material_ ? std::make_shared<Material>(*material_) : std::make_shared<Material>();
    copy->name += " (Instance)";
    material_ = std::move(copy);
    ownCopy_ = true;
  }
  return material_.get();
}

}  // namespace engine
