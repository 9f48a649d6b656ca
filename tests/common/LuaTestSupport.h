// Running Lua chunks in tests and reading back what they answer or raise.
#pragma once

#include <lua.hpp>

#include <string>
#include <string_view>

#include "luabind/LuaEnv.h"

namespace testing_support {

// The message of the error `chunk` raises in `env` (with its chunk position); empty when it runs.
std::string ErrorOf(luabind::LuaEnv& env, std::string_view chunk);

// `message` without the chunk position that leads it (up to the first ": " after the chunk name).
std::string WithoutPosition(const std::string& message);

// Runs `chunk` in a protected call and answers the text form (tostring) of its first result, or
// "error: " and the message without its chunk position when it raises.
std::string EvalChunk(lua_State* L, const std::string& chunk);

// The text form (tostring) of the expression `expr`, as EvalChunk answers it.
std::string Eval(lua_State* L, const std::string& expr);

}  // namespace testing_support
