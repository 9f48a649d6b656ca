// LuaHostValue: conversions between Lua values and HostValues, and the binding of registered host
// classes to their HostTypes, for the parts of the host that handle values whose type is only known
// at run time (the messenger, the script helpers, containers, bound callbacks).
// Lua to host: nil -> null, booleans, integers -> Int64, floats -> Double, strings, functions and
// tables -> LuaFunction / LuaTable objects (tracked references), host objects -> objects of their
// bound type (Type, Delegate, containers and the time-span, GUID, decimal and date-time values too).
// Host to Lua: the reverse; small integers and chars as integers; scene objects watched, other shared
// objects co-owned. Get and Push never raise for a value they cannot map: an unbound host object reads
// as an object of a class named after it, and pushes as nil only when its class is unknown.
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

  // Binds the C++ class T (registered with luabind::Class<T>) to the HostType named `name`.
  template <class T>
  static HostType* BindClass(const std::string& name) {
    HostType* t = HostType::RegisterClass(name, typeid(T));
    Sharer share = nullptr;
    if constexpr (luabind::detail::Watchable<T>) {
      // A scene object read from a script is co-owned by the value, so a handler bound to it never
      // points at freed memory; whether it still lives is the bound method's own check.
      share = [](void* p) -> std::shared_ptr<void> {
        std::shared_ptr<const void> owner = static_cast<T*>(p)->weak_from_this().lock();
        return owner ? std::shared_ptr<void>(std::const_pointer_cast<void>(owner), p) : nullptr;
      };
    }
    Bind(&luabind::TypeOf<T>(), t, share, [](lua_State* L, const std::shared_ptr<void>& p) {
      T* obj = static_cast<T*>(p.get());
      if constexpr (luabind::detail::Watchable<T>) {
        luabind::Push(L, obj);
      } else {
        if (p.use_count() > 0) {
          luabind::PushShared(L, std::shared_ptr<T>(p, obj));
        } else {
          luabind::PushBorrowed(L, obj);
        }
      }
    });
    return t;
  }
  // Registers Type, Delegate, List, Dictionary, Array and the value classes in L.
  static void Register(lua_State* L);

 private:
  using Pusher = void (*)(lua_State* L, const std::shared_ptr<void>& p);
  using Sharer = std::shared_ptr<void> (*)(void* p);
  static void Bind(const luabind::TypeInfo* info, const HostType* type, Sharer share, Pusher push);
};
