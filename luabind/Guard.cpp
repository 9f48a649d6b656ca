#include "luabind/Guard.h"

#include <cstdlib>

namespace luabind::detail {

void RaiseHostError(lua_State* L, const char* prefix, const std::string& what) {
  luaL_where(L, 1);
  lua_pushstring(L, prefix);
  lua_pushlstring(L, what.data(), what.size());
  lua_concat(L, 3);
  lua_error(L);
  std::abort();  // not reached: lua_error raises
}

}  // namespace luabind::detail
