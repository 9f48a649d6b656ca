// The Lua module "rapidjson": JSON for scripts.
//   rapidjson.decode(text)          the value, or nil and "<reason> (at offset N)" on bad input
//   rapidjson.encode(value, opt)    the text; opt = {pretty = bool, sort_keys = bool,
//                                   empty_table_as_array = bool, max_depth = n (default 128,
//                                   at most 1000: a larger one is held to 1000)}
//   rapidjson.null                  the JSON null (a light userdata); decode gives it for null
//   rapidjson.object(t) / array(t)  marks t (or a new table) as an object / array and answers it
//   rapidjson.load(path)            decode of a file's text (nil and a message when unreadable)
//   rapidjson.dump(value, path, opt)  encode into a file; true, or nil and a message
// Decoded objects and arrays carry the object / array marker (a metatable with __jsontype), so they keep
// their kind through a round trip, empty ones included. Without a marker a table whose keys are exactly
// 1..n is an array, any other non-empty table an object, and an empty table an object unless
// empty_table_as_array. JSON integers become Lua integers (beyond 64 bits: floats), Lua integers are
// written as integers and floats keep a fraction ("1.0"). encode raises for NaN and infinities,
// functions, threads and userdata (other than null), keys that are neither strings nor numbers, and
// nesting deeper than max_depth (cycles included). Main thread of the owning environment only.
#pragma once

#include <lua.hpp>

namespace luabind {
// The opener registered as the built-in "rapidjson" (LuaEnv::AddBuildin).
int OpenRapidjson(lua_State* L);
}  // namespace luabind
