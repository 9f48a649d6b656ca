// Script access to XLuaManager: the singleton access (Instance, Startup, DestroySelf, Dispose) and the
// environment operations. Closing or replacing the environment from one of its own scripts is refused.
#include "framework/Lua/XLuaManagerLua.h"

#include "framework/Lua/LuaHostValue.h"
#include "framework/Lua/XLuaManager.h"
#include "luabind/Luabind.h"

namespace {

using luabind::Push;

XLuaManager& Manager(lua_State* L) { return luabind::Self<XLuaManager>(L, 1); }

// Closing or replacing the environment from one of its own scripts would pull the state out from under
// the running call.
void RefuseOwnEnvironment(lua_State* L, XLuaManager& m, const char* what) {
  luabind::LuaEnv* env = m.GetLuaEnv();
  if (env && luabind::detail::BoxOf(L) == luabind::detail::BoxOf(env->State()))
    luaL_error(L, "%s cannot run from a script of the environment it closes", what);
}

int MgrInstance(lua_State* L) {
  Push(L, XLuaManager::Instance());
  return 1;
}
int MgrStartup(lua_State* L) {
  Manager(L).Startup();
  return 0;
}
int MgrDestroySelf(lua_State* L) {
  RefuseOwnEnvironment(L, Manager(L), "DestroySelf");
  Manager(L).DestroySelf();
  return 0;
}
int MgrDispose(lua_State* L) {
  RefuseOwnEnvironment(L, Manager(L), "Dispose");
  Manager(L).Dispose();
  return 0;
}
int MgrRestart(lua_State* L) {
  RefuseOwnEnvironment(L, Manager(L), "Restart");
  Manager(L).Restart();
  return 0;
}
int MgrGetLuaEnv(lua_State* L) {
  luabind::PushBorrowed(L, Manager(L).GetLuaEnv());
  return 1;
}
int MgrOnInit(lua_State* L) {
  Manager(L).OnInit();
  return 0;
}
int MgrSafeDoString(lua_State* L) {
  Manager(L).SafeDoString(std::string(luabind::CheckStringView(L, 2)));
  return 0;
}
int MgrStartHotfix(lua_State* L) {
  Manager(L).StartHotfix(lua_isnoneornil(L, 2) ? false : luabind::CheckBoolean(L, 2));
  return 0;
}
int MgrStopHotfix(lua_State* L) {
  Manager(L).StopHotfix();
  return 0;
}
int MgrStartGame(lua_State* L) {
  Manager(L).StartGame();
  return 0;
}
int MgrReloadScript(lua_State* L) {
  Manager(L).ReloadScript(std::string(luabind::CheckStringView(L, 2)));
  return 0;
}
int MgrHasGameStart(lua_State* L) {
  Push(L, Manager(L).HasGameStart());
  return 1;
}
int MgrAssetbundleName(lua_State* L) {
  Push(L, Manager(L).AssetbundleName());
  return 1;
}
// CustomLoader(name) -> bytes or nil, and the rewritten name.
int MgrCustomLoader(lua_State* L) {
  std::string name(luabind::CheckStringView(L, 1));
  auto bytes = XLuaManager::CustomLoader(name);
  if (bytes) {
    Push(L, *bytes);
  } else {
    lua_pushnil(L);
  }
  Push(L, name);
  return 2;
}

}  // namespace

void RegisterXLuaManagerLua(lua_State* L) {
  luabind::Class<luabind::LuaEnv>(L, "LuaEnv");
  luabind::Class<XLuaManager>(L, "XLuaManager")
      .StaticProperty("Instance", MgrInstance)
      .Method("Startup", MgrStartup)
      .Method("DestroySelf", MgrDestroySelf)
      .Method("Dispose", MgrDispose)
      .Method("GetLuaEnv", MgrGetLuaEnv)
      .Method("OnInit", MgrOnInit)
      .Method("Restart", MgrRestart)
      .Method("SafeDoString", MgrSafeDoString)
      .Method("StartHotfix", MgrStartHotfix)
      .Method("StopHotfix", MgrStopHotfix)
      .Method("StartGame", MgrStartGame)
      .Method("ReloadScript", MgrReloadScript)
      .Static("CustomLoader", MgrCustomLoader)
      .Property("HasGameStart", MgrHasGameStart)
      .Property("AssetbundleName", MgrAssetbundleName);
}
