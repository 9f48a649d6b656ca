// Registers the notice dialog and the update driver into one environment's `host` table. Declared here for
// the export registry (framework/Launch/LuaExports), the only includer. Main thread only.
#pragma once

#include <lua.hpp>

void RegisterUpdateLua(lua_State* L);
