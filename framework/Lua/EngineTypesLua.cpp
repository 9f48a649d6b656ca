// Script access to the engine types the framework's scripts use: the binding layer's own engine types
// (Object, GameObject, Component, Behaviour, Application, Time and their enumerations), extended by a
// GameObject constructor and Destroy, the loaded assets (engine.Asset, engine.TextAsset,
// engine.AssetBundle, engine.AssetBundleManifest), started routines (engine.Coroutine, whose isDone a script can wait
// on) and the UI controls of a window a script is given: engine.Text (text, read and write) and engine.Button
// (interactable, read and write; Press(); onClick, an engine.ButtonClickedEvent whose
// AddListener(fn) answers an id for RemoveListener(id), and RemoveAllListeners()).
// Destroy and DestroyImmediate refuse the Lua manager and any object that carries it, when the calling
// script runs in that manager's environment: closing the environment under the running call would free
// it, and a deferred close would end the game's scripts at the end of the frame without a word.
#include "framework/Lua/EngineTypesLua.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "framework/Lua/LuaScriptFunction.h"
#include "framework/Lua/XLuaManager.h"
#include "luabind/Luabind.h"

namespace {

engine::GameObject* NewObject(const std::optional<std::string>& name) {
  return engine::GameObject::Create(name.value_or("GameObject"));
}
// True when `m` owns the environment the script on L runs in.
bool RunsIn(lua_State* L, const XLuaManager* m) {
  const luabind::LuaEnv* env = m ? m->GetLuaEnv() : nullptr;
  return env && env->State() && luabind::detail::BoxOf(L) == luabind::detail::BoxOf(env->State());
}
bool CarriesEnvironmentOf(lua_State* L, const engine::GameObject* go) {
  for (const XLuaManager* m : go->GetComponents<XLuaManager>())
    if (RunsIn(L, m)) return true;
  for (const engine::GameObject* child : go->children())
    if (CarriesEnvironmentOf(L, child)) return true;
  return false;
}
// An object to destroy, and whether that would close the environment of the calling script.
struct DestroyTarget {
  engine::Object* object;
  bool closesCaller;
};
// A script listener, held like the framework's other script functions: it goes with its environment.
struct ScriptListener {
  std::function<void()> action;
};

}  // namespace

template <>
struct luabind::Convert<DestroyTarget> {
  static constexpr const char* script = "engine.Object?";
  static DestroyTarget Get(lua_State* L, int idx) {
    auto* obj = CheckPtr<engine::Object>(L, idx);
    const auto* go = dynamic_cast<const engine::GameObject*>(obj);
    return {obj, RunsIn(L, dynamic_cast<const XLuaManager*>(obj)) || (go && CarriesEnvironmentOf(L, go))};
  }
};
template <>
struct luabind::Convert<ScriptListener> {
  static constexpr const char* script = "function()";
  static ScriptListener Get(lua_State* L, int idx) {
    luaL_checktype(L, idx, LUA_TFUNCTION);
    return {LuaScriptFunction::Action(L, idx)};
  }
};

namespace {

engine::Object* Destroyable(const DestroyTarget& t, const char* what) {
  if (t.closesCaller)
    throw std::logic_error(std::string(what) + " cannot run from a script of the environment it closes");
  return t.object;
}
void Destroy(const DestroyTarget& t, std::optional<double> delay) {
  engine::Object::Destroy(Destroyable(t, "Destroy"), delay.value_or(0.0));
}
void DestroyImmediate(const DestroyTarget& t) { engine::Object::DestroyImmediate(Destroyable(t, "DestroyImmediate")); }
// A button's press listeners as scripts reach them (button.onClick). It holds the button by handle, so
// an event kept past its button's destruction raises when used instead of touching a freed button.
struct ButtonClickedEvent {
  engine::Handle<engine::Button> button;
};
ButtonClickedEvent OnClick(engine::Button& b) { return {engine::Handle<engine::Button>(&b)}; }
int AddListener(ButtonClickedEvent& e, ScriptListener listener) {
  return e.button->onClick.AddListener(std::move(listener.action));
}
void RemoveListener(ButtonClickedEvent& e, int id) { e.button->onClick.RemoveListener(id); }
void RemoveAllListeners(ButtonClickedEvent& e) { e.button->onClick.RemoveAllListeners(); }
std::string ManifestHash(const engine::AssetBundleManifest& m, std::string_view bundle) {
  return m.GetAssetBundleHash(bundle).ToString();
}

}  // namespace

void RegisterEngineTypesLua(lua_State* L) {
  luabind::RegisterEngineTypes(L);
  luabind::Class<engine::Object>(L, "engine.Object")
      .Static<&Destroy>("Destroy")
      .Static<&DestroyImmediate>("DestroyImmediate");
  luabind::Class<engine::GameObject>(L, "engine.GameObject")
      .Constructor(luabind::Thunk<&NewObject>, luabind::Signature<engine::GameObject&(std::optional<std::string>)>)
      .Static<&Destroy>("Destroy");
  using engine::AssetBundle;
  luabind::Class<engine::Asset>(L, "engine.Asset")
      .Property<&engine::Asset::name>("name")
      .Method<&engine::Asset::IsDestroyed>("IsDestroyed");
  luabind::Class<engine::TextAsset>(L, "engine.TextAsset")
      .Base<engine::Asset>()
      .Property<&engine::TextAsset::bytes>("bytes")
      .Property<&engine::TextAsset::text>("text");
  luabind::Class<AssetBundle>(L, "engine.AssetBundle")
      .Property<&AssetBundle::name>("name")
      .Property<&AssetBundle::isUnloaded>("isUnloaded")
      .Method<&AssetBundle::GetAllAssetNames>("GetAllAssetNames")
      .Method<&AssetBundle::Contains>("Contains")
      .Method<static_cast<std::shared_ptr<engine::Asset> (AssetBundle::*)(std::string_view)>(&AssetBundle::LoadAsset)>(
          "LoadAsset")
      .Method<&AssetBundle::Unload>("Unload");
  using engine::AssetBundleManifest;
  luabind::Class<AssetBundleManifest>(L, "engine.AssetBundleManifest")
      .Base<engine::Asset>()
      .Method<&AssetBundleManifest::GetAllAssetBundles>("GetAllAssetBundles")
      .Method<&AssetBundleManifest::GetAllAssetBundlesWithVariant>("GetAllAssetBundlesWithVariant")
      .Method<&AssetBundleManifest::GetAllDependencies>("GetAllDependencies")
      .Method<&AssetBundleManifest::GetDirectDependencies>("GetDirectDependencies")
      .Method<&ManifestHash>("GetAssetBundleHash");
  luabind::Class<engine::Coroutine>(L, "engine.Coroutine")
      .Property<&engine::Coroutine::isDone>("isDone")
      .Property<&engine::Coroutine::isRunning>("isRunning");
  luabind::Class<engine::Text>(L, "engine.Text")
      .Base<engine::Component>()
      .Property<&engine::Text::text, &engine::Text::text>("text");
  luabind::Class<ButtonClickedEvent>(L, "engine.ButtonClickedEvent")
      .Disposed([](const ButtonClickedEvent& e) { return !e.button; })
      .Method<&AddListener>("AddListener")
      .Method<&RemoveListener>("RemoveListener")
      .Method<&RemoveAllListeners>("RemoveAllListeners");
  luabind::Class<engine::Button>(L, "engine.Button")
      .Base<engine::Component>()
      .Property<&engine::Button::interactable, &engine::Button::interactable>("interactable")
      .Property<&OnClick>("onClick")
      .Method<&engine::Button::Press>("Press");
}
