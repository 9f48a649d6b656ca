// LuaException: a script error that surfaced on the host side.
// Thrown by LuaEnv::DoString and by typed calls into Lua (Function<Sig>). what() and Message() answer
// the Lua error message (for example "[string "chunk"]:1: boom"); StackTrace() answers the Lua stack
// traceback taken where the error was raised ("stack traceback:\n\t..."), empty when none was taken
// (for example when the environment was already closed). Plain value type; any thread may read it.
#pragma once

#include <stdexcept>
#include <string>

namespace luabind {

class LuaException : public std::runtime_error {
 public:
  LuaException(const std::string& message, std::string stackTrace)
      : std::runtime_error(message), stackTrace_(std::move(stackTrace)) {}

  std::string Message() const { return what(); }
  const std::string& StackTrace() const { return stackTrace_; }

 private:
  std::string stackTrace_;
};

}  // namespace luabind
