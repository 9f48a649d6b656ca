#include "luabind/Guard.h"

#include <exception>

namespace luabind {

int CallCatching(lua_State* L, lua_CFunction f, const char* prefix) {
  bool failed = false;
  int n = 0;
  try {
    n = f(L);
  } catch (const std::exception& e) {
    lua_pushfstring(L, "%s%s", prefix, e.what());
    failed = true;
  }
  // Raised outside the handler, so the exception object is gone before Lua unwinds.
  if (failed) return lua_error(L);
  return n;
}

}  // namespace luabind
