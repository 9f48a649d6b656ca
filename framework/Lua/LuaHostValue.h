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
#pragma once

#include <lua.hpp>

#include <memory>
#include <string>
#include <typeindex>

#include "framework/Lua/HostValue.h"
#include "luabind/HostObject.h"
#include "luabind/Stack.h"

class LuaHostValue {
 public:
  static void Push(lua_State* L, const HostValue& v);
  static HostValue Get(lua_State* L, int idx);
  // A type argument: a Type object, a class table under `host`, or a type name ("Int32").
  static const HostType* CheckType(lua_State* L, int idx);
  // The type of the host object at idx (its bound HostType), or null.
  static const HostType* TypeOfObject(lua_State* L, int idx);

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
