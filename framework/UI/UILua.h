// Registers the visual components and the engine types they work on into one environment's `host`
// table. Declared here for the export registry (framework/Launch/LuaExports), the only includer. Main thread
// only.
#pragma once

#include <lua.hpp>

void RegisterUILua(lua_State* L);
