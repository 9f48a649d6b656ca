// The built-in native modules of a script environment: "pb" (PbModule.h) and "rapidjson"
// (RapidjsonModule.h). AddBuiltinModules registers both openers so that scripts can require them.
#pragma once

#include "luabind/LuaEnv.h"
#include "luabind/PbModule.h"
#include "luabind/RapidjsonModule.h"

namespace luabind {
inline void AddBuiltinModules(LuaEnv& env) {
  env.AddBuildin("pb", OpenPb);
  env.AddBuildin("rapidjson", OpenRapidjson);
}
}  // namespace luabind
