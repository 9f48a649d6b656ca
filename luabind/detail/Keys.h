// Registry keys of the binding layer: the addresses of these objects are the keys (lua_rawgetp).
#pragma once

#include <lua.hpp>

namespace luabind {
struct TypeInfo;
namespace detail {
inline const char kObjectCache = 0;  // TypeInfo -> weak-valued table: object address -> userdata
inline const char kTraceback = 0;    // the last traceback taken by the error handler
inline const char kHostTable = 0;    // the `host` table
inline const char kMethods = 0;      // in object metatables: name -> method closure or getter
inline const char kSetters = 0;      // in object metatables: name -> setter
inline const char kHotfixes = 0;     // registry: TypeInfo -> {name -> fix}
inline const char kOriginals = 0;    // registry: TypeInfo -> {name -> replaced member}
// Pushes the per-state metatable of `type`, creating a minimal one when the type is not registered.
void PushMetatable(lua_State* L, const TypeInfo* type);
}  // namespace detail
}  // namespace luabind
