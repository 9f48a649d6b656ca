// Script access to the engine types the framework's scripts use: host.engine.Application (folders,
// platform, Quit), host.engine.Time (the frame clock) and host.engine.GameObject (find, create, name,
// activity, destroy).
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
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
}
