// The one place where a C++ exception becomes a Lua error. Every bound function (class members, host
// functions pushed to Lua, script loaders, native module functions) runs inside Guarded: a
// std::exception escaping it is raised as a Lua error whose message starts with the calling script's
// position ("file.lua:12: "), then `prefix`, then the exception's text. Lua's own errors (C++ exceptions
// of another type in this build) pass through untouched, so destructors run and nothing is swallowed.
// Main thread only.
#pragma once

#include <lua.hpp>

#include <exception>

namespace luabind {

namespace detail {
// Raises `prefix` + the message on top of the stack as a Lua error at the caller's position; never
// returns.
[[noreturn]] void RaiseHostError(lua_State* L, const char* prefix);
}  // namespace detail

template <class F>
int Guarded(lua_State* L, const char* prefix, F&& f) {
  try {
    return f();
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
  }
  // Raised outside the handler, so the exception object is gone before Lua unwinds.
  detail::RaiseHostError(L, prefix);
}

inline int CallCatching(lua_State* L, lua_CFunction f, const char* prefix) {
  return Guarded(L, prefix, [&] { return f(L); });
}

}  // namespace luabind
