// LuaExports: registers every host type the scripts can reach into one environment (under the global
// `host`). Each room keeps the registration of its own types beside them (<Room>Lua.cpp), declares
// it in <Room>Lua.h, and adds one include and one line to RegisterAll. The registry stands here, at the
// top of the house, because it includes every exporting room; the Lua environment manager below is
// handed RegisterAll at start-up (XLuaManager::SetExportRegistration). Main thread only.
#pragma once

#include <lua.hpp>

class LuaExports {
 public:
  static void RegisterAll(lua_State* L);
};
