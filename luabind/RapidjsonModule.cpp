/*
 * Converts between JSON text and Lua values, for strings and for files. Decoding runs a streaming
 * parser whose events reach Builder, which grows the result directly on the Lua stack and keeps a
 * list of open containers beside it. Encoding walks a Lua value recursively through Encoder into
 * an in-memory writer, so dumping touches the file only once the whole text exists. Both
 * directions share two metatables kept in the Lua registry, whose __jsontype field records whether
 * a table is an object or an array. Each script-facing function is registered through Guarded.
 */
#include "luabind/RapidjsonModule.h"

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "luabind/Guard.h"
#include "luabind/detail/ReadFile.h"

namespace luabind {

namespace {
// Only the addresses of these two serve, as registry keys that no other code can hit by chance;
// the value 0 is never read. They must stay two distinct objects.
const char kObjectMeta = 0;
const char kArrayMeta = 0;
constexpr int kDefaultMaxDepth = 128;
// Each level of nesting is a C++ recursion of the encoder: a larger max_depth is held to this, so a
// cycle can never exhaust the C stack.
constexpr int kLargestMaxDepth = 1000;

// Leaves the metatable for the kind on top of the stack, creating and registering it on first use.
// Every marked table of a Lua state therefore shares one metatable per kind, and a change to it
// shows on all of them.
void PushKindMeta(lua_State* L, const void* key, const char* kind) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 1);
  lua_pushstring(L, kind);
  lua_setfield(L, -2, "__jsontype");
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

// ---- decoding: a SAX handler that builds the value on the Lua stack ----

class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
 public:
  // While parsing, the Lua stack holds each open table, followed by its pending key if it is an
  // object, and levels_ has one entry per open table in the same order. A handler that returns
  // false stops the parse.
  explicit Builder(lua_State* state) : L(state) {}

  bool Null() {
    // A null light userdata stands for null because storing nil would drop the key from an object
    // or leave a hole in an array.
    return Push([&] { lua_pushlightuserdata(L, nullptr); });
  }
  bool Bool(bool b) {
    return Push([&] { lua_pushboolean(L, b); });
  }
  bool Int(int i) {
    return Push([&] { lua_pushinteger(L, i); });
  }
  bool Uint(unsigned u) {
    return Push([&] { lua_pushinteger(L, u); });
  }
  bool Int64(std::int64_t i) {
    return Push([&] { lua_pushinteger(L, i); });
  }
  bool Uint64(std::uint64_t u) {
    return Push([&] {
      // Above INT64_MAX the cast to lua_Integer would turn negative, so 9223372036854775808
      // becomes a float instead.
      if (u > static_cast<std::uint64_t>(INT64_MAX)) {
        lua_pushnumber(L, static_cast<lua_Number>(u));
      } else {
        lua_pushinteger(L, static_cast<lua_Integer>(u));
      }
    });
  }
  bool Double(double d) {
    return Push([&] { lua_pushnumber(L, d); });
  }
  // Numbers arrive as their text and are converted here: the parser's own exact conversion misreads
  // numbers of many digits and overflows on others. Integers that fit 64 bits stay integers (beyond
  // the signed range: floats), anything else is the correctly rounded double.
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    // The copy gives the strto functions the terminating NUL they need. "42" ends in Int64;
    // "9223372036854775808" overflows strtoll but fits strtoull and goes to Uint64;
    // "-9223372036854775809" skips the unsigned attempt, which would accept a minus sign and wrap,
    // and ends as a double, as does "1.0".
    std::string text(s, n);
    bool integral = text.find_first_of(".eE") == std::string::npos;
    if (integral) {
      errno = 0;
      long long i = std::strtoll(text.c_str(), nullptr, 10);
      if (errno == 0) return Int64(i);
      if (text[0] != '-') {
        errno = 0;
        unsigned long long u = std::strtoull(text.c_str(), nullptr, 10);
        if (errno == 0) return Uint64(u);
      }
    }
    double d = std::strtod(text.c_str(), nullptr);
    // "1e400" converts to infinity, which JSON cannot express. The flag lets Decode tell this
    // refusal from other stops, since the parser itself reports just a termination.
    if (std::isinf(d)) {
      tooBig_ = true;
      return false;
    }
    return Double(d);
  }
  bool NumberTooBig() const { return tooBig_; }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    return Push([&] { lua_pushlstring(L, s, n); });
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    // The key stays on the stack, unstored, until its value is complete and Store consumes both.
    if (!lua_checkstack(L, 2)) return false;
    lua_pushlstring(L, s, n);
    return true;
  }
  bool StartObject() { return Open(false); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(true); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

 private:
  struct Level {
    bool array;
    // The last array index written, so the first element lands at 1; objects leave it at 0.
    lua_Integer count;
  };

  template <class F>
  bool Push(F push) {
    if (!lua_checkstack(L, 2)) return false;
    push();
    Store();
    return true;
  }
  bool Open(bool array) {
    // Room for the new table, its metatable and one temporary inside PushKindMeta. Nesting is
    // bounded here: when the Lua stack cannot grow, the parse ends with an error.
    if (!lua_checkstack(L, 3)) return false;
    lua_newtable(L);
    PushKindMeta(L, array ? &kArrayMeta : &kObjectMeta, array ? "array" : "object");
    lua_setmetatable(L, -2);
    levels_.push_back({array, 0});
    return true;
  }
  bool Close() {
    // The level must go first, so that Store sees the parent as the innermost container and not
    // the table just finished.
    levels_.pop_back();
    Store();
    return true;
  }
  // Moves the finished value on top into its container (a top-level value stays on the stack).
  void Store() {
    if (levels_.empty()) return;
    Level& l = levels_.back();
    if (l.array) {
      lua_rawseti(L, -2, ++l.count);
    } else {
      // The stack is table, key, value here. A repeated key overwrites the earlier value, so
      // {"a":1,"a":2} gives a = 2.
      lua_rawset(L, -3);
    }
  }

  lua_State* L;
  std::vector<Level> levels_;
  bool tooBig_ = false;
};

int Decode(lua_State* L, const char* text, std::size_t size) {
  int base = lua_gettop(L);
  Builder builder(L);
  rapidjson::Reader reader;
  rapidjson::MemoryStream ms(text, size);
  // The iterative flag keeps the parser's nesting off the C stack, so deeply nested input cannot
  // exhaust it. The other flag routes numbers to RawNumber.
  rapidjson::ParseResult r =
      reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(ms, builder);
  if (!r) {
    // Drops whatever half-built tables and keys the handler left, keeping the caller's arguments.
    lua_settop(L, base);
    lua_pushnil(L);
    const char* reason = builder.NumberTooBig() ? rapidjson::GetParseError_En(rapidjson::kParseErrorNumberTooBig)
                                                : rapidjson::GetParseError_En(r.Code());
    lua_pushfstring(L, "%s (at offset %d)", reason, static_cast<int>(r.Offset()));
    return 2;
  }
  return 1;
}

int JsonDecode(lua_State* L) {
  std::size_t n = 0;
  const char* s = luaL_checklstring(L, 1, &n);
  return Decode(L, s, n);
}

// ---- encoding ----

struct Options {
  bool pretty = false;
  bool sortKeys = false;
  bool emptyAsArray = false;
  int maxDepth = kDefaultMaxDepth;
};

Options ReadOptions(lua_State* L, int idx) {
  Options o;
  if (lua_isnoneornil(L, idx)) return o;
  luaL_checktype(L, idx, LUA_TTABLE);
  lua_getfield(L, idx, "pretty");
  // Lua truth applies: only nil and false switch an option off, so pretty = 0 turns it on.
  o.pretty = lua_toboolean(L, -1);
  lua_getfield(L, idx, "sort_keys");
  o.sortKeys = lua_toboolean(L, -1);
  lua_getfield(L, idx, "empty_table_as_array");
  o.emptyAsArray = lua_toboolean(L, -1);
  if (lua_getfield(L, idx, "max_depth") != LUA_TNIL) {
    lua_Integer depth = luaL_checkinteger(L, -1);
    // Clamped while still 64 bits wide, since narrowing first could turn a huge value into a small
    // or negative one. A negative depth becomes 0, which refuses every table but still lets
    // scalars through.
    o.maxDepth = static_cast<int>(std::clamp<lua_Integer>(depth, 0, kLargestMaxDepth));
  }
  lua_pop(L, 4);
  return o;
}

enum class Kind { Object, Array, Unknown };

Kind MarkedKind(lua_State* L, int idx) {
  // Nothing is pushed when the field is absent, so this return has nothing to pop. A metatable
  // written by a script counts as well, if its __jsontype is "array" or "object".
  if (luaL_getmetafield(L, idx, "__jsontype") == LUA_TNIL) return Kind::Unknown;
  const char* k = lua_tostring(L, -1);
  Kind kind = k && std::string(k) == "array"    ? Kind::Array
              : k && std::string(k) == "object" ? Kind::Object
                                                : Kind::Unknown;
  lua_pop(L, 1);
  return kind;
}

// True when the keys of the table at idx are exactly 1..n (n > 0); n returned.
bool IsSequence(lua_State* L, int idx, lua_Integer* n) {
  lua_Integer count = 0, max = 0;
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    lua_pop(L, 1);
    if (!lua_isinteger(L, -1) || lua_tointeger(L, -1) < 1) {
      lua_pop(L, 1);
      return false;
    }
    max = std::max(max, lua_tointeger(L, -1));
    ++count;
  }
  *n = max;
  // Keys are distinct integers of at least 1, so their count equals the largest one only when none
  // is missing: 1, 2, 3 gives 3 and 3, while 1, 2, 4 gives 3 and 4. The order of traversal does
  // not matter.
  return count > 0 && count == max;
}

template <class W>
class Encoder {
 public:
  Encoder(lua_State* state, W& w, const Options& o) : L(state), w_(w), o_(o) {}

  void Value(int idx, int depth) {
    // Callers pass -1, which would name another slot after the next push.
    idx = lua_absindex(L, idx);
    switch (lua_type(L, idx)) {
      case LUA_TNIL:
        w_.Null();
        break;
      case LUA_TBOOLEAN:
        w_.Bool(lua_toboolean(L, idx) != 0);
        break;
      case LUA_TNUMBER:
        if (lua_isinteger(L, idx)) {
          w_.Int64(lua_tointeger(L, idx));
        } else {
          double d = lua_tonumber(L, idx);
          if (!std::isfinite(d))
            luaL_error(L, "rapidjson.encode: %s cannot be encoded", std::isnan(d) ? "NaN" : "an infinity");
          w_.Double(d);
        }
        break;
      case LUA_TSTRING: {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        w_.String(s, static_cast<rapidjson::SizeType>(n));
        break;
      }
      case LUA_TLIGHTUSERDATA:
        if (lua_touserdata(L, idx) == nullptr) {
          w_.Null();
          break;
        }
        // Any other light userdata fails the table test below and falls on to the error.
        [[fallthrough]];
      case LUA_TTABLE:
        if (lua_type(L, idx) == LUA_TTABLE) {
          Table(idx, depth);
          break;
        }
        [[fallthrough]];
      default:
        luaL_error(L, "rapidjson.encode: a %s value cannot be encoded", luaL_typename(L, idx));
    }
  }

 private:
  void Table(int idx, int depth) {
    // The outermost table has depth 0, so max_depth = 1 accepts {1} and refuses {{1}}. This check
    // is also what ends a cycle.
    if (depth >= o_.maxDepth) luaL_error(L, "rapidjson.encode: nesting deeper than max_depth (%d)", o_.maxDepth);
    luaL_checkstack(L, 6, "rapidjson.encode");
    Kind kind = MarkedKind(L, idx);
    lua_Integer n = 0;
    if (kind == Kind::Unknown) {
      if (IsSequence(L, idx, &n)) {
        kind = Kind::Array;
      } else {
        // Tells an empty table from one with keys that form no sequence; lua_next pushes a key and
        // a value only if it finds an entry.
        lua_pushnil(L);
        bool empty = lua_next(L, idx) == 0;
        if (!empty) lua_pop(L, 2);
        kind = empty && o_.emptyAsArray ? Kind::Array : Kind::Object;
      }
    } else if (kind == Kind::Array) {
      // A marked array is taken at its raw length: holes within it are written as null and its
      // other keys are left out.
      n = static_cast<lua_Integer>(lua_rawlen(L, idx));
    }
    if (kind == Kind::Array) {
      w_.StartArray();
      for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, idx, i);
        Value(-1, depth + 1);
        lua_pop(L, 1);
      }
      w_.EndArray();
      return;
    }
    // A number key is written as its text and looked up again by its number (its text need not read
    // back as that number: "inf").
    struct Key {
      std::string text;
      int type;
      lua_Integer integer;
      lua_Number number;
    };
    // Keys are gathered before anything is written, so they can be sorted and no traversal is in
    // progress while nested values are encoded.
    std::vector<Key> keys;
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      lua_pop(L, 1);
      int kt = lua_type(L, -1);
      if (kt == LUA_TSTRING) {
        std::size_t len = 0;
        const char* k = lua_tolstring(L, -1, &len);
        keys.push_back({std::string(k, len), kt, 0, 0});
      } else if (kt == LUA_TNUMBER) {
        lua_pushvalue(L, -1);
        // converts the copy, never the key lua_next walks
        keys.push_back({lua_tostring(L, -1), kt, lua_tointeger(L, -2), lua_tonumber(L, -2)});
        // From here on LUA_TNUMBER means an integer key and LUA_TNONE a float key such as 1.5,
        // which picks the push used for the lookup below.
        keys.back().type = lua_isinteger(L, -2) ? LUA_TNUMBER : LUA_TNONE;
        lua_pop(L, 1);
      } else {
        luaL_error(L, "rapidjson.encode: a %s key cannot be encoded", luaL_typename(L, -1));
      }
    }
    if (o_.sortKeys) {
      // Compares text byte by byte, for number keys too: "10" comes before "9".
      std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.text < b.text; });
    }
    w_.StartObject();
    for (const Key& k : keys) {
      w_.Key(k.text.data(), static_cast<rapidjson::SizeType>(k.text.size()));
      if (k.type == LUA_TSTRING) {
        lua_pushlstring(L, k.text.data(), k.text.size());
      } else if (k.type == LUA_TNUMBER) {
        lua_pushinteger(L, k.integer);
      } else {
        lua_pushnumber(L, k.number);
      }
      // Raw access, like the traversal, so an __index metamethod plays no part.
      lua_rawget(L, idx);
      Value(-1, depth + 1);
      lua_pop(L, 1);
    }
    w_.EndObject();
  }

  lua_State* L;
  W& w_;
  const Options& o_;
};

std::string Encode(lua_State* L, int idx, const Options& o) {
  rapidjson::StringBuffer sb;
  if (o.pretty) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(sb);
    Encoder<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(L, w, o).Value(idx, 0);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    Encoder<rapidjson::Writer<rapidjson::StringBuffer>>(L, w, o).Value(idx, 0);
  }
  return std::string(sb.GetString(), sb.GetSize());
}

int JsonEncode(lua_State* L) {
  // An explicit nil passes and encodes as null; only a missing argument raises.
  luaL_checkany(L, 1);
  Options o = ReadOptions(L, 2);
  std::string text = Encode(L, 1, o);
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int MarkTable(lua_State* L, const void* key, const char* kind) {
  if (lua_isnoneornil(L, 1)) {
    lua_settop(L, 0);
    lua_newtable(L);
  }
  luaL_checktype(L, 1, LUA_TTABLE);
  // Drops extra arguments, so the table is on top and is what gets returned. Marking replaces any
  // metatable it already had.
  lua_settop(L, 1);
  PushKindMeta(L, key, kind);
  lua_setmetatable(L, 1);
  return 1;
}
int JsonObject(lua_State* L) { return MarkTable(L, &kObjectMeta, "object"); }
int JsonArray(lua_State* L) { return MarkTable(L, &kArrayMeta, "array"); }

int JsonLoad(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  std::string text;
  if (!detail::ReadWholeFile(path, text)) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot open %s", path);
    return 2;
  }
  return Decode(L, text.data(), text.size());
}

int JsonDump(lua_State* L) {
  luaL_checkany(L, 1);
  const char* path = luaL_checkstring(L, 2);
  Options o = ReadOptions(L, 3);
  // Encoding comes before the file is opened for truncation, so a value that cannot be encoded
  // leaves an existing file as it was.
  std::string text = Encode(L, 1, o);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  f.close();  // a refused write often shows only when the buffer is flushed
  // A failed open, write or close all leave the stream in a failed state, so this one test covers
  // them.
  if (!f) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot write %s", path);
    return 2;
  }
  lua_pushboolean(L, 1);
  return 1;
}

// A std::exception (allocation failure, a library check) becomes a Lua error.
template <lua_CFunction F>
int Guarded(lua_State* L) {
  return luabind::CallCatching(L, F, "rapidjson: ");
}
}  // namespace

int OpenRapidjson(lua_State* L) {
  const luaL_Reg functions[] = {
      {"decode", Guarded<JsonDecode>},
      {"encode", Guarded<JsonEncode>},
      {"object", Guarded<JsonObject>},
      {"array", Guarded<JsonArray>},
      {"load", Guarded<JsonLoad>},
      {"dump", Guarded<JsonDump>},
      {nullptr, nullptr},
  };
  luaL_newlib(L, functions);
  // The same null pointer that decoding pushes; light userdata compare by address, so scripts can
  // test a decoded value with == rapidjson.null.
  lua_pushlightuserdata(L, nullptr);
  lua_setfield(L, -2, "null");
  return 1;
}

}  // namespace luabind
