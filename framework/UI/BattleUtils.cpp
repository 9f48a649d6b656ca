/*
 * Writes layers, animation speed and single shader properties onto engine objects. The typed
 * property setters only fix the value type, packing loose numbers into a vector or colour, and
 * hand over to SetOne, which does the work. SetOne's template body is visible in this file alone,
 * so a setter for a further value type has to be defined here too.
 */
#include "framework/UI/BattleUtils.h"

#include <utility>

engine::MaterialPropertyBlock BattleUtils::_sharePropertyBlock;

// The active test applies to children only, so the object passed in gets the layer even when
// inactive. It reads each child's own flag: under an inactive root, a child that is itself active
// still changes.
void BattleUtils::SetAllLayer(engine::GameObject& obj, int layer) {
  obj.set_layer(layer);
  for (engine::GameObject* child : obj.children())
    if (child->activeSelf() && !child->IsDestroying()) SetAllLayer(*child, layer);
}

void BattleUtils::SetAnimationSpeed(engine::Animation& animation, float speed) {
  if (!animation.clip) return;
  // A null state for the clip's name leaves every speed as it was.
  if (engine::AnimationState* state = animation.GetState(animation.clip->name)) state->speed = speed;
}

template <class T>
void BattleUtils::SetOne(engine::Renderer& r, std::string_view name, T&& v) {
  engine::MaterialPropertyBlock& block = _sharePropertyBlock;
  // The block still holds the previous call's properties, perhaps another renderer's; without this
  // they could be written to this one.
  block.Clear();
  r.GetPropertyBlock(block);
  // Forwarding lets a moved buffer or texture pointer arrive as an rvalue, while named numbers
  // arrive as lvalues.
  block.Set(name, std::forward<T>(v));
  r.SetPropertyBlock(block);
}

void BattleUtils::SetRendererMaterialPropertyBlockInt(engine::Renderer& r, std::string_view name, int v) {
  SetOne(r, name, v);
}
void BattleUtils::SetRendererMaterialPropertyBlockFloat(engine::Renderer& r, std::string_view name, float v) {
  SetOne(r, name, v);
}
void BattleUtils::SetRendererMaterialPropertyBlockVector(engine::Renderer& r, std::string_view name,
                                                         engine::Vector4 v) {
  SetOne(r, name, v);
}
void BattleUtils::SetRendererMaterialPropertyBlockVector2(engine::Renderer& r, std::string_view name, float x, float y,
                                                          float z, float w) {
  // Despite the 2 in the name, all four components are set.
  SetOne(r, name, engine::Vector4{x, y, z, w});
}
void BattleUtils::SetRendererMaterialPropertyBlockColor(engine::Renderer& r, std::string_view name, engine::Color v) {
  SetOne(r, name, v);
}
void BattleUtils::SetRendererMaterialPropertyBlockColor2(engine::Renderer& r, std::string_view name, float red,
                                                         float green, float blue, float alpha) {
  SetOne(r, name, engine::Color{red, green, blue, alpha});
}
void BattleUtils::SetRendererMaterialPropertyBlockMaterix(engine::Renderer& r, std::string_view name,
                                                          const engine::Matrix4x4& v) {
  SetOne(r, name, v);
}
void BattleUtils::SetRendererMaterialPropertyBlockBuffer(engine::Renderer& r, std::string_view name,
                                                         std::shared_ptr<engine::ComputeBuffer> v) {
  SetOne(r, name, std::move(v));
}
void BattleUtils::SetRendererMaterialPropertyBlockTexture(engine::Renderer& r, std::string_view name,
                                                          std::shared_ptr<engine::Texture> v) {
  SetOne(r, name, std::move(v));
}
