// Registers XLuaManager and its environment operations into one environment's `host` table. Declared here for the
// export registry (framework/Launch/LuaExports), the only includer. Main thread only.
#pragma once

#include <lua.hpp>

void RegisterXLuaManagerLua(lua_State* L);
