// Registers the stream buffers, their pool and the tamper-resistant integer into one environment's `host` table.
// Declared here for the export registry (framework/Launch/LuaExports), the only includer. Main thread only.
#pragma once

#include <lua.hpp>

void RegisterCustomDataStructLua(lua_State* L);
