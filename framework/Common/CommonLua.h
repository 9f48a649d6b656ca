// Registers GameUtility, TimeUtils, Logger, LoggerHelper, URLSetting and GameManager into one environment's `host`
// table. Declared here for the export registry (framework/Launch/LuaExports), the only includer. Main thread only.
#pragma once

#include <lua.hpp>

void RegisterCommonLua(lua_State* L);
