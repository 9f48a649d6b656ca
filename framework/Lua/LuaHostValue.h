// LuaHostValue: conversions between Lua values and HostValues, and the binding of registered host
// classes to their HostTypes, for the parts of the host that handle values whose type is only known
// at run time (the messenger, the script helpers, containers, bound callbacks).
// Lua to host: nil -> null, booleans, integers -> Int64, floats -> Double, strings, functions and
// tables -> LuaFunction / LuaTable objects (tracked references), host objects -> objects of their
// bound type (Type, Delegate, containers and the time-span, GUID, decimal and date-time values too).
// Host to Lua: the reverse; small integers and chars as integers; scene objects watched, other shared
// objects co-owned. Every registered host type crosses both ways, and an object comes back as the
// same userdata while the script still holds it. Get and Push never raise for a value they cannot
// map: a host object of a type no environment registered pushes as nil.
// CheckType raises a Lua argument error. Main thread only.
// Members bound with the typed builders take and answer these through luabind::Convert (below):
//   HostValue                           any value, as Get and Push
//   const HostType*                     a type argument (CheckType)
//   std::span<const HostType* const>    the remaining arguments as types, or one plain table of them
//   std::span<const HostValue>          the remaining arguments as values
//   Callback<A...>                      a Lua function, or a handler of exactly that type
//   std::shared_ptr<const ScriptFunction>  a Lua function
#pragma once

#include <lua.hpp>

#include <memory>
#include <span>
#include <string>
#include <typeindex>
#include <vector>

#include "framework/Lua/Callback.h"
#include "framework/Lua/HostValue.h"
#include "framework/Lua/ScriptFunction.h"
#include "luabind/HostObject.h"
#include "luabind/Stack.h"

class LuaHostValue {
 public:
  static void Push(lua_State* L, const HostValue& v);
  static HostValue Get(lua_State* L, int idx);
  // A type argument: a Type object, a class table under `host`, or a type name ("Int32").
  static const HostType* CheckType(lua_State* L, int idx);
  // Types from `first` on: one plain table of them (a class table is one type), or separate arguments.
  static std::vector<const HostType*> CheckTypes(lua_State* L, int first);
  // A handler of `type`: a Lua function wrapped, or a handler object as it is (of any type: the
  // caller checks); nil or anything else raises "function expected".
  static DelegatePtr CheckHandler(lua_State* L, int idx, const HostType* type);
  // The Lua function at idx held for the host; anything else raises "function expected".
  static std::shared_ptr<const ScriptFunction> CheckFunction(lua_State* L, int idx);

  // Names the host type of the C++ class T (the run-time type scripts and handlers see); a class
  // registered with luabind::Class<T> is named after its path's last component without this.
  template <class T>
  static HostType* BindClass(const std::string& name) {
    return HostType::RegisterClass(name, typeid(T));
  }
  // The host type of a registered luabind type, with its members bindable by name (XLuaHelper).
  static const HostType* TypeFor(const luabind::TypeInfo* info);
  // Links every luabind type registered so far to its host type; L is the environment that handlers
  // bound to members by name call through.
  static void LinkTypes(lua_State* L);
  // Registers Type, Delegate, List, Dictionary, Array and the value classes in L.
  static void Register(lua_State* L);
};

template <>
struct luabind::Convert<HostValue> {
  static constexpr const char* script = "any";
  static HostValue Get(lua_State* L, int idx) { return LuaHostValue::Get(L, idx); }
  static void Push(lua_State* L, const HostValue& v) { LuaHostValue::Push(L, v); }
};
template <>
struct luabind::Convert<const HostType*> {
  static constexpr const char* script = "Type";
  static const HostType* Get(lua_State* L, int idx) { return LuaHostValue::CheckType(L, idx); }
};
template <>
struct luabind::Convert<std::span<const HostType* const>> {
  static constexpr const char* script = "Type... | {Type}";
  using Held = std::vector<const HostType*>;
  static constexpr bool rest = true;
  static Held Get(lua_State* L, int idx) { return LuaHostValue::CheckTypes(L, idx); }
};
template <>
struct luabind::Convert<std::span<const HostValue>> {
  static constexpr const char* script = "any...";
  using Held = std::vector<HostValue>;
  static constexpr bool rest = true;
  static Held Get(lua_State* L, int idx) {
    Held values;
    for (int i = idx; i <= lua_gettop(L); ++i) values.push_back(LuaHostValue::Get(L, i));
    return values;
  }
};
// A handler of another Callback type is refused by the Callback itself (std::invalid_argument).
template <class... A>
struct luabind::Convert<Callback<A...>> {
  static constexpr const char* script = "function | Delegate";
  static Callback<A...> Get(lua_State* L, int idx) {
    return Callback<A...>(LuaHostValue::CheckHandler(L, idx, Callback<A...>::Type()));
  }
};
template <>
struct luabind::Convert<std::shared_ptr<const ScriptFunction>> {
  static constexpr const char* script = "function";
  static std::shared_ptr<const ScriptFunction> Get(lua_State* L, int idx) {
    return LuaHostValue::CheckFunction(L, idx);
  }
};
