#include "luabind/Guard.h"

#include <cstdlib>

namespace luabind::detail {

void RaiseHostError(lua_State* L, const char* prefix) {
  luaL_where(L, 1);
  lua_pushstring(L, prefix);
  lua_rotate(L, -3, 2);  // where, prefix, message
  lua_concat(L, 3);
  lua_error(L);
  std::abort();  // not reached: lua_error raises
}

}  // namespace luabind::detail
