// Renderer: the part of an object that draws it, with a material shared with other renderers and this
// renderer's own property overrides. sharedMaterial is the shared one (assigning it drops the own copy);
// material() answers this renderer's own copy, made from the shared one (or a default material) on first
// access and used from then on, so changing it (its render queue, its properties) affects this renderer
// only. GetPropertyBlock copies the overrides into a block (clearing it first); SetPropertyBlock
// replaces them with the block's values (an empty block removes them). Main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Material.h"
#include "engine/core/MaterialPropertyBlock.h"

namespace engine {

class Renderer : public Component {
 public:
  bool enabled = true;
  int sortingOrder = 0;

  const std::shared_ptr<Material>& sharedMaterial() const { return material_; }
  void set_sharedMaterial(std::shared_ptr<Material> m) {
    material_ = std::move(m);
    ownCopy_ = false;
  }
  Material* material();

  void GetPropertyBlock(MaterialPropertyBlock& block) const { block.properties().Assign(overrides_); }
  void SetPropertyBlock(const MaterialPropertyBlock& block) { overrides_.Assign(block.properties()); }
  bool HasPropertyBlock() const { return !overrides_.empty(); }
  // The value a shader sees for the property: this renderer's override, else its material's.
  template <class T>
  const T* GetEffective(std::string_view property) const {
    const int id = Shader::PropertyToID(property);
    if (const T* v = overrides_.Get<T>(id)) return v;
    return material_ ? material_->properties.Get<T>(id) : nullptr;
  }

  // The renderer's kind, as its type is registered ("SpriteRenderer").
  virtual std::string_view typeName() const = 0;

 private:
  std::shared_ptr<Material> material_;
  bool ownCopy_ = false;
  ShaderProperties overrides_;
};

}  // namespace engine
