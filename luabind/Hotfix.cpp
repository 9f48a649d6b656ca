#include "luabind/Hotfix.h"
#include "luabind/ScriptApi.h"

#include <map>
#include <utility>

#include "luabind/detail/Keys.h"

namespace luabind {

namespace {
using Key = std::pair<const TypeInfo*, std::string>;

std::map<Key, lua_State*>& Index() {
  static std::map<Key, lua_State*> index;
  return index;
}

// Pushes registry[key][type] (a table), creating both when absent.
void PushTypeTable(lua_State* L, const void* key, const TypeInfo* type) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, key);
  }
  if (lua_rawgetp(L, -1, type) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, type);
  }
  lua_remove(L, -2);
}

// host.hotfix(classTable, name, fn | nil)
int HostHotfix(lua_State* L) {
  const TypeInfo* type = ToType(L, 1);
  if (!type) TypeError(L, 1, "host type");
  const char* name = luaL_checkstring(L, 2);
  int t = lua_type(L, 3);
  if (t != LUA_TFUNCTION && t != LUA_TNIL && t != LUA_TNONE) TypeError(L, 3, "function");
  lua_settop(L, 3);

  // Where Lua callers find the member: the methods table of objects, or the class table (statics).
  int where = 0;
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, type) == LUA_TTABLE && lua_rawgetp(L, -1, &detail::kMethods) == LUA_TTABLE) {
    lua_pushstring(L, name);
    if (lua_rawget(L, -2) == LUA_TFUNCTION) where = lua_gettop(L) - 1;
    lua_pop(L, 1);
  }
  if (!where) {
    lua_settop(L, 3);
    lua_pushstring(L, name);
    if (lua_rawget(L, 1) != LUA_TFUNCTION)
      return luaL_error(L, "host.hotfix: %s has no method '%s'", type->Name(), name);
    lua_pop(L, 1);
    where = 1;
  }

  PushTypeTable(L, &detail::kOriginals, type);
  int originals = lua_gettop(L);
  lua_getfield(L, originals, name);
  bool saved = !lua_isnil(L, -1);
  if (!saved) {
    lua_pop(L, 1);
    lua_pushstring(L, name);
    lua_rawget(L, where);
    lua_pushvalue(L, -1);
    lua_setfield(L, originals, name);
  }
  int original = lua_gettop(L);

  PushTypeTable(L, &detail::kHotfixes, type);
  int fixes = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
  lua_State* main = lua_tothread(L, -1);
  lua_pop(L, 1);
  lua_pushstring(L, name);
  if (lua_isfunction(L, 3)) {
    lua_pushvalue(L, 3);
    lua_rawset(L, where);
    lua_pushvalue(L, 3);
    lua_setfield(L, fixes, name);
    Index()[{type, name}] = main;
  } else {
    lua_pushvalue(L, original);
    lua_rawset(L, where);
    lua_pushnil(L);
    lua_setfield(L, fixes, name);
    lua_pushnil(L);
    lua_setfield(L, originals, name);
    Index().erase({type, name});
  }
  return 0;
}
}  // namespace

namespace detail {

void InstallHotfix(lua_State* L) {
  DescribeFunction(
      "host.hotfix",
      [](ScriptSignature& s) {
        s.params = {"class table", "string", "function?"};
      },
      "replaces the named method of a host type by the function (called with the object first); nil restores it");
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kHostTable);
  lua_pushliteral(L, "hotfix");
  lua_pushcfunction(L, HostHotfix);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void DropHotfixes(lua_State* L) {
  auto& index = Index();
  for (auto it = index.begin(); it != index.end();) {
    it = it->second == L ? index.erase(it) : std::next(it);
  }
}

lua_State* HotfixState(const TypeInfo& type, const char* name) {
  auto& index = Index();
  // Skips building a std::string key while no fix exists.
  if (index.empty()) return nullptr;
  auto it = index.find({&type, name});
  return it == index.end() ? nullptr : it->second;
}

void PushHotfixFunction(lua_State* L, const TypeInfo& type, const char* name) {
  PushTypeTable(L, &kHotfixes, &type);
  lua_getfield(L, -1, name);
  lua_remove(L, -2);
}

}  // namespace detail
}  // namespace luabind
