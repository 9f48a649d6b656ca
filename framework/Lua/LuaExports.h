// LuaExports: registers every host type the scripts can reach into one environment (under the global
// `host`). Each folder keeps the registration of its own types beside them (<Folder>Lua.cpp) and
// adds one line to RegisterAll. Main thread only.
#pragma once

#include <lua.hpp>

class LuaExports {
 public:
  static void RegisterAll(lua_State* L);
};

// One per folder.
void RegisterEngineTypesLua(lua_State* L);
void RegisterLuaHostLua(lua_State* L);
void RegisterXLuaManagerLua(lua_State* L);
void RegisterCommonLua(lua_State* L);
void RegisterCryptoLua(lua_State* L);
void RegisterCustomDataStructLua(lua_State* L);
void RegisterAssetBundlesLua(lua_State* L);
void RegisterLaunchLua(lua_State* L);
void RegisterNetworksLua(lua_State* L);
void RegisterUpdateLua(lua_State* L);
