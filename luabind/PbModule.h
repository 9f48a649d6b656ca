// The Lua module "pb": protocol-buffer encoding for scripts on a per-environment descriptor pool and
// dynamic messages.
//   pb.load(bytes)            loads a serialized FileDescriptorSet (dependencies before dependants are
//                             not required; an import cycle is an error); answers true, or false, the
//                             1-based byte position where reading stopped and a message
//   pb.loadfile(path)         the same from a file (false, 0, message when it cannot be read)
//   pb.encode(type, table)    bytes; pb.decode(type, bytes) -> table
//   pb.clear()                forgets every loaded type
//   pb.type(name)             full name (with a leading "."), base name, "message" | "map" | "enum"; nil
//   pb.types()                iterator over every loaded type, giving the same three values
//   pb.field(type, name)      name, number, type name, default value, "optional" | "required" |
//                             "repeated" | "packed"; nil when unknown
//   pb.fields(type)           iterator over the fields of a message type, giving the same five values
//   pb.enum(type, v)          the number of an enum name, or the name of a number; nil when unknown
//   pb.defaults(type)         a table with the default value of every singular scalar field
//   pb.option(name)           "enum_as_name" (default) | "enum_as_value" | "int64_as_number" (default)
//                             | "int64_as_string" | "no_default_values" (default) | "use_default_values"
// Values: integers as Lua integers (a float with an integral value and, for 64-bit fields, a decimal
// string are accepted), floats as numbers, bytes and strings as Lua strings, enums as names (a number
// is accepted), messages as tables, repeated fields as arrays, maps as tables. Unknown table keys are
// ignored. Unknown types, values that do not fit their field, missing required fields and bytes that do
// not parse raise Lua errors naming the type and field. Type names may start with ".".
// Main thread of the owning environment only.
#pragma once

#include <lua.hpp>

namespace luabind {
// The opener registered as the built-in "pb" (LuaEnv::AddBuildin).
int OpenPb(lua_State* L);
}  // namespace luabind
