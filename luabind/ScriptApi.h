// The script API of one environment, written down from what is registered in it: every namespace
// under `host`, every host type with its constructor, statics, static properties, constants, instance
// methods and properties (inherited ones included), indexing and operators, every enumeration, and
// the functions a layer adds under `host` or as globals. Types read as ScriptType.h names them.
//
// Formats: JSON (for tools and tests), Markdown (the reference for script authors; `preface` goes
// first) and a luacheck standard (a Lua chunk answering { read_globals = { host = { fields = ... } } }):
// namespaces, class tables, statics and enumerations with exactly their fields, and behind a static
// property of a host type (Instance) the instance members of that type. Everything is sorted by name,
// so the same registration writes the same text. Main thread only.
#pragma once

#include <lua.hpp>

#include <string>
#include <string_view>

#include "luabind/ScriptType.h"

namespace luabind {

enum class ApiFormat { Json, Markdown, Luacheck };

// States what a function installed outside the class builders takes and answers: `path` is its
// global name ("ipairs") or its place under host ("host.engine.Snapshot"); `note` says what it adds.
// Process-wide; call it where the function is installed.
void DescribeFunction(std::string path, SignatureOf sig, std::string note = {});

std::string WriteScriptApi(lua_State* L, ApiFormat format, std::string_view preface = {});

}  // namespace luabind
