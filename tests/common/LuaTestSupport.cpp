/*
 * Runs Lua chunks for tests and turns results and errors into strings.
 */
#include "tests/common/LuaTestSupport.h"

#include "luabind/LuaException.h"

namespace testing_support {

// Catches only LuaException; other exceptions reach the caller.
std::string ErrorOf(luabind::LuaEnv& env, std::string_view chunk) {
  try {
    env.DoString(chunk);
  } catch (const luabind::LuaException& e) {
    return e.Message();
  }
  return {};
}

// Turns `[string "x: y"]:1: boom` into "boom"; a message without ": " comes back whole.
std::string WithoutPosition(const std::string& message) {
  // A chunk named by its own source ("[string \"...\"]:1: ") may hold ": " inside the name.
  std::size_t from = 0;
  if (message.starts_with("[string \"")) {
    const std::size_t end = message.find("\"]:");
    if (end != std::string::npos) from = end;
  }
  const std::size_t at = message.find(": ", from);
  return at == std::string::npos ? message : message.substr(at + 2);
}

std::string EvalChunk(lua_State* L, const std::string& chunk) {
  const int top = lua_gettop(L);
  std::string out;
  // A failed load and a failed call both leave the error object on top. A chunk without results
  // yields "nil".
  if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
    const char* m = lua_tostring(L, -1);
    out = "error: " + WithoutPosition(m ? m : "(error object is not a string)");
  } else {
    out = luaL_tolstring(L, -1, nullptr);
  }
  // Restores the stack after success or failure; out already holds its own copy.
  lua_settop(L, top);
  return out;
}

std::string Eval(lua_State* L, const std::string& expr) { return EvalChunk(L, "return " + expr); }

}  // namespace testing_support
