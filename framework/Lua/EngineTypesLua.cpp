// Script access to the engine types the framework's scripts use: host.engine.Application (folders,
// platform, Quit), host.engine.Time (the frame clock) and host.engine.GameObject (find, create, name,
// activity, destroy), the loaded assets (engine.Asset, engine.TextAsset, engine.AssetBundle) and
// started routines (engine.Coroutine, whose isDone a script can wait on).
#include "engine/assets/AssetBundle.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "framework/Lua/LuaExports.h"
#include "luabind/Luabind.h"

namespace {

using luabind::Push;

int AppQuit(lua_State*) {
  engine::Application::Quit();
  return 0;
}
int AppPersistentDataPath(lua_State* L) {
  Push(L, engine::Application::persistentDataPath());
  return 1;
}
int AppStreamingAssetsPath(lua_State* L) {
  Push(L, engine::Application::streamingAssetsPath());
  return 1;
}
int AppPlatform(lua_State* L) {
  Push(L, engine::Application::platform());
  return 1;
}
int AppIsMobilePlatform(lua_State* L) {
  Push(L, engine::Application::isMobilePlatform());
  return 1;
}

template <double (*F)()>
int TimeValue(lua_State* L) {
  Push(L, F());
  return 1;
}
int TimeFrameCount(lua_State* L) {
  Push(L, engine::Time::frameCount());
  return 1;
}
int TimeSetTimeScale(lua_State* L) {
  engine::Time::set_timeScale(luabind::CheckNumber(L, 1));
  return 0;
}

int GoNew(lua_State* L) {
  Push(L, engine::GameObject::Create(lua_isnoneornil(L, 1) ? std::string("GameObject")
                                                           : std::string(luabind::CheckStringView(L, 1))));
  return 1;
}
int GoFind(lua_State* L) {
  Push(L, engine::GameObject::Find(luabind::CheckStringView(L, 1)));
  return 1;
}
int GoDestroy(lua_State* L) {
  auto* go = luabind::CheckPtr<engine::GameObject>(L, 1);
  engine::Object::Destroy(go, lua_isnoneornil(L, 2) ? 0.0 : luabind::CheckNumber(L, 2));
  return 0;
}
int GoName(lua_State* L) {
  Push(L, luabind::Self<engine::GameObject>(L, 1).name());
  return 1;
}
int GoSetName(lua_State* L) {
  luabind::Self<engine::GameObject>(L, 1).set_name(std::string(luabind::CheckStringView(L, 2)));
  return 0;
}
int GoActiveSelf(lua_State* L) {
  Push(L, luabind::Self<engine::GameObject>(L, 1).activeSelf());
  return 1;
}
int GoSetActive(lua_State* L) {
  luabind::Self<engine::GameObject>(L, 1).SetActive(luabind::CheckBoolean(L, 2));
  return 0;
}
int GoInstanceID(lua_State* L) {
  Push(L, luabind::Self<engine::GameObject>(L, 1).GetInstanceID());
  return 1;
}

int AssetName(lua_State* L) {
  Push(L, luabind::Self<engine::Asset>(L, 1).name());
  return 1;
}
int AssetIsDestroyed(lua_State* L) {
  Push(L, luabind::Self<engine::Asset>(L, 1).IsDestroyed());
  return 1;
}
int TextBytes(lua_State* L) {
  const auto& b = luabind::Self<engine::TextAsset>(L, 1).bytes();
  luabind::PushBytes(L, b.data(), b.size());
  return 1;
}
int TextText(lua_State* L) {
  Push(L, luabind::Self<engine::TextAsset>(L, 1).text());
  return 1;
}
engine::AssetBundle& Bundle(lua_State* L) { return luabind::Self<engine::AssetBundle>(L, 1); }
int BundleName(lua_State* L) {
  Push(L, Bundle(L).name());
  return 1;
}
int BundleIsUnloaded(lua_State* L) {
  Push(L, Bundle(L).isUnloaded());
  return 1;
}
int BundleGetAllAssetNames(lua_State* L) {
  const auto names = Bundle(L).GetAllAssetNames();
  lua_createtable(L, static_cast<int>(names.size()), 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    Push(L, names[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}
int BundleContains(lua_State* L) {
  Push(L, Bundle(L).Contains(luabind::CheckStringView(L, 2)));
  return 1;
}
int BundleLoadAsset(lua_State* L) {
  Push(L, Bundle(L).LoadAsset(luabind::CheckStringView(L, 2)));
  return 1;
}
int BundleUnload(lua_State* L) {
  Bundle(L).Unload(luabind::CheckBoolean(L, 2));
  return 0;
}
int CoIsDone(lua_State* L) {
  Push(L, luabind::Self<engine::Coroutine>(L, 1).isDone());
  return 1;
}
int CoIsRunning(lua_State* L) {
  Push(L, luabind::Self<engine::Coroutine>(L, 1).isRunning());
  return 1;
}

}  // namespace

void RegisterEngineTypesLua(lua_State* L) {
  luabind::Class<engine::Application>(L, "engine.Application")
      .Static("Quit", AppQuit)
      .StaticProperty("persistentDataPath", AppPersistentDataPath)
      .StaticProperty("streamingAssetsPath", AppStreamingAssetsPath)
      .StaticProperty("platform", AppPlatform)
      .StaticProperty("isMobilePlatform", AppIsMobilePlatform);
  luabind::Class<engine::Time>(L, "engine.Time")
      .StaticProperty("deltaTime", TimeValue<&engine::Time::deltaTime>)
      .StaticProperty("unscaledDeltaTime", TimeValue<&engine::Time::unscaledDeltaTime>)
      .StaticProperty("time", TimeValue<&engine::Time::time>)
      .StaticProperty("unscaledTime", TimeValue<&engine::Time::unscaledTime>)
      .StaticProperty("fixedDeltaTime", TimeValue<&engine::Time::fixedDeltaTime>)
      .StaticProperty("timeScale", TimeValue<&engine::Time::timeScale>, TimeSetTimeScale)
      .StaticProperty("frameCount", TimeFrameCount);
  luabind::Class<engine::GameObject>(L, "engine.GameObject")
      .Constructor(GoNew)
      .Static("Find", GoFind)
      .Static("Destroy", GoDestroy)
      .Property("name", GoName, GoSetName)
      .Property("activeSelf", GoActiveSelf)
      .Method("SetActive", GoSetActive)
      .Method("GetInstanceID", GoInstanceID);
  luabind::Class<engine::Asset>(L, "engine.Asset").Property("name", AssetName).Method("IsDestroyed", AssetIsDestroyed);
  luabind::Class<engine::TextAsset>(L, "engine.TextAsset")
      .Base<engine::Asset>()
      .Property("bytes", TextBytes)
      .Property("text", TextText);
  luabind::Class<engine::AssetBundle>(L, "engine.AssetBundle")
      .Property("name", BundleName)
      .Property("isUnloaded", BundleIsUnloaded)
      .Method("GetAllAssetNames", BundleGetAllAssetNames)
      .Method("Contains", BundleContains)
      .Method("LoadAsset", BundleLoadAsset)
      .Method("Unload", BundleUnload);
  luabind::Class<engine::Coroutine>(L, "engine.Coroutine").Property("isDone", CoIsDone).Property("isRunning", CoIsRunning);
}
