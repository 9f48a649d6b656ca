// CallCatching: runs a lua_CFunction and turns a std::exception escaping it into a Lua error whose
// message is `prefix` followed by the exception's text. Lua's own errors (C++ exceptions of another
// type in this build) pass through untouched. For native module functions; main thread only.
#pragma once

#include <lua.hpp>

namespace luabind {

int CallCatching(lua_State* L, lua_CFunction f, const char* prefix);

}  // namespace luabind
