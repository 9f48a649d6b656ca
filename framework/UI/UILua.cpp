// Script access to the visual components and the engine pieces they work on.
//   engine.GameObject   transform (read), layer (read, write)
//   engine.Transform, engine.RectTransform   (reached through GameObject.transform; set through BattleUtils)
//   engine.Camera       fieldOfView, orthographic, orthographicSize, nearClipPlane, farClipPlane (read, write)
//   engine.Animation    Play([name]), Stop(), isPlaying (read)
//   engine.Renderer     enabled (read, write), material (this renderer's own copy), sharedMaterial (read)
//   engine.SpriteRenderer  sprite (read, write)
//   engine.Material     name (read), renderQueue (read, write)
//   engine.Collider, engine.BoxCollider, engine.SphereCollider   isTrigger, enabled (read, write)
//   engine.Texture, engine.Sprite (assets); engine.Vector4(x, y, z, w), engine.Color(r, g, b, a),
//   engine.Matrix4x4() with Get(row, col) / Set(row, col, v) and static identity(),
//   engine.ComputeBuffer(count, stride): values for the BattleUtils setters that take them
//   engine.Prefab (an asset); static engine.Object.Instantiate(prefab[, parent]) builds its object tree
//   engine.Slider       value, minValue, maxValue (read, write); normalizedValue (read)
//   engine.Snapshot(path[, width, height])  the SVG picture of the UI (screen size by default); true, or
//                       false and why
//   UIEffect, MySpriteEffect   Init(loop), Play(), PlayReverse(), Pause(), Resume(), Stop(), Rewind(),
//                       PlayDeath(); FPS, DeathFPS, Loop, Foward, IsPlaying, IsDeathPlaying,
//                       SpriteFrames, DeathSpriteFrames (read, write; frame lists as arrays of sprites);
//                       FrameCount, DeathFrameCount, mCurFrame, mDeathCurFrame (read); ImageSource /
//                       renderer (read)
//   UIDrag              dragBeginCallback, dragMovedCallback, dragEndedCallback, dragClickCallback
//   UIScaleButton       (an engine.Button) scaleable, durationTime, durationStartTime (read, write);
//                       isDown, isLongClick, downTime (read); onPressed, onRelease (AddListener(fn) -> id,
//                       RemoveListener(id), RemoveAllListeners())
//   CameraFit           FitCamera();  ColliderCmp  onTriggerEnterCallback (a function given the collider)
//   GetRenders          the type
//   BattleUtils         static setters taking plain numbers; WorldToViewportPoint(camera, x, y, z)
//                       answers three numbers
//   EngineObjectExtention  static IsNull(obj): true for nil and for a destroyed engine object
// The setters convert numbers and names straight from the Lua stack, so a call allocates nothing.
#include "framework/UI/UILua.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "engine/assets/Prefab.h"
#include "engine/core/Animation.h"
#include "engine/core/Camera.h"
#include "engine/core/Collider.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/SpriteRenderer.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UISnapshot.h"
#include "framework/UI/BattleUtils.h"
#include "framework/UI/CameraFit.h"
#include "framework/UI/ColliderCmp.h"
#include "framework/UI/EngineObjectExtention.h"
#include "framework/UI/GetRenders.h"
#include "framework/UI/MySpriteEffect.h"
#include "framework/UI/UIComponents.h"
#include "framework/UI/UIDrag.h"
#include "framework/UI/UIEffect.h"
#include "framework/UI/UIScaleButton.h"
#include "luabind/Luabind.h"

namespace {

using engine::Vector4;

// Any script value as IsNull sees it: nil and an object that is gone (destroyed, released) are null,
// every other value is not.
struct MaybeObject {
  bool null;
};

}  // namespace

template <>
struct luabind::Convert<MaybeObject> {
  static constexpr const char* script = "any";
  static MaybeObject Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return {true};
    const Holder* h = ToHolder(L, idx);
    return {h != nullptr && h->Get() == nullptr};
  }
};

namespace {

engine::GameObject* Instantiate(const engine::Prefab& prefab, engine::GameObject* parent) {
  return engine::Object::Instantiate(prefab, parent);
}

engine::Transform* TransformOf(engine::GameObject& go) { return go.transform(); }
int LayerOf(const engine::GameObject& go) { return go.layer(); }
void SetLayer(engine::GameObject& go, int layer) { go.set_layer(layer); }

bool PlayAnimation(engine::Animation& a, std::optional<std::string> name) { return name ? a.Play(*name) : a.Play(); }

std::shared_ptr<engine::Material> OwnMaterial(engine::Renderer& r) {
  r.material();
  return r.sharedMaterial();
}
std::shared_ptr<engine::Material> SharedMaterial(const engine::Renderer& r) { return r.sharedMaterial(); }
bool RendererEnabled(const engine::Renderer& r) { return r.enabled; }
void SetRendererEnabled(engine::Renderer& r, bool on) { r.enabled = on; }

float MatrixGet(const engine::Matrix4x4& m, int row, int col) {
  if (row < 0 || row > 3 || col < 0 || col > 3) throw std::out_of_range("Matrix4x4 row and column run from 0 to 3");
  return m(row, col);
}
void MatrixSet(engine::Matrix4x4& m, int row, int col, float v) {
  MatrixGet(m, row, col);
  m(row, col) = v;
}
std::shared_ptr<engine::Matrix4x4> MatrixIdentity() {
  return std::make_shared<engine::Matrix4x4>(engine::Matrix4x4::identity());
}

// Snapshot(path[, width, height]): true, or false and why.
std::tuple<bool, std::optional<std::string>> Snapshot(const std::string& path, std::optional<int> width,
                                                      std::optional<int> height) {
  std::string error;
  const int w = width.value_or(engine::Screen::width()), h = height.value_or(engine::Screen::height());
  if (engine::Snapshot(path, w, h, &error)) return {true, std::nullopt};
  return {false, std::move(error)};
}

std::tuple<float, float, float> WorldToViewportPoint(const engine::Camera& cam, float x, float y, float z) {
  const engine::Vector3 v = BattleUtils::WorldToViewportPoint(cam, x, y, z);
  return {v.x, v.y, v.z};
}

bool IsNull(MaybeObject v) { return v.null; }

// A scale button's event as scripts reach it (button.onPressed); held by handle like engine.Button's.
struct ScaleButtonEvent {
  engine::Handle<UIScaleButton> button;
  engine::UIEvent<> UIScaleButton::*event;
  engine::UIEvent<>& Get() const { return (*button).*event; }
};
ScaleButtonEvent OnPressed(UIScaleButton& b) { return {engine::Handle<UIScaleButton>(&b), &UIScaleButton::onPressed}; }
ScaleButtonEvent OnRelease(UIScaleButton& b) { return {engine::Handle<UIScaleButton>(&b), &UIScaleButton::onRelease}; }
int AddListener(ScaleButtonEvent& e, std::function<void()> listener) {
  if (!listener) throw std::invalid_argument("AddListener expects a function");
  return e.Get().AddListener(std::move(listener));
}
void RemoveListener(ScaleButtonEvent& e, int id) { e.Get().RemoveListener(id); }
void RemoveAllListeners(ScaleButtonEvent& e) { e.Get().RemoveAllListeners(); }

template <class T>
void AddEffectMembers(luabind::Class<T>& c) {
  using E = SpriteFrameEffect;
  c.template Base<engine::Behaviour>()
      .template Method<&E::Init>("Init")
      .template Method<&E::Play>("Play")
      .template Method<&E::PlayReverse>("PlayReverse")
      .template Method<&E::Pause>("Pause")
      .template Method<&E::Resume>("Resume")
      .template Method<&E::Stop>("Stop")
      .template Method<&E::Rewind>("Rewind")
      .template Method<&E::PlayDeath>("PlayDeath")
      .template Property<&E::FPS, &E::FPS>("FPS")
      .template Property<&E::DeathFPS, &E::DeathFPS>("DeathFPS")
      .template Property<&E::Loop, &E::Loop>("Loop")
      .template Property<&E::Foward, &E::Foward>("Foward")
      .template Property<&E::IsPlaying, &E::IsPlaying>("IsPlaying")
      .template Property<&E::IsDeathPlaying, &E::IsDeathPlaying>("IsDeathPlaying")
      .template Property<&E::SpriteFrames, &E::SpriteFrames>("SpriteFrames")
      .template Property<&E::DeathSpriteFrames, &E::DeathSpriteFrames>("DeathSpriteFrames")
      .template Property<&E::FrameCount>("FrameCount")
      .template Property<&E::DeathFrameCount>("DeathFrameCount")
      .template Property<&E::mCurFrame>("mCurFrame")
      .template Property<&E::mDeathCurFrame>("mDeathCurFrame");
}

void RegisterEngineParts(lua_State* L) {
  using namespace engine;
  luabind::Class<Prefab>(L, "engine.Prefab").Base<Asset>();
  luabind::Class<Object>(L, "engine.Object").Static<&Instantiate>("Instantiate");
  luabind::Class<Transform>(L, "engine.Transform").Base<Component>();
  luabind::Class<RectTransform>(L, "engine.RectTransform").Base<Transform>();
  luabind::Class<GameObject>(L, "engine.GameObject")
      .Property<&TransformOf>("transform")
      .Property<&LayerOf, &SetLayer>("layer");
  luabind::Class<Camera>(L, "engine.Camera")
      .Base<Component>()
      .Property<&Camera::fieldOfView, &Camera::fieldOfView>("fieldOfView")
      .Property<&Camera::orthographic, &Camera::orthographic>("orthographic")
      .Property<&Camera::orthographicSize, &Camera::orthographicSize>("orthographicSize")
      .Property<&Camera::nearClipPlane, &Camera::nearClipPlane>("nearClipPlane")
      .Property<&Camera::farClipPlane, &Camera::farClipPlane>("farClipPlane");
  luabind::Class<Animation>(L, "engine.Animation")
      .Base<Behaviour>()
      .Method<&PlayAnimation>("Play")
      .Method<&Animation::Stop>("Stop")
      .Property<&Animation::isPlaying>("isPlaying");
  luabind::Class<Material>(L, "engine.Material")
      .Property<&Material::name>("name")
      .Property<&Material::renderQueue, &Material::renderQueue>("renderQueue");
  luabind::Class<Texture>(L, "engine.Texture").Base<Asset>();
  luabind::Class<Sprite>(L, "engine.Sprite").Base<Texture>();
  luabind::Class<Renderer>(L, "engine.Renderer")
      .Base<Component>()
      .Property<&RendererEnabled, &SetRendererEnabled>("enabled")
      .Property<&OwnMaterial>("material")
      .Property<&SharedMaterial>("sharedMaterial");
  luabind::Class<SpriteRenderer>(L, "engine.SpriteRenderer")
      .Base<Renderer>()
      .Property<&SpriteRenderer::sprite, &SpriteRenderer::sprite>("sprite");
  luabind::Class<Slider>(L, "engine.Slider")
      .Base<Component>()
      .Property<&Slider::value, &Slider::set_value>("value")
      .Property<&Slider::minValue, &Slider::set_minValue>("minValue")
      .Property<&Slider::maxValue, &Slider::set_maxValue>("maxValue")
      .Property<&Slider::normalizedValue>("normalizedValue");
  luabind::Class<Collider>(L, "engine.Collider")
      .Base<Component>()
      .Property<&Collider::isTrigger, &Collider::isTrigger>("isTrigger")
      .Property<&Collider::enabled, &Collider::enabled>("enabled");
  luabind::Class<BoxCollider>(L, "engine.BoxCollider").Base<Collider>();
  luabind::Class<SphereCollider>(L, "engine.SphereCollider").Base<Collider>();
  luabind::Class<Vector4>(L, "engine.Vector4")
      .Constructor<float, float, float, float>()
      .Property<&Vector4::x, &Vector4::x>("x")
      .Property<&Vector4::y, &Vector4::y>("y")
      .Property<&Vector4::z, &Vector4::z>("z")
      .Property<&Vector4::w, &Vector4::w>("w");
  luabind::Class<Color>(L, "engine.Color")
      .Constructor<float, float, float, float>()
      .Property<&Color::r, &Color::r>("r")
      .Property<&Color::g, &Color::g>("g")
      .Property<&Color::b, &Color::b>("b")
      .Property<&Color::a, &Color::a>("a");
  luabind::Class<Matrix4x4>(L, "engine.Matrix4x4")
      .Constructor<>()
      .Static<&MatrixIdentity>("identity")
      .Method<&MatrixGet>("Get")
      .Method<&MatrixSet>("Set");
  luabind::Class<ComputeBuffer>(L, "engine.ComputeBuffer")
      .Constructor<int, int>()
      .Property<&ComputeBuffer::count>("count")
      .Property<&ComputeBuffer::stride>("stride");
  luabind::DescribeFunction(
      "host.engine.Snapshot", luabind::SignatureOfFunction<&Snapshot>,
      "writes what the UI layer shows as SVG to the path (width and height default to the screen)");
  luabind::PushHostTable(L, "engine");
  lua_pushcfunction(L, luabind::Guard<luabind::Thunk<&Snapshot>>);
  lua_setfield(L, -2, "Snapshot");
  lua_pop(L, 1);
}

}  // namespace

void RegisterUILua(lua_State* L) {
  RegisterUIComponents();
  RegisterEngineParts(L);

  luabind::Class<UIEffect> effect(L, "UIEffect");
  AddEffectMembers(effect);
  effect.Property<&UIEffect::ImageSource>("ImageSource");
  luabind::Class<MySpriteEffect> sprite(L, "MySpriteEffect");
  AddEffectMembers(sprite);
  sprite.Property<&MySpriteEffect::renderer>("renderer");

  luabind::Class<UIDrag>(L, "UIDrag")
      .Base<engine::Behaviour>()
      .Property<&UIDrag::dragBeginCallback, &UIDrag::dragBeginCallback>("dragBeginCallback")
      .Property<&UIDrag::dragMovedCallback, &UIDrag::dragMovedCallback>("dragMovedCallback")
      .Property<&UIDrag::dragEndedCallback, &UIDrag::dragEndedCallback>("dragEndedCallback")
      .Property<&UIDrag::dragClickCallback, &UIDrag::dragClickCallback>("dragClickCallback");

  luabind::Class<ScaleButtonEvent>(L, "UIScaleButton.ButtonEvent")
      .Disposed([](const ScaleButtonEvent& e) { return !e.button; })
      .Method<&AddListener>("AddListener")
      .Method<&RemoveListener>("RemoveListener")
      .Method<&RemoveAllListeners>("RemoveAllListeners");
  luabind::Class<UIScaleButton>(L, "UIScaleButton")
      .Base<engine::Button>()
      .Property<&UIScaleButton::scaleable, &UIScaleButton::scaleable>("scaleable")
      .Property<&UIScaleButton::durationTime, &UIScaleButton::durationTime>("durationTime")
      .Property<&UIScaleButton::durationStartTime, &UIScaleButton::durationStartTime>("durationStartTime")
      .Property<&UIScaleButton::isDown>("isDown")
      .Property<&UIScaleButton::isLongClick>("isLongClick")
      .Property<&UIScaleButton::downTime>("downTime")
      .Property<&OnPressed>("onPressed")
      .Property<&OnRelease>("onRelease");

  luabind::Class<CameraFit>(L, "CameraFit").Base<engine::Behaviour>().Method<&CameraFit::FitCamera>("FitCamera");
  luabind::Class<ColliderCmp>(L, "ColliderCmp")
      .Base<engine::Behaviour>()
      .Property<&ColliderCmp::onTriggerEnterCallback, &ColliderCmp::onTriggerEnterCallback>("onTriggerEnterCallback");
  luabind::Class<GetRenders>(L, "GetRenders").Base<engine::Behaviour>();

  luabind::Class<BattleUtils>(L, "BattleUtils")
      .Static<&BattleUtils::SetLocalPosition>("SetLocalPosition")
      .Static<&BattleUtils::SetLocalEulerAngles>("SetLocalEulerAngles")
      .Static<&BattleUtils::SetLocalScale>("SetLocalScale")
      .Static<&BattleUtils::SetAnchoredPosition>("SetAnchoredPosition")
      .Static<&WorldToViewportPoint>("WorldToViewportPoint")
      .Static<&BattleUtils::SetAllLayer>("SetAllLayer")
      .Static<&BattleUtils::SetAnimationSpeed>("SetAnimationSpeed")
      .Static<&BattleUtils::SetRendererMaterialPropertyBlockInt>("SetRendererMaterialPropertyBlockInt")
      .Static<&BattleUtils::SetRendererMaterialPropertyBlockFloat>("SetRendererMaterialPropertyBlockFloat")
      .Static<&BattleUtils::SetRendererMaterialPropertyBlockVector>("SetRendererMaterialPropertyBlockVector")
      .Static<&BattleUtils::SetRendererMaterialPropertyBlockVector2>("SetRendererMaterialPropertyBlockVector2")
      .Static<&BattleUtils::SetRendererMaterialPropertyBlockColor>("SetRendererMaterialPropertyBlockColor")
      .Static<&BattleUtils::SetRendererMaterialPropertyBlockColor2>("SetRendererMaterialPropertyBlockColor2")
      .Static<&BattleUtils::SetRendererMaterialPropertyBlockMaterix>("SetRendererMaterialPropertyBlockMaterix")
      .Static<&BattleUtils::SetRendererMaterialPropertyBlockBuffer>("SetRendererMaterialPropertyBlockBuffer")
      .Static<&BattleUtils::SetRendererMaterialPropertyBlockTexture>("SetRendererMaterialPropertyBlockTexture");
  luabind::Class<EngineObjectExtention>(L, "EngineObjectExtention").Static<&IsNull>("IsNull");
}
