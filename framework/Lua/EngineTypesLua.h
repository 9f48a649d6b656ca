// Registers the engine types (host.engine) into one environment's `host` table. Declared here for the export
// registry (framework/Launch/LuaExports), the only includer. Main thread only.
#pragma once

#include <lua.hpp>

void RegisterEngineTypesLua(lua_State* L);
