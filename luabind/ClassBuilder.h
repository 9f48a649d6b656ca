// ClassBuilder: table-driven registration of one host type into one environment.
//
// A type registered under the path "Networks.HjTcpNetwork" is reachable as host.Networks.HjTcpNetwork
// (a type without a namespace stands directly under host; engine types use "engine.X"). Scripts call
// static members and constructors with a dot (host.Networks.HjTcpNetwork(1024, 65536)), instance
// methods with a colon (c:SetHostPort(...)), and read or write properties as plain fields (buf.size).
//
// Every member is a plain lua_CFunction ("thunk"): write it by hand, or take one from the typed layer in
// Thunk.h (Thunk<&T::Method>, Getter<&T::field>, Setter<&T::set_x>, Constructor<T, int, int>).
//   Method(name, f)          f gets self at 1 and the arguments from 2
//   Property(name, get, set) get gets self at 1 and pushes one value; set gets self at 1, value at 2;
//                            a null set makes the property read-only
//   Static(name, f)          f gets the arguments from 1
//   StaticProperty(name, get, set)  get gets nothing and pushes one value; set gets the value at 1
//   Constructor(f)           f gets the arguments from 1 and pushes the new object
//   Constant(name, v)        a read-only integer (enum members)
// A thunk may raise Lua errors (luaL_error, the Check helpers) and may throw std::exception: the
// exception becomes a Lua error with its message (never catch (...) in a thunk: Lua's own errors are
// C++ exceptions in this build and must pass). Bases: register a base before the derived type and call
// Base<B>() first; the derived metatable then starts with the base's members.
// Registering the same type again in the same environment adds to its members. Main thread only.
#pragma once

#include <lua.hpp>

#include <initializer_list>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "luabind/HostObject.h"

namespace luabind {

class ClassBuilder {
 public:
  ClassBuilder(lua_State* L, TypeInfo& type, std::string_view path);
  ~ClassBuilder();
  ClassBuilder(const ClassBuilder&) = delete;
  ClassBuilder& operator=(const ClassBuilder&) = delete;

  ClassBuilder& Method(const char* name, lua_CFunction f);
  ClassBuilder& Property(const char* name, lua_CFunction get, lua_CFunction set = nullptr);
  ClassBuilder& Static(const char* name, lua_CFunction f);
  ClassBuilder& StaticProperty(const char* name, lua_CFunction get, lua_CFunction set = nullptr);
  ClassBuilder& Constructor(lua_CFunction f);
  ClassBuilder& Constant(const char* name, lua_Integer v);
  // Declares `base` a base of this type (upcast converts a pointer) and copies its members.
  ClassBuilder& Base(const TypeInfo& base, void* (*upcast)(void*));

  lua_State* State() const { return L_; }

 private:
  lua_State* L_;
  TypeInfo& type_;
  int top_;
  int meta_;     // object metatable
  int methods_;  // name -> method closure, or light userdata: a property getter
  int setters_;  // name -> light userdata: a property setter
  int class_;    // host.<path>
  int sgetters_;
  int ssetters_;
};

template <class T>
class Class : public ClassBuilder {
 public:
  Class(lua_State* L, std::string_view path) : ClassBuilder(L, TypeOf<T>(), path) {
    if constexpr (std::is_polymorphic_v<T>) detail::RegisterDynamicType(typeid(T), &TypeOf<T>());
  }
  template <class B>
  Class& Base() {
    static_assert(std::is_base_of_v<B, T>);
    ClassBuilder::Base(TypeOf<B>(), [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
    return *this;
  }
  // Objects of this type for which isDisposed answers true raise "attempt to use a disposed <type>".
  Class& Disposed(bool (*isDisposed)(const T&)) {
    TypeOf<T>().disposed = [isDisposed](const void* p) { return isDisposed(*static_cast<const T*>(p)); };
    return *this;
  }
  Class& Method(const char* name, lua_CFunction f) { ClassBuilder::Method(name, f); return *this; }
  Class& Property(const char* name, lua_CFunction get, lua_CFunction set = nullptr) {
    ClassBuilder::Property(name, get, set);
    return *this;
  }
  Class& Static(const char* name, lua_CFunction f) { ClassBuilder::Static(name, f); return *this; }
  Class& StaticProperty(const char* name, lua_CFunction get, lua_CFunction set = nullptr) {
    ClassBuilder::StaticProperty(name, get, set);
    return *this;
  }
  Class& Constructor(lua_CFunction f) { ClassBuilder::Constructor(f); return *this; }
  Class& Constant(const char* name, lua_Integer v) { ClassBuilder::Constant(name, v); return *this; }
};

// Pushes the table host.<path>, creating the tables on the way (an empty path gives `host`).
void PushHostTable(lua_State* L, std::string_view path);
// Registers an enumeration as a table of integer constants at host.<path>.
void Enum(lua_State* L, std::string_view path, std::initializer_list<std::pair<const char*, lua_Integer>> values);

}  // namespace luabind
