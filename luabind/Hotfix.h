// Hot fixes: scripts replace the body of a host member with a Lua function.
//   host.hotfix(host.AssetBundles.AssetBundleManager, "TestHotfix", function(self, ...) ... end)
//   host.hotfix(host.AssetBundles.AssetBundleManager, "TestHotfix", nil)   -- restores the member
// Lua callers then reach the function instead of the member (an instance method gets self first; a
// static member is replaced in the class table). A host method that C++ callers should see patched
// too asks first, at its top:
//   if (luabind::CallHotfix(luabind::TypeOf<AssetBundleManager>(), "TestHotfix", *this)) return;
// CallHotfix answers false when no fix is installed; otherwise it calls the function (a script error
// is reported to the error sink) and answers true. Fixes belong to their environment: they hold no
// host references (Dispose is not blocked by them) and vanish when it closes. Main thread only.
#pragma once

#include <lua.hpp>

#include <string>

#include "luabind/HostObject.h"
#include "luabind/Stack.h"

namespace luabind {

namespace detail {
// Adds host.hotfix to the environment (LuaEnv does this at creation).
void InstallHotfix(lua_State* L);
// Forgets the fixes of the environment whose main state is L (LuaEnv does this when closing).
void DropHotfixes(lua_State* L);
// The main state of the environment holding a fix of (type, name), or null.
lua_State* HotfixState(const TypeInfo& type, const char* name);
// Pushes that fix.
void PushHotfixFunction(lua_State* L, const TypeInfo& type, const char* name);
}  // namespace detail

inline bool HasHotfix(const TypeInfo& type, const char* name) { return detail::HotfixState(type, name) != nullptr; }

template <class... A>
bool CallHotfix(const TypeInfo& type, const char* name, A&&... args) {
  lua_State* L = detail::HotfixState(type, name);
  if (!L) return false;
  detail::CallScope scope(L);
  detail::PushHotfixFunction(L, type, name);
  detail::PushAll(L, std::forward<A>(args)...);
  if (!scope.Call(sizeof...(A), 0)) {
    LuaException e = scope.Error();
    ReportError("hot fix " + type.name + "." + name + ": " + e.Message() + "\n" + e.StackTrace());
  }
  return true;
}

}  // namespace luabind
