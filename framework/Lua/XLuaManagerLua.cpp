// Script access to XLuaManager: the singleton access (Instance, Startup, DestroySelf, Dispose) and the
// environment operations. Closing or replacing the environment from one of its own scripts is refused.
#include "framework/Lua/XLuaManagerLua.h"

#include <optional>
#include <string>
#include <tuple>

#include "framework/Lua/LuaHostValue.h"
#include "framework/Lua/XLuaManager.h"
#include "luabind/Luabind.h"

namespace {

// Closing or replacing the environment from one of its own scripts would pull the state out from under
// the running call.
template <auto F, const char* Name>
int Refusing(lua_State* L) {
  XLuaManager& m = luabind::Self<XLuaManager>(L, 1);
  luabind::LuaEnv* env = m.GetLuaEnv();
  if (env && luabind::detail::BoxOf(L) == luabind::detail::BoxOf(env->State()))
    luaL_error(L, "%s cannot run from a script of the environment it closes", Name);
  (m.*F)();
  return 0;
}
constexpr char kDestroySelf[] = "DestroySelf";
constexpr char kDispose[] = "Dispose";
constexpr char kRestart[] = "Restart";

void StartHotfix(XLuaManager& m, std::optional<bool> restart) { m.StartHotfix(restart.value_or(false)); }
// CustomLoader(name) -> bytes or nil, and the rewritten name.
std::tuple<std::optional<luabind::Bytes>, std::string> CustomLoader(std::string name) {
  std::optional<luabind::Bytes> bytes = XLuaManager::CustomLoader(name);
  return {std::move(bytes), std::move(name)};
}

}  // namespace

void RegisterXLuaManagerLua(lua_State* L) {
  luabind::Class<luabind::LuaEnv>(L, "LuaEnv");
  luabind::Class<XLuaManager>(L, "XLuaManager")
      .StaticProperty<&XLuaManager::Instance>("Instance")
      .Method<&XLuaManager::Startup>("Startup")
      .Method<&XLuaManager::GetLuaEnv>("GetLuaEnv")
      .Method<&XLuaManager::OnInit>("OnInit")
      .Method<&XLuaManager::SafeDoString>("SafeDoString")
      .Method<&StartHotfix>("StartHotfix")
      .Method<&XLuaManager::StopHotfix>("StopHotfix")
      .Method<&XLuaManager::StartGame>("StartGame")
      .Method<&XLuaManager::ReloadScript>("ReloadScript")
      .Static<&CustomLoader>("CustomLoader")
      .Property<&XLuaManager::HasGameStart>("HasGameStart")
      .Property<&XLuaManager::AssetbundleName>("AssetbundleName")
      .Method(kDestroySelf, Refusing<&XLuaManager::DestroySelf, kDestroySelf>)
      .Method(kDispose, Refusing<&XLuaManager::Dispose, kDispose>)
      .Method(kRestart, Refusing<&XLuaManager::Restart, kRestart>);
}
