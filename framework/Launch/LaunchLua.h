// Registers SaveManager and GameLaunch into one environment's `host` table. Declared here for the export
// registry (framework/Launch/LuaExports), the only includer. Main thread only.
#pragma once

#include <lua.hpp>

void RegisterLaunchLua(lua_State* L);
