/*
 * Reports the release string compiled in from the Lua headers.
 */
#include "luabind/LuaVersion.h"

#include <lua.hpp>

namespace luabind {
const char* LuaRelease() { return LUA_RELEASE; }
}  // namespace luabind
