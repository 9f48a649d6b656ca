// Registers the script helpers, the messenger, MessageName and CoroutineRunner into one environment's `host` table.
// Declared here for the export registry (framework/Launch/LuaExports), the only includer. Main thread only.
#pragma once

#include <lua.hpp>

void RegisterLuaHostLua(lua_State* L);
