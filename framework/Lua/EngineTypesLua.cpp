// Script access to the engine types the framework's scripts use: the binding layer's own engine types
// (Object, GameObject, Component, Behaviour, Application, Time and their enumerations), extended by a
// GameObject constructor and Destroy, the loaded assets (engine.Asset, engine.TextAsset,
// engine.AssetBundle), started routines (engine.Coroutine, whose isDone a script can wait on) and the UI
// controls of a window a script is given: engine.Text (text, read and write) and engine.Button
// (interactable, read and write; Press(); onClick, an engine.ButtonClickedEvent whose
// AddListener(fn) answers an id for RemoveListener(id), and RemoveAllListeners()).
// Destroy and DestroyImmediate refuse the Lua manager and any object that carries it, when the calling
// script runs in that manager's environment: closing the environment under the running call would free
// it, and a deferred close would end the game's scripts at the end of the frame without a word.
#include "framework/Lua/EngineTypesLua.h"

#include <optional>
#include <string>

#include "engine/assets/AssetBundle.h"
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

using luabind::Push;

engine::GameObject* NewObject(std::optional<std::string> name) {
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
// The object to destroy (argument 1), after refusing one that carries the caller's environment.
engine::Object* Destroyable(lua_State* L, const char* what) {
  auto* obj = luabind::CheckPtr<engine::Object>(L, 1);
  const auto* go = dynamic_cast<const engine::GameObject*>(obj);
  if (RunsIn(L, dynamic_cast<const XLuaManager*>(obj)) || (go && CarriesEnvironmentOf(L, go)))
    luaL_error(L, "%s cannot run from a script of the environment it closes", what);
  return obj;
}
int ObjDestroy(lua_State* L) {
  engine::Object* obj = Destroyable(L, "Destroy");
  engine::Object::Destroy(obj, lua_isnoneornil(L, 2) ? 0.0 : luabind::CheckNumber(L, 2));
  return 0;
}
int ObjDestroyImmediate(lua_State* L) {
  engine::Object::DestroyImmediate(Destroyable(L, "DestroyImmediate"));
  return 0;
}
// A button's press listeners as scripts reach them (button.onClick). It holds the button by handle, so
// an event kept past its button's destruction raises when used instead of touching a freed button.
struct ButtonClickedEvent {
  engine::Handle<engine::Button> button;
};
ButtonClickedEvent OnClick(engine::Button& b) { return {engine::Handle<engine::Button>(&b)}; }
// Script listeners are held like the framework's other script functions: they go with their environment.
int AddListener(lua_State* L) {
  auto& e = luabind::Self<ButtonClickedEvent>(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  Push(L, e.button->onClick.AddListener(LuaScriptFunction::Action(L, 2)));
  return 1;
}
void RemoveListener(ButtonClickedEvent& e, int id) { e.button->onClick.RemoveListener(id); }
void RemoveAllListeners(ButtonClickedEvent& e) { e.button->onClick.RemoveAllListeners(); }

}  // namespace

void RegisterEngineTypesLua(lua_State* L) {
  luabind::RegisterEngineTypes(L);
  luabind::Class<engine::Object>(L, "engine.Object")
      .Static("Destroy", ObjDestroy)
      .Static("DestroyImmediate", ObjDestroyImmediate);
  luabind::Class<engine::GameObject>(L, "engine.GameObject")
      .Constructor(luabind::Thunk<&NewObject>)
      .Static("Destroy", ObjDestroy);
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
  luabind::Class<engine::Coroutine>(L, "engine.Coroutine")
      .Property<&engine::Coroutine::isDone>("isDone")
      .Property<&engine::Coroutine::isRunning>("isRunning");
  luabind::Class<engine::Text>(L, "engine.Text")
      .Base<engine::Component>()
      .Property<&engine::Text::text, &engine::Text::text>("text");
  luabind::Class<ButtonClickedEvent>(L, "engine.ButtonClickedEvent")
      .Disposed([](const ButtonClickedEvent& e) { return !e.button; })
      .Method("AddListener", AddListener)
      .Method<&RemoveListener>("RemoveListener")
      .Method<&RemoveAllListeners>("RemoveAllListeners");
  luabind::Class<engine::Button>(L, "engine.Button")
      .Base<engine::Component>()
      .Property<&engine::Button::interactable, &engine::Button::interactable>("interactable")
      .Property<&OnClick>("onClick")
      .Method<&engine::Button::Press>("Press");
}
