// ScriptFunction: a script function held by the host (the Lua glue implements it over a registry
// reference). Call throws std::runtime_error carrying the script's message and stack trace when the
// function raises, or when its environment has been closed meanwhile. Main thread only.
#pragma once

#include <memory>
#include <span>

#include "framework/Lua/Callback.h"
#include "framework/Lua/HostValue.h"

class ScriptFunction {
 public:
  virtual ~ScriptFunction() = default;
  virtual void Call(std::span<const HostValue> args) const = 0;
  // False once the function was released (its environment is gone or going).
  virtual bool Alive() const { return true; }
  // A handler of the given Callback or action type that calls this function.
  static DelegatePtr MakeDelegate(const HostType* delegateType, std::shared_ptr<const ScriptFunction> f);
};
