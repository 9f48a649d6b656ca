// Script access to XLuaManager: the singleton access (Instance, Startup, DestroySelf, Dispose) and the
// environment operations. Closing or replacing the environment from one of its own scripts is refused.
#include "framework/Lua/XLuaManagerLua.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "framework/Lua/LuaHostValue.h"
#include "framework/Lua/XLuaManager.h"
#include "luabind/Luabind.h"

namespace {

// The manager a closing call runs on, and whether the calling script runs in its environment (closing
// or replacing that from one of its own scripts would pull the state out from under the running call).
struct ClosingManager {
  XLuaManager* manager;
  bool closesCaller;
};

}  // namespace

template <>
struct luabind::Convert<ClosingManager> {
  [[maybe_unused]] static constexpr const char* script = "XLuaManager";
  static ClosingManager Get(lua_State* L, int idx) {
    XLuaManager& m = Self<XLuaManager>(L, idx);
    const LuaEnv* env = m.GetLuaEnv();
    return {&m, env && detail::BoxOf(L) == detail::BoxOf(env->State())};
  }
};

namespace {

template <auto F, const char* Name>
void Refusing(const ClosingManager& c) {
  if (c.closesCaller)
    throw std::logic_error(std::string(Name) + " cannot run from a script of the environment it closes");
  (c.manager->*F)();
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
      .Method<&Refusing<&XLuaManager::DestroySelf, kDestroySelf>>(kDestroySelf)
      .Method<&Refusing<&XLuaManager::Dispose, kDispose>>(kDispose)
      .Method<&Refusing<&XLuaManager::Restart, kRestart>>(kRestart);
}
