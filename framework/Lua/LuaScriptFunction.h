// LuaScriptFunction and LuaScriptTable: a Lua function or table that the framework holds on the host
// side (a LuaRef). Every live one is tracked, so that ReleaseAll(L) can drop all that point
// into one environment right before it closes: a released function reads as not Alive and calling it
// throws; a released table pushes as nil. Main thread only.
#pragma once

#include <lua.hpp>

#include <functional>
#include <memory>

#include "framework/Lua/ScriptFunction.h"
#include "luabind/LuaRef.h"

class LuaScriptRef {
 public:
  LuaScriptRef(lua_State* L, int idx);
  virtual ~LuaScriptRef();
  LuaScriptRef(const LuaScriptRef&) = delete;
  LuaScriptRef& operator=(const LuaScriptRef&) = delete;

  // Pushes the value onto L (nil once released).
  void PushTo(lua_State* L) const;
  bool Held() const { return ref_.Valid(); }
  void Release() { ref_.Reset(); }
  lua_State* State() const { return ref_.State(); }

  // Releases every reference the framework holds into the environment of L.
  static void ReleaseAll(lua_State* L);

 protected:
  luabind::LuaRef ref_;
};

class LuaScriptFunction final : public ScriptFunction, public LuaScriptRef {
 public:
  // idx must hold a function.
  LuaScriptFunction(lua_State* L, int idx) : LuaScriptRef(L, idx) {}
  // Throws luabind::LuaException with the script's message and stack trace.
  void Call(std::span<const HostValue> args) const override;
  bool Alive() const override { return Held(); }
  // Calls without arguments and answers the truth of the first result; true once released (nothing
  // left to wait for). Throws luabind::LuaException when the function raises.
  bool CallPredicate() const;
  static const HostType* Type();

  // A host action that calls the Lua function at idx of L (nil: an empty action; anything else raises
  // "function expected"). The function is held like the other script functions, so it goes when its
  // environment closes and the action then does nothing; a script error is reported with its stack
  // trace through luabind::ReportError, never thrown at the host.
  static std::function<void()> Action(lua_State* L, int idx);
};

class LuaScriptTable final : public LuaScriptRef {
 public:
  LuaScriptTable(lua_State* L, int idx) : LuaScriptRef(L, idx) {}
  static const HostType* Type();
};
