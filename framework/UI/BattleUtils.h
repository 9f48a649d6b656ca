// BattleUtils: setters for transforms, layers, animation speed and per-renderer shader properties that
// take plain numbers, so a script call builds no vector or colour object. Every property setter works
// through the one shared block _sharePropertyBlock: clear it, read the renderer's own overrides into
// it, set the one property, write it back. The renderer's other overrides survive and the material
// itself is never changed, so renderers sharing a material stay independent; once the block's storage
// has grown to the largest override set, a call allocates nothing. Main thread only (the shared block
// serves one call at a time).
#pragma once

#include <memory>
#include <string_view>

#include "engine/core/Animation.h"
#include "engine/core/Camera.h"
#include "engine/core/ComputeBuffer.h"
#include "engine/core/GameObject.h"
#include "engine/core/MaterialPropertyBlock.h"
#include "engine/core/Renderer.h"
#include "engine/core/Transform.h"
#include "engine/ui/Color.h"
#include "engine/ui/RectTransform.h"

class BattleUtils {
 public:
  static engine::MaterialPropertyBlock _sharePropertyBlock;

  static void SetLocalPosition(engine::Transform& trans, float x, float y, float z) {
    trans.set_localPosition({x, y, z});
  }
  static void SetLocalEulerAngles(engine::Transform& trans, float x, float y, float z) {
    trans.set_localEulerAngles({x, y, z});
  }
  static void SetLocalScale(engine::Transform& trans, float x, float y, float z) { trans.set_localScale({x, y, z}); }
  static void SetAnchoredPosition(engine::RectTransform& trans, float x, float y) { trans.anchoredPosition = {x, y}; }
  static engine::Vector3 WorldToViewportPoint(const engine::Camera& camera, float x, float y, float z) {
    return camera.WorldToViewportPoint({x, y, z});
  }
  // The object and its active descendants; an inactive descendant and everything below it keep theirs.
  static void SetAllLayer(engine::GameObject& obj, int layer);
  // The speed of the state of the animation's default clip; nothing without a default clip.
  static void SetAnimationSpeed(engine::Animation& animation, float speed);

  static void SetRendererMaterialPropertyBlockInt(engine::Renderer& r, std::string_view name, int v);
  static void SetRendererMaterialPropertyBlockFloat(engine::Renderer& r, std::string_view name, float v);
  static void SetRendererMaterialPropertyBlockVector(engine::Renderer& r, std::string_view name, engine::Vector4 v);
  static void SetRendererMaterialPropertyBlockVector2(engine::Renderer& r, std::string_view name, float x, float y,
                                                      float z, float w);
  static void SetRendererMaterialPropertyBlockColor(engine::Renderer& r, std::string_view name, engine::Color v);
  static void SetRendererMaterialPropertyBlockColor2(engine::Renderer& r, std::string_view name, float red, float green,
                                                     float blue, float alpha);
  static void SetRendererMaterialPropertyBlockMaterix(engine::Renderer& r, std::string_view name,
                                                      const engine::Matrix4x4& v);
  static void SetRendererMaterialPropertyBlockBuffer(engine::Renderer& r, std::string_view name,
                                                     std::shared_ptr<engine::ComputeBuffer> v);
  static void SetRendererMaterialPropertyBlockTexture(engine::Renderer& r, std::string_view name,
                                                      std::shared_ptr<engine::Texture> v);

 private:
  template <class T>
  static void SetOne(engine::Renderer& r, std::string_view name, T&& v);
};
