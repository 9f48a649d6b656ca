// Feeds outside bytes to the script modules' parsers: rapidjson.decode (then encode of the result),
// pb.decode of a message with every kind of field, and pb.load of a descriptor set.
// The first byte picks the parser; the rest is the input.
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "luabind/PbModule.h"
#include "luabind/RapidjsonModule.h"

namespace {

const char* const kProto = R"(
  name: "fuzz.proto" package: "fz" syntax: "proto3"
  enum_type { name: "E" value { name: "A" number: 0 } value { name: "B" number: 1 } }
  message_type {
    name: "M"
    field { name: "i" number: 1 type: TYPE_INT32 label: LABEL_OPTIONAL }
    field { name: "l" number: 2 type: TYPE_SINT64 label: LABEL_OPTIONAL }
    field { name: "u" number: 3 type: TYPE_FIXED64 label: LABEL_OPTIONAL }
    field { name: "d" number: 4 type: TYPE_DOUBLE label: LABEL_OPTIONAL }
    field { name: "s" number: 5 type: TYPE_STRING label: LABEL_OPTIONAL }
    field { name: "b" number: 6 type: TYPE_BYTES label: LABEL_REPEATED }
    field { name: "e" number: 7 type: TYPE_ENUM type_name: ".fz.E" label: LABEL_REPEATED }
    field { name: "m" number: 8 type: TYPE_MESSAGE type_name: ".fz.M" label: LABEL_REPEATED }
    field { name: "kv" number: 9 type: TYPE_MESSAGE type_name: ".fz.M.KvEntry" label: LABEL_REPEATED }
    nested_type {
      name: "KvEntry" options { map_entry: true }
      field { name: "key" number: 1 type: TYPE_STRING label: LABEL_OPTIONAL }
      field { name: "value" number: 2 type: TYPE_MESSAGE type_name: ".fz.M" label: LABEL_OPTIONAL }
    }
  }
)";

// Each fuzz_ function takes one input string. After a load that returns, fuzz_load clears the
// loaded types and loads the global descriptor again, because later fuzz_pb calls on the same
// state need fz.M.
const char* const kScript = R"(
  json = require('rapidjson')
  pb = require('pb')
  function fuzz_json(s)
    local v = json.decode(s)
    if v ~= nil then json.encode(v, {sort_keys = true}) end
  end
  function fuzz_pb(s)
    local t = pb.decode('fz.M', s)
    pb.encode('fz.M', t)
  end
  function fuzz_load(s)
    pb.load(s)
    pb.clear()
    pb.load(descriptor)
  end
)";

lua_State* Setup() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  // Openers placed in the preload table run when the script first requires the name, so no module
  // file is searched for.
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(L, luabind::OpenPb);
  lua_setfield(L, -2, "pb");
  lua_pushcfunction(L, luabind::OpenRapidjson);
  lua_setfield(L, -2, "rapidjson");
  lua_pop(L, 1);
  google::protobuf::FileDescriptorSet set;
  google::protobuf::TextFormat::ParseFromString(kProto, set.add_file());
  std::string bytes = set.SerializeAsString();
  lua_pushlstring(L, bytes.data(), bytes.size());
  lua_setglobal(L, "descriptor");
  // The order matters: kScript sets the global pb that the second chunk uses, and that chunk reads
  // the descriptor global set above. Trapping here keeps inputs from running against a half-built
  // state.
  if (luaL_dostring(L, kScript) != LUA_OK || luaL_dostring(L, "assert(pb.load(descriptor))") != LUA_OK) {
    __builtin_trap();
  }
  return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One state serves all inputs of the process, so globals and loaded types carry over from one
  // input to the next.
  static lua_State* L = Setup();
  if (size == 0) return 0;
  static const char* const kTargets[] = {"fuzz_json", "fuzz_pb", "fuzz_load"};
  // For example, a first byte of 4 gives 4 % 3 = 1 and picks fuzz_pb.
  lua_getglobal(L, kTargets[data[0] % 3]);
  // The explicit length keeps zero bytes inside the input; an input of one byte passes an empty
  // string.
  lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
  lua_pcall(L, 1, 0, 0);  // errors are expected answers to bad input; crashes are not
  // A failed call leaves its error message on the stack; dropping it keeps the shared state's
  // stack from growing.
  lua_settop(L, 0);
  return 0;
}
