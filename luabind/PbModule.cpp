/*
 * Gives Lua a protobuf module that needs no generated classes: scripts load compiled descriptor
 * sets, then encode tables to wire bytes and decode bytes to tables through reflection. A PbState
 * per Lua state, kept in the registry, holds the descriptors, the message factory and the option
 * flags, and the module functions reach it through State(). Loading therefore has to come before
 * any use of a type, and pb.clear() makes the loaded types unknown again. Encoding walks the Lua
 * table and fills a dynamic message that is then serialized; decoding parses into such a message
 * and walks its fields to build the table.
 */
#include "luabind/PbModule.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "luabind/Guard.h"
#include "luabind/detail/ReadFile.h"

namespace luabind {

namespace {
namespace gp = google::protobuf;
using FD = gp::FieldDescriptor;

// Limit on nested messages in both directions. The top message has depth 0, so depth 100 still
// passes and depth 101 raises.
constexpr int kMaxDepth = 100;
// Only the address matters: it is the registry key under which State() stores the PbState, so it
// cannot collide with string keys.
const char kPbState = 0;

// The descriptor and option state of one Lua state. The factory builds its message types from
// descriptors the pool owns, so the pool has to outlive it: pool is declared first, which makes it
// exist before the factory is built and be destroyed after it.
struct PbState {
  std::unique_ptr<gp::DescriptorPool> pool = std::make_unique<gp::DescriptorPool>();
  std::unique_ptr<gp::DynamicMessageFactory> factory = std::make_unique<gp::DynamicMessageFactory>(pool.get());
  // Files in the order they were built, each listed once; pb.types walks this list. The pointers
  // belong to the pool.
  std::vector<const gp::FileDescriptor*> files;
  // The three flags shape what is pushed to Lua. Encoding does not read them: it takes enum names
  // or numbers, and integers or decimal strings for 64-bit fields, whatever their setting.
  bool enumAsValue = false;
  bool int64AsString = false;
  bool useDefaults = false;

  // Drops the loaded types but keeps the option flags. The factory has to go before the pool is
  // replaced, because its messages refer to descriptors of the old pool. Descriptor pointers
  // obtained earlier dangle afterwards.
  void Clear() {
    files.clear();
    factory.reset();
    pool = std::make_unique<gp::DescriptorPool>();
    factory = std::make_unique<gp::DynamicMessageFactory>(pool.get());
  }
};

// Lua frees the userdata's memory itself but knows nothing of the C++ object placed in it, so the
// destructor is run by hand and the memory is not deleted.
int StateGc(lua_State* L) {
  static_cast<PbState*>(lua_touserdata(L, 1))->~PbState();
  return 0;
}

// Finds the PbState in the registry or creates it on first use. The registry entry keeps the
// userdata alive and its address fixed, so the reference stays usable after the value is popped.
// The Lua stack is left as it was found.
PbState& State(lua_State* L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kPbState) != LUA_TUSERDATA) {
    lua_pop(L, 1);
    void* ud = lua_newuserdatauv(L, sizeof(PbState), 0);
    new (ud) PbState();
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, StateGc);
    // __gc has to be in the metatable before lua_setmetatable: Lua marks an object for
    // finalization at that moment, and a field added later would leave the destructor uncalled.
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    // lua_rawsetp pops its value, so a copy is stored and the original stays on top for the shared
    // read below.
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kPbState);
  }
  auto* s = static_cast<PbState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return *s;
}

// Reads a type name with or without the leading dot, since the pool looks names up without it:
// ".game.Login" becomes "game.Login". The names this module hands out carry the dot and can be
// passed back in unchanged.
std::string TypeName(lua_State* L, int idx) {
  std::string name = luaL_checkstring(L, idx);
  if (!name.empty() && name[0] == '.') name.erase(0, 1);
  return name;
}

// Looks up a message type for functions that cannot go on without one; an unknown name raises a
// Lua error, so the result is never null. The descriptor is owned by the pool and is valid until
// pb.clear().
const gp::Descriptor* CheckMessageType(lua_State* L, int idx) {
  std::string name = TypeName(L, idx);
  const gp::Descriptor* d = State(L).pool->FindMessageTypeByName(name);
  if (!d) luaL_error(L, "pb: unknown message type '%s'", name.c_str());
  return d;
}

// ---- loading ----

class Collector : public gp::DescriptorPool::ErrorCollector {
 public:
  // Keeps the first error only, as later ones are often consequences of it. The element name is
  // left out when the library gives none.
  void AddError(const std::string& filename, const std::string& element, const gp::Message*, ErrorLocation,
                const std::string& message) override {
    if (text.empty()) text = filename + ": " + (element.empty() ? "" : element + ": ") + message;
  }
  std::string text;
};

// Parses a serialized FileDescriptorSet and adds its files to the pool. Returns true, or false
// with a 1-based byte position and a message; position 0 means that no parsing took place. Parsing
// finishes before building starts, so a malformed set adds nothing, whereas a failure while
// building leaves the files already built in the pool.
int LoadBytes(lua_State* L, const char* data, std::size_t size) {
  PbState& st = State(L);
  struct Entry {
    gp::FileDescriptorProto proto;
    // Byte offset of the entry's tag in the input, kept so that a build error can still point at
    // the file.
    int pos;
  };
  std::vector<Entry> entries;
  // The library reads sizes as int: a larger set would wrap to a negative size.
  if (size > static_cast<std::size_t>(INT32_MAX)) {
    lua_pushboolean(L, 0);
    lua_pushinteger(L, 0);
    lua_pushliteral(L, "descriptor set larger than 2 GiB");
    return 3;
  }
  gp::io::CodedInputStream in(reinterpret_cast<const std::uint8_t*>(data), static_cast<int>(size));
  // The sum is done in size_t and capped: for a size of 2147483647 the limit stays 2147483647
  // instead of overflowing int.
  in.SetTotalBytesLimit(static_cast<int>(std::min<std::size_t>(size + 1, 0x7fffffff)));
  // Positions are counted from 0 here and reported from 1, as Lua does: a fault at offset 0 is
  // reported as 1.
  auto fail = [&](int pos, const std::string& msg) {
    lua_pushboolean(L, 0);
    lua_pushinteger(L, pos + 1);
    lua_pushstring(L, msg.c_str());
    return 3;
  };
  while (true) {
    int at = in.CurrentPosition();
    std::uint32_t tag = in.ReadTag();
    // A zero tag stands for the end of the input as well as for a tag that cannot be read. The
    // position tells them apart: stopping short of size means the data is malformed.
    if (tag == 0) {
      if (static_cast<std::size_t>(in.CurrentPosition()) != size) return fail(at, "malformed descriptor set");
      break;
    }
    // Field 1 of FileDescriptorSet is the repeated list of files. Other fields are skipped, so a
    // set that carries extra fields still loads.
    if (tag == gp::internal::WireFormatLite::MakeTag(1, gp::internal::WireFormatLite::WIRETYPE_LENGTH_DELIMITED)) {
      std::uint32_t len = 0;
      std::string bytes;
      // A length above 2147483647 turns negative in the cast, and ReadString refuses negative
      // sizes, so it ends as a malformed set.
      if (!in.ReadVarint32(&len) || !in.ReadString(&bytes, static_cast<int>(len))) {
        return fail(at, "malformed descriptor set");
      }
      Entry e{{}, at};
      if (!e.proto.ParseFromString(bytes)) return fail(at, "malformed file descriptor");
      entries.push_back(std::move(e));
    } else if (!gp::internal::WireFormatLite::SkipField(&in, tag)) {
      return fail(at, "malformed descriptor set");
    }
  }
  // Build in dependency order, whatever order the set lists the files in: a depth-first walk with an
  // explicit stack, so a long import chain neither recurses nor takes a pass per file.
  std::unordered_map<std::string, std::size_t> byName;
  // emplace keeps the first index when two entries share a name, so dependencies resolve to the
  // first one. The second is still walked as a root of its own.
  for (std::size_t i = 0; i < entries.size(); ++i) byName.emplace(entries[i].proto.name(), i);
  // New is untouched, Open is on the walk with dependencies still being looked at, Built is in the
  // pool. Meeting an Open file again means that it imports itself through others.
  enum class Mark { New, Open, Built };
  std::vector<Mark> marks(entries.size(), Mark::New);
  std::vector<std::pair<std::size_t, int>> walk;  // entry, next dependency to look at
  // Starting from each unvisited entry covers sets whose files do not all hang from a single root.
  for (std::size_t root = 0; root < entries.size(); ++root) {
    if (marks[root] != Mark::New) continue;
    marks[root] = Mark::Open;
    walk.push_back({root, 0});
    while (!walk.empty()) {
      std::size_t e = walk.back().first;
      const gp::FileDescriptorProto& proto = entries[e].proto;
      if (walk.back().second < proto.dependency_size()) {
        // The counter moves on before the dependency is handled, so the walk resumes at the next
        // one when this entry is on top again. If a imports b, the walk goes (a,0), then (a,1)
        // (b,0); b is built and popped, then a has nothing left to look at and is built.
        const std::string& dep = proto.dependency(walk.back().second++);
        // Already in the pool, from an earlier load or from this walk, so it need not be in this
        // set. The continue goes back to the walk loop.
        if (st.pool->FindFileByName(dep)) continue;
        auto it = byName.find(dep);
        if (it == byName.end()) return fail(entries[e].pos, proto.name() + ": missing dependency");
        // With a importing b and b importing a, a is still Open when b looks at it, and the
        // failure is reported at b's position.
        if (marks[it->second] == Mark::Open) return fail(entries[e].pos, proto.name() + ": circular dependency");
        if (marks[it->second] == Mark::New) {
          marks[it->second] = Mark::Open;
          walk.push_back({it->second, 0});
        }
        continue;
      }
      // Has to be asked before building, since afterwards the file is found in either case.
      // Building a file identical to one in the pool succeeds and returns the existing descriptor,
      // which must not enter files twice.
      bool known = st.pool->FindFileByName(proto.name()) != nullptr;  // loaded before: listed once
      Collector errors;
      const gp::FileDescriptor* fd = st.pool->BuildFileCollectingErrors(proto, &errors);
      if (!fd) return fail(entries[e].pos, errors.text);
      if (!known) st.files.push_back(fd);
      marks[e] = Mark::Built;
      walk.pop_back();
    }
  }
  lua_pushboolean(L, 1);
  return 1;
}

int PbLoad(lua_State* L) {
  std::size_t n = 0;
  const char* data = luaL_checklstring(L, 1, &n);
  return LoadBytes(L, data, n);
}

// Same results as PbLoad; a file that cannot be read answers false, position 0 and a message
// instead of raising an error.
int PbLoadFile(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  std::string bytes;
  if (!detail::ReadWholeFile(path, bytes)) {
    lua_pushboolean(L, 0);
    lua_pushinteger(L, 0);
    lua_pushfstring(L, "cannot open %s", path);
    return 3;
  }
  return LoadBytes(L, bytes.data(), bytes.size());
}

int PbClear(lua_State* L) {
  State(L).Clear();
  return 0;
}

// ---- encoding ----

const char* LuaTypeName(lua_State* L, int idx) { return luaL_typename(L, idx); }

// The number at idx as a field or enum number, or nothing when it is no integer that fits an int.
std::optional<int> SmallInteger(lua_State* L, int idx) {
  // An integral float counts as an integer: 3.0 gives 3, while 3.5 and 2147483648 give nothing.
  int ok = 0;
  lua_Integer n = lua_tointegerx(L, idx, &ok);
  if (!ok || n < INT32_MIN || n > INT32_MAX) return std::nullopt;
  return static_cast<int>(n);
}

// Raises the type error for field f, naming the Lua type found at idx. luaL_error does not return,
// but its declaration does not say so; the abort keeps the noreturn promise visible to the
// compiler.
[[noreturn]] void FieldError(lua_State* L, const FD* f, const char* expected, int idx) {
  luaL_error(L, "pb.encode: field '%s' expects %s, got %s", f->full_name().c_str(), expected, LuaTypeName(L, idx));
  std::abort();
}

// The 64-bit fields are the ones that also accept decimal strings, matching the int64_as_string
// output of decoding.
bool Is64(const FD* f) { return f->cpp_type() == FD::CPPTYPE_INT64 || f->cpp_type() == FD::CPPTYPE_UINT64; }

// An integer for field f from the value at idx (integer, integral float, or a decimal string for 64-bit
// fields). Unsigned 64-bit values travel as the same bits.
lua_Integer ToInteger(lua_State* L, const FD* f, int idx, bool* unsignedText, std::uint64_t* u) {
  *unsignedText = false;
  if (lua_type(L, idx) == LUA_TNUMBER) {
    int ok = 0;
    lua_Integer v = lua_tointegerx(L, idx, &ok);
    // A float with a fraction, or one beyond the 64-bit integer range, is refused rather than
    // rounded.
    if (!ok)
      luaL_error(L, "pb.encode: field '%s' expects an integer, got %f", f->full_name().c_str(), lua_tonumber(L, idx));
    return v;
  }
  if (lua_type(L, idx) == LUA_TSTRING && Is64(f)) {
    const char* s = lua_tostring(L, idx);
    // strtoll and strtoull would also take leading blanks and a plus sign, and strtoull turns "-1"
    // into the largest value. Requiring a digit first, or a minus and a digit for signed fields,
    // rules these out.
    bool digits = std::isdigit(static_cast<unsigned char>(s[0])) ||
                  (s[0] == '-' && f->cpp_type() == FD::CPPTYPE_INT64 && std::isdigit(static_cast<unsigned char>(s[1])));
    char* end = nullptr;
    // The conversion sets errno on overflow but does not reset it on success, so an old ERANGE
    // would make a good number look out of range.
    errno = 0;
    if (f->cpp_type() == FD::CPPTYPE_UINT64) {
      unsigned long long v = std::strtoull(s, &end, 10);
      // Besides the first character, the whole text has to be consumed and in range: "12x" stops
      // at x and "18446744073709551616" overflows, so both reach the error below.
      if (digits && errno == 0 && end && *end == '\0') {
        *unsignedText = true;
        *u = v;
        return static_cast<lua_Integer>(v);
      }
    } else {
      long long v = std::strtoll(s, &end, 10);
      if (digits && errno == 0 && end && *end == '\0') return v;
    }
    luaL_error(L, "pb.encode: field '%s' expects an integer, got '%s'", f->full_name().c_str(), s);
  }
  // Also reached by strings for 32-bit fields: "5" is accepted for an int64 field but not for an
  // int32 one.
  FieldError(L, f, "an integer", idx);
}

void FillMessage(lua_State* L, int idx, gp::Message* msg, int depth);

// Resolves an enum given by name or by number to its number; an unknown name raises an error.
int EnumNumber(lua_State* L, const FD* f, int idx) {
  if (lua_type(L, idx) == LUA_TSTRING) {
    const gp::EnumValueDescriptor* v = f->enum_type()->FindValueByName(lua_tostring(L, idx));
    if (!v) {
      luaL_error(L, "pb.encode: field '%s': unknown value '%s' of enum '%s'", f->full_name().c_str(),
                 lua_tostring(L, idx), f->enum_type()->full_name().c_str());
    }
    return v->number();
  }
  if (lua_type(L, idx) == LUA_TNUMBER) {
    int ok = 0;
    lua_Integer n = lua_tointegerx(L, idx, &ok);
    if (!ok || n < INT32_MIN || n > INT32_MAX) FieldError(L, f, "an enum name or number", idx);
    // Enums declared in a proto2 file are closed, so a number without a name is refused. Other
    // enums are open and let the number through, and decoding then gives it back as a number. The
    // syntax checked is that of the file declaring the enum, not of the one declaring the field.
    if (!f->enum_type()->FindValueByNumber(static_cast<int>(n)) &&
        f->enum_type()->file()->syntax() == gp::FileDescriptor::SYNTAX_PROTO2) {
      luaL_error(L, "pb.encode: field '%s': unknown number %d of enum '%s'", f->full_name().c_str(),
                 static_cast<int>(n), f->enum_type()->full_name().c_str());
    }
    return static_cast<int>(n);
  }
  FieldError(L, f, "an enum name or number", idx);
}

// Sets (or, for repeated fields, adds) the value at idx to field f of msg.
void SetValue(lua_State* L, gp::Message* msg, const FD* f, int idx, bool add, int depth) {
  const gp::Reflection* r = msg->GetReflection();
  idx = lua_absindex(L, idx);
  switch (f->cpp_type()) {
    case FD::CPPTYPE_INT32:
    case FD::CPPTYPE_UINT32:
    case FD::CPPTYPE_INT64:
    case FD::CPPTYPE_UINT64: {
      bool text = false;
      std::uint64_t u = 0;
      lua_Integer v = ToInteger(L, f, idx, &text, &u);
      // The range is checked on the 64-bit value before narrowing; otherwise 2147483648 would be
      // written silently as -2147483648.
      if (f->cpp_type() == FD::CPPTYPE_INT32) {
        if (v < INT32_MIN || v > INT32_MAX)
          luaL_error(L, "pb.encode: field '%s': number out of range", f->full_name().c_str());
        add ? r->AddInt32(msg, f, static_cast<std::int32_t>(v)) : r->SetInt32(msg, f, static_cast<std::int32_t>(v));
      } else if (f->cpp_type() == FD::CPPTYPE_UINT32) {
        if (v < 0 || v > static_cast<lua_Integer>(UINT32_MAX)) {
          luaL_error(L, "pb.encode: field '%s': number out of range", f->full_name().c_str());
        }
        add ? r->AddUInt32(msg, f, static_cast<std::uint32_t>(v)) : r->SetUInt32(msg, f, static_cast<std::uint32_t>(v));
      } else if (f->cpp_type() == FD::CPPTYPE_INT64) {
        add ? r->AddInt64(msg, f, v) : r->SetInt64(msg, f, v);
      } else {
        // Both sources carry the same bits. A Lua integer of -1 is written as
        // 18446744073709551615, which is how decoding hands that value out when int64 values are
        // numbers.
        std::uint64_t x = text ? u : static_cast<std::uint64_t>(v);
        add ? r->AddUInt64(msg, f, x) : r->SetUInt64(msg, f, x);
      }
      break;
    }
    case FD::CPPTYPE_DOUBLE:
    case FD::CPPTYPE_FLOAT: {
      if (lua_type(L, idx) != LUA_TNUMBER) FieldError(L, f, "a number", idx);
      double d = lua_tonumber(L, idx);
      if (f->cpp_type() == FD::CPPTYPE_DOUBLE) {
        add ? r->AddDouble(msg, f, d) : r->SetDouble(msg, f, d);
      } else {
        add ? r->AddFloat(msg, f, static_cast<float>(d)) : r->SetFloat(msg, f, static_cast<float>(d));
      }
      break;
    }
    case FD::CPPTYPE_BOOL: {
      // Lua truthiness is not applied: 1 or "true" raises an error instead of counting as true.
      if (lua_type(L, idx) != LUA_TBOOLEAN) FieldError(L, f, "a boolean", idx);
      bool b = lua_toboolean(L, idx) != 0;
      add ? r->AddBool(msg, f, b) : r->SetBool(msg, f, b);
      break;
    }
    case FD::CPPTYPE_STRING: {
      // Numbers are not turned into text here, unlike in Lua's own string functions. Fields of
      // type bytes take this path too, so the explicit length matters: embedded zeros are kept.
      if (lua_type(L, idx) != LUA_TSTRING) FieldError(L, f, "a string", idx);
      std::size_t n = 0;
      const char* s = lua_tolstring(L, idx, &n);
      add ? r->AddString(msg, f, std::string(s, n)) : r->SetString(msg, f, std::string(s, n));
      break;
    }
    case FD::CPPTYPE_ENUM: {
      int n = EnumNumber(L, f, idx);
      add ? r->AddEnumValue(msg, f, n) : r->SetEnumValue(msg, f, n);
      break;
    }
    case FD::CPPTYPE_MESSAGE: {
      if (lua_type(L, idx) != LUA_TTABLE) FieldError(L, f, "a table", idx);
      // MutableMessage creates the submessage even if the table turns out empty, so `{}` encodes
      // as a present, empty message while a missing key leaves the field unset.
      gp::Message* sub = add ? r->AddMessage(msg, f) : r->MutableMessage(msg, f);
      FillMessage(L, idx, sub, depth + 1);
      break;
    }
  }
}

// Copies the table at idx into msg by walking the table's keys rather than the descriptor's
// fields. It recurses with SetValue for nested messages.
void FillMessage(lua_State* L, int idx, gp::Message* msg, int depth) {
  // Also ends the recursion when a table contains itself, which a self-referencing message type
  // would otherwise follow without end.
  if (depth > kMaxDepth) luaL_error(L, "pb.encode: message nested too deep");
  // Nested levels share one Lua stack, so room is reserved at each. The map branch is the widest,
  // with five slots: field name, field value, map key, map value and the copy of the key.
  luaL_checkstack(L, 8, "pb.encode");
  idx = lua_absindex(L, idx);
  const gp::Descriptor* d = msg->GetDescriptor();
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    // Non-string keys cannot name a field. They are skipped before lua_tostring is called, since
    // that would convert a number key in place and break lua_next.
    if (lua_type(L, -2) != LUA_TSTRING) {
      lua_pop(L, 1);
      continue;
    }
    const FD* f = d->FindFieldByName(lua_tostring(L, -2));
    // Keys that match no field are ignored without an error, so a misspelled field name is simply
    // not encoded.
    if (!f) {
      lua_pop(L, 1);
      continue;
    }
    int v = lua_gettop(L);
    // Map fields are repeated fields of entry messages as well, so this test has to come before
    // is_repeated.
    if (f->is_map()) {
      if (lua_type(L, v) != LUA_TTABLE) FieldError(L, f, "a table", v);
      const FD* kf = f->message_type()->map_key();
      const FD* vf = f->message_type()->map_value();
      lua_pushnil(L);
      while (lua_next(L, v)) {
        // Each pair becomes an entry message whose key and value are set like singular fields,
        // with the same type checks: a number key in a map keyed by strings raises an error.
        gp::Message* entry = msg->GetReflection()->AddMessage(msg, f);
        lua_pushvalue(L, -2);  // a copy of the key, so conversion cannot disturb lua_next
        SetValue(L, entry, kf, -1, false, depth);
        lua_pop(L, 1);
        SetValue(L, entry, vf, -1, false, depth);
        lua_pop(L, 1);
      }
    } else if (f->is_repeated()) {
      if (lua_type(L, v) != LUA_TTABLE) FieldError(L, f, "a table", v);
      // Elements 1 to the raw length are taken, without metamethods. A nil inside that range
      // raises the field's type error; keys outside it are not encoded.
      lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, v));
      for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, v, i);
        SetValue(L, msg, f, -1, true, depth);
        lua_pop(L, 1);
      }
    } else {
      SetValue(L, msg, f, v, false, depth);
    }
    // Drops the value and anything above it but leaves the key, which lua_next needs to find the
    // next pair.
    lua_settop(L, v - 1);
  }
}

int PbEncode(lua_State* L) {
  const gp::Descriptor* d = CheckMessageType(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  // The prototype stays with the factory; New() returns a separate message that this function
  // owns.
  std::unique_ptr<gp::Message> msg(State(L).factory->GetPrototype(d)->New());
  FillMessage(L, 2, msg.get(), 0);
  // Required fields are checked here, so that the error can name the missing ones; the partial
  // serializer below does not look at them.
  if (!msg->IsInitialized()) {
    std::string missing = msg->InitializationErrorString();
    luaL_error(L, "pb.encode: '%s' misses required fields: %s", d->full_name().c_str(), missing.c_str());
  }
  std::string out;
  if (!msg->SerializePartialToString(&out)) {  // larger than the 2 GiB the format allows
    luaL_error(L, "pb.encode: '%s' is too large to encode", d->full_name().c_str());
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

// ---- decoding ----

void PushMessage(lua_State* L, const gp::Message& msg, const PbState& st, int depth);

// As a string the value keeps its digits even where a script turns numbers into floats; ToInteger
// accepts that string again for 64-bit fields.
void PushInt64(lua_State* L, const PbState& st, std::int64_t v) {
  if (st.int64AsString) {
    lua_pushstring(L, std::to_string(v).c_str());
  } else {
    lua_pushinteger(L, v);
  }
}

// Gives the name unless enum_as_value is set. A number without a name, as open enums allow, is
// pushed as a number under either setting.
void PushEnum(lua_State* L, const PbState& st, const gp::EnumDescriptor* e, int n) {
  const gp::EnumValueDescriptor* v = e->FindValueByNumber(n);
  if (!st.enumAsValue && v) {
    lua_pushstring(L, v->name().c_str());
  } else {
    lua_pushinteger(L, n);
  }
}

// Pushes field f of msg (element i of a repeated field when i >= 0).
void PushValue(lua_State* L, const gp::Message& msg, const FD* f, int i, const PbState& st, int depth) {
  const gp::Reflection* r = msg.GetReflection();
  // Singular fields pass -1. The key and value of a map entry do too, as they are singular fields
  // of the entry.
  bool rep = i >= 0;
  switch (f->cpp_type()) {
    case FD::CPPTYPE_INT32:
      lua_pushinteger(L, rep ? r->GetRepeatedInt32(msg, f, i) : r->GetInt32(msg, f));
      break;
    case FD::CPPTYPE_UINT32:
      lua_pushinteger(L, rep ? r->GetRepeatedUInt32(msg, f, i) : r->GetUInt32(msg, f));
      break;
    case FD::CPPTYPE_INT64:
      PushInt64(L, st, rep ? r->GetRepeatedInt64(msg, f, i) : r->GetInt64(msg, f));
      break;
    case FD::CPPTYPE_UINT64: {
      std::uint64_t v = rep ? r->GetRepeatedUInt64(msg, f, i) : r->GetUInt64(msg, f);
      if (st.int64AsString) {
        lua_pushstring(L, std::to_string(v).c_str());
      } else {
        // Lua integers are signed, so values above 9223372036854775807 come out negative with the
        // same bits: 18446744073709551615 becomes -1.
        lua_pushinteger(L, static_cast<lua_Integer>(v));
      }
      break;
    }
    case FD::CPPTYPE_DOUBLE:
      lua_pushnumber(L, rep ? r->GetRepeatedDouble(msg, f, i) : r->GetDouble(msg, f));
      break;
    case FD::CPPTYPE_FLOAT:
      lua_pushnumber(L, rep ? r->GetRepeatedFloat(msg, f, i) : r->GetFloat(msg, f));
      break;
    case FD::CPPTYPE_BOOL:
      lua_pushboolean(L, rep ? r->GetRepeatedBool(msg, f, i) : r->GetBool(msg, f));
      break;
    case FD::CPPTYPE_STRING: {
      // The reflection call may return a reference into scratch instead of into the message, so
      // scratch has to live until the bytes are pushed.
      std::string scratch;
      const std::string& s =
          rep ? r->GetRepeatedStringReference(msg, f, i, &scratch) : r->GetStringReference(msg, f, &scratch);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case FD::CPPTYPE_ENUM:
      PushEnum(L, st, f->enum_type(), rep ? r->GetRepeatedEnumValue(msg, f, i) : r->GetEnumValue(msg, f));
      break;
    case FD::CPPTYPE_MESSAGE:
      PushMessage(L, rep ? r->GetRepeatedMessage(msg, f, i) : r->GetMessage(msg, f), st, depth + 1);
      break;
  }
}

// Pushes exactly one value, in the form PushValue would give under the same options. Message
// fields have no default and push nil, so callers that count results keep their positions.
void PushDefault(lua_State* L, const FD* f, const PbState& st) {
  switch (f->cpp_type()) {
    case FD::CPPTYPE_INT32:
      lua_pushinteger(L, f->default_value_int32());
      break;
    case FD::CPPTYPE_UINT32:
      lua_pushinteger(L, f->default_value_uint32());
      break;
    case FD::CPPTYPE_INT64:
      PushInt64(L, st, f->default_value_int64());
      break;
    case FD::CPPTYPE_UINT64:
      if (st.int64AsString) {
        lua_pushstring(L, std::to_string(f->default_value_uint64()).c_str());
      } else {
        lua_pushinteger(L, static_cast<lua_Integer>(f->default_value_uint64()));
      }
      break;
    case FD::CPPTYPE_DOUBLE:
      lua_pushnumber(L, f->default_value_double());
      break;
    case FD::CPPTYPE_FLOAT:
      lua_pushnumber(L, f->default_value_float());
      break;
    case FD::CPPTYPE_BOOL:
      lua_pushboolean(L, f->default_value_bool());
      break;
    case FD::CPPTYPE_STRING: {
      const std::string& s = f->default_value_string();  // bytes defaults may hold zeros
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case FD::CPPTYPE_ENUM:
      PushEnum(L, st, f->enum_type(), f->default_value_enum()->number());
      break;
    case FD::CPPTYPE_MESSAGE:
      lua_pushnil(L);
      break;
  }
}

// Leaves one new table for msg on the stack. Nested messages are built through PushValue, which
// calls back here one level deeper.
void PushMessage(lua_State* L, const gp::Message& msg, const PbState& st, int depth) {
  if (depth > kMaxDepth) luaL_error(L, "pb.decode: message nested too deep");
  luaL_checkstack(L, 8, "pb.decode");
  const gp::Reflection* r = msg.GetReflection();
  const gp::Descriptor* d = msg.GetDescriptor();
  lua_newtable(L);
  std::vector<const FD*> fields;
  // Lists only the fields that are set; for fields without presence that means those differing
  // from their default. A proto3 int32 sent as 0 is thus absent from the table unless
  // use_default_values is on.
  r->ListFields(msg, &fields);
  for (const FD* f : fields) {
    if (f->is_map()) {
      lua_newtable(L);
      const FD* kf = f->message_type()->map_key();
      const FD* vf = f->message_type()->map_value();
      int n = r->FieldSize(msg, f);
      for (int i = 0; i < n; ++i) {
        const gp::Message& entry = r->GetRepeatedMessage(msg, f, i);
        PushValue(L, entry, kf, -1, st, depth);
        PushValue(L, entry, vf, -1, st, depth);
        // Pops the value and then the key, which is why the key is pushed first. Should a key
        // occur twice, the later entry wins.
        lua_rawset(L, -3);
      }
    } else if (f->is_repeated()) {
      int n = r->FieldSize(msg, f);
      lua_createtable(L, n, 0);
      for (int i = 0; i < n; ++i) {
        PushValue(L, msg, f, i, st, depth);
        // Protobuf elements count from 0 and Lua lists from 1.
        lua_rawseti(L, -2, i + 1);
      }
    } else {
      PushValue(L, msg, f, -1, st, depth);
    }
    lua_setfield(L, -2, f->name().c_str());
  }
  if (st.useDefaults) {
    for (int i = 0; i < d->field_count(); ++i) {
      const FD* f = d->field(i);
      // Repeated, map and message fields stay nil when absent, even with use_default_values.
      if (f->is_repeated() || f->cpp_type() == FD::CPPTYPE_MESSAGE) continue;
      // A field already decoded is kept; only missing ones get their default.
      if (lua_getfield(L, -1, f->name().c_str()) != LUA_TNIL) {
        lua_pop(L, 1);
        continue;
      }
      lua_pop(L, 1);
      PushDefault(L, f, st);
      lua_setfield(L, -2, f->name().c_str());
    }
  }
}

int PbDecode(lua_State* L) {
  const gp::Descriptor* d = CheckMessageType(L, 1);
  std::size_t n = 0;
  const char* data = luaL_optlstring(L, 2, "", &n);
  PbState& st = State(L);
  // The parser takes an int, so the size is checked before the cast below could turn it negative.
  if (n > static_cast<std::size_t>(INT32_MAX)) luaL_error(L, "pb.decode: bytes larger than 2 GiB");
  std::unique_ptr<gp::Message> msg(st.factory->GetPrototype(d)->New());
  // Missing required fields are accepted here, although pb.encode insists on them; only bytes that
  // cannot be parsed raise an error.
  if (!msg->ParsePartialFromArray(data, static_cast<int>(n))) {
    luaL_error(L, "pb.decode: bytes are not a valid '%s'", d->full_name().c_str());
  }
  PushMessage(L, *msg, st, 0);
  return 1;
}

// ---- reflection ----

void PushTypeInfo(lua_State* L, const gp::Descriptor* d) {
  lua_pushfstring(L, ".%s", d->full_name().c_str());
  lua_pushstring(L, d->name().c_str());
  // A map field is backed by a nested entry type, which appears among the types with the kind
  // "map".
  lua_pushstring(L, d->options().map_entry() ? "map" : "message");
}

void PushEnumInfo(lua_State* L, const gp::EnumDescriptor* e) {
  lua_pushfstring(L, ".%s", e->full_name().c_str());
  lua_pushstring(L, e->name().c_str());
  lua_pushliteral(L, "enum");
}

// Answers the dotted full name, the short name and the kind, for example ".game.Login", "Login",
// "message". An unknown name gives a single nil rather than an error, which TypesNext relies on to
// end its loop.
int PbType(lua_State* L) {
  std::string name = TypeName(L, 1);
  PbState& st = State(L);
  if (const gp::Descriptor* d = st.pool->FindMessageTypeByName(name)) {
    PushTypeInfo(L, d);
    return 3;
  }
  if (const gp::EnumDescriptor* e = st.pool->FindEnumTypeByName(name)) {
    PushEnumInfo(L, e);
    return 3;
  }
  lua_pushnil(L);
  return 1;
}

// Appends d, its enums and then its nested messages, recursively, to the list. The list index has
// to be absolute, because the name pushed on top would shift a relative one.
void CollectTypes(lua_State* L, int list, const gp::Descriptor* d) {
  lua_pushfstring(L, ".%s", d->full_name().c_str());
  lua_rawseti(L, list, static_cast<lua_Integer>(lua_rawlen(L, list)) + 1);
  for (int i = 0; i < d->enum_type_count(); ++i) {
    lua_pushfstring(L, ".%s", d->enum_type(i)->full_name().c_str());
    lua_rawseti(L, list, static_cast<lua_Integer>(lua_rawlen(L, list)) + 1);
  }
  for (int i = 0; i < d->nested_type_count(); ++i) CollectTypes(L, list, d->nested_type(i));
}

// Iterator over a list of type names (upvalue 1) with a position (upvalue 2).
int TypesNext(lua_State* L) {
  lua_Integer i = lua_tointeger(L, lua_upvalueindex(2)) + 1;
  if (lua_rawgeti(L, lua_upvalueindex(1), i) == LUA_TNIL) return 0;
  lua_pushinteger(L, i);
  lua_replace(L, lua_upvalueindex(2));
  // Moves the type name into slot 1 and drops the rest, so that PbType reads it as its own
  // argument. After pb.clear() the name is no longer found, PbType answers nil and a for loop
  // ends.
  lua_replace(L, 1);
  lua_settop(L, 1);
  return PbType(L);
}

// Collects the names first and returns a closure over that list, so files loaded during the
// iteration do not appear in it.
int PbTypes(lua_State* L) {
  PbState& st = State(L);
  lua_newtable(L);
  int list = lua_gettop(L);
  for (const gp::FileDescriptor* f : st.files) {
    for (int i = 0; i < f->message_type_count(); ++i) CollectTypes(L, list, f->message_type(i));
    for (int i = 0; i < f->enum_type_count(); ++i) {
      lua_pushfstring(L, ".%s", f->enum_type(i)->full_name().c_str());
      lua_rawseti(L, list, static_cast<lua_Integer>(lua_rawlen(L, list)) + 1);
    }
  }
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, TypesNext, 2);
  return 1;
}

// Scalar types have a fixed name such as "int32". Null tells PushFieldInfo to use the full name of
// the enum or message type instead.
const char* FieldTypeName(const FD* f) {
  if (f->type() == FD::TYPE_MESSAGE || f->type() == FD::TYPE_GROUP) return nullptr;
  if (f->type() == FD::TYPE_ENUM) return nullptr;
  return f->type_name();
}

int PushFieldInfo(lua_State* L, const FD* f) {
  const PbState& st = State(L);
  lua_pushstring(L, f->name().c_str());
  lua_pushinteger(L, f->number());
  if (const char* t = FieldTypeName(f)) {
    lua_pushstring(L, t);
  } else if (f->type() == FD::TYPE_ENUM) {
    lua_pushfstring(L, ".%s", f->enum_type()->full_name().c_str());
  } else {
    lua_pushfstring(L, ".%s", f->message_type()->full_name().c_str());
  }
  if (f->is_repeated()) {
    // Repeated fields have no default; the nil keeps the label in fifth place.
    lua_pushnil(L);
  } else {
    PushDefault(L, f, st);
  }
  // Packed fields are repeated as well, so packed is tested first or it would never be reported.
  lua_pushstring(L, f->is_packed()     ? "packed"
                    : f->is_repeated() ? "repeated"
                    : f->is_required() ? "required"
                                       : "optional");
  return 5;
}

// Finds a field by number or by name. Unlike pb.fields, an unknown type answers nil here instead
// of raising an error, as do an unknown field and a number that does not fit an int.
int PbField(lua_State* L) {
  const gp::Descriptor* d = State(L).pool->FindMessageTypeByName(TypeName(L, 1));
  const FD* f = nullptr;
  if (d && lua_type(L, 2) == LUA_TNUMBER) {
    std::optional<int> number = SmallInteger(L, 2);
    if (number) f = d->FindFieldByNumber(*number);
  } else if (d) {
    f = d->FindFieldByName(luaL_checkstring(L, 2));
  }
  if (!f) {
    lua_pushnil(L);
    return 1;
  }
  return PushFieldInfo(L, f);
}

// The iterator holds the type's name, not its descriptor: pb.clear() frees the descriptors, and an
// iterator kept past it then simply ends.
int FieldsNext(lua_State* L) {
  const gp::Descriptor* d = State(L).pool->FindMessageTypeByName(lua_tostring(L, lua_upvalueindex(1)));
  // Upvalue 2 is the 0-based index of the next field in declaration order, not its field number.
  lua_Integer i = lua_tointeger(L, lua_upvalueindex(2));
  if (!d || i >= d->field_count()) return 0;
  lua_pushinteger(L, i + 1);
  lua_replace(L, lua_upvalueindex(2));
  return PushFieldInfo(L, d->field(static_cast<int>(i)));
}

int PbFields(lua_State* L) {
  const gp::Descriptor* d = CheckMessageType(L, 1);
  lua_pushstring(L, d->full_name().c_str());
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, FieldsNext, 2);
  return 1;
}

// Translates both ways: a number gives the name and a name gives the number, with nil when the
// enum lacks it. An unknown enum type raises an error. When several names share a number, the
// first one declared is returned.
int PbEnum(lua_State* L) {
  const gp::EnumDescriptor* e = State(L).pool->FindEnumTypeByName(TypeName(L, 1));
  if (!e) luaL_error(L, "pb: unknown enum type '%s'", TypeName(L, 1).c_str());
  if (lua_type(L, 2) == LUA_TNUMBER) {
    std::optional<int> number = SmallInteger(L, 2);
    const gp::EnumValueDescriptor* v = number ? e->FindValueByNumber(*number) : nullptr;
    if (!v) return lua_pushnil(L), 1;
    lua_pushstring(L, v->name().c_str());
  } else {
    const gp::EnumValueDescriptor* v = e->FindValueByName(luaL_checkstring(L, 2));
    if (!v) return lua_pushnil(L), 1;
    lua_pushinteger(L, v->number());
  }
  return 1;
}

// Builds the table of defaults for a type whether or not use_default_values is set; the enum and
// int64 options still decide the form of the values.
int PbDefaults(lua_State* L) {
  const gp::Descriptor* d = CheckMessageType(L, 1);
  const PbState& st = State(L);
  lua_newtable(L);
  for (int i = 0; i < d->field_count(); ++i) {
    const FD* f = d->field(i);
    if (f->is_repeated() || f->cpp_type() == FD::CPPTYPE_MESSAGE) continue;
    PushDefault(L, f, st);
    lua_setfield(L, -2, f->name().c_str());
  }
  return 1;
}

// The options come in pairs that switch one flag each, so the last call of a pair counts. They
// apply to the whole Lua state and take effect from the next call on.
int PbOption(lua_State* L) {
  std::string opt = luaL_checkstring(L, 1);
  PbState& st = State(L);
  if (opt == "enum_as_name") {
    st.enumAsValue = false;
  } else if (opt == "enum_as_value") {
    st.enumAsValue = true;
  } else if (opt == "int64_as_number") {
    st.int64AsString = false;
  } else if (opt == "int64_as_string") {
    st.int64AsString = true;
  } else if (opt == "no_default_values") {
    st.useDefaults = false;
  } else if (opt == "use_default_values") {
    st.useDefaults = true;
  } else {
    return luaL_error(L, "pb.option: unknown option '%s'", opt.c_str());
  }
  return 0;
}

// A std::exception (allocation failure, a library check) becomes a Lua error.
template <lua_CFunction F>
int Guarded(lua_State* L) {
  // Taking the function as a template parameter gives each wrapper its own plain lua_CFunction, so
  // luaL_Reg can list them without upvalues.
  return luabind::CallCatching(L, F, "pb: ");
}
}  // namespace

// Opener for `require`: returns the table of module functions.
int OpenPb(lua_State* L) {
  const luaL_Reg functions[] = {
      {"load", Guarded<PbLoad>},
      {"loadfile", Guarded<PbLoadFile>},
      {"encode", Guarded<PbEncode>},
      {"decode", Guarded<PbDecode>},
      {"clear", Guarded<PbClear>},
      {"type", Guarded<PbType>},
      {"types", Guarded<PbTypes>},
      {"field", Guarded<PbField>},
      {"fields", Guarded<PbFields>},
      {"enum", Guarded<PbEnum>},
      {"defaults", Guarded<PbDefaults>},
      {"option", Guarded<PbOption>},
      {nullptr, nullptr},
  };
  // Called for its effect only: it creates the state when the module is opened, before any
  // function needs it.
  State(L);
  luaL_newlib(L, functions);
  return 1;
}

}  // namespace luabind
