/*
 * Turns one host type into Lua tables: a metatable for its objects and a class table under host,
 * each with C closures that answer reads and writes. The builder keeps these tables at fixed stack
 * slots while members are added, and its destructor restores the stack. Functions that need an
 * object or value handed over are stored as light userdata, plain methods as callable functions,
 * and the index closures tell the two apart by that Lua type. Each registration also records the
 * member in the TypeInfo, whose address the closures hold, so it must outlive the environment.
 */
#include "luabind/ClassBuilder.h"

#include "luabind/Guard.h"
#include "luabind/Stack.h"
#include "luabind/detail/Keys.h"

namespace luabind {

namespace {
using detail::kMethods;
using detail::kSetters;
// Only the addresses of these four serve as keys. A light userdata key never equals a string, so
// no member name can collide with them.
const char kIndexer = 0;     // in the methods table: the getter of keys that name no member
const char kNewIndexer = 0;  // in the setters table: the setter of keys that name no member
const char kStaticGetters = 0;
const char kStaticSetters = 0;

// Light userdata can carry only a void*, so function pointers are cast on the way in and back by
// AsFunction. This relies on a platform where both kinds of pointer convert without loss.
void* AsPointer(lua_CFunction f) { return reinterpret_cast<void*>(f); }
lua_CFunction AsFunction(void* p) { return reinterpret_cast<lua_CFunction>(p); }

using detail::RunThunk;

int Trampoline(lua_State* L) { return RunThunk(L, AsFunction(lua_touserdata(L, lua_upvalueindex(1)))); }

// Pushes a member function: a guarded one as the plain C function it is, any other behind the
// trampoline.
void PushMember(lua_State* L, lua_CFunction f, bool guarded) {
  if (guarded) {
    lua_pushcfunction(L, f);
  } else {
    lua_pushlightuserdata(L, AsPointer(f));
    lua_pushcclosure(L, Trampoline, 1);
  }
}

// The type sits at a different upvalue in each closure (2 in ObjectIndex, 3 in ObjectNewIndex, 1
// in ClassToString), so the number passed must match the order of pushes in the constructor.
const char* TypeName(lua_State* L, int upvalue) {
  return static_cast<const TypeInfo*>(lua_touserdata(L, lua_upvalueindex(upvalue)))->Name();
}

// For a key that is not a string, luaL_tolstring pushes the text and leaves it on the stack. The
// returned pointer is good only while that slot stays, and the key itself is not converted in
// place.
const char* KeyText(lua_State* L, int idx) {
  return lua_type(L, idx) == LUA_TSTRING ? lua_tostring(L, idx) : luaL_tolstring(L, idx, nullptr);
}

// __index of objects: upvalue members (name -> method closure, or light userdata: a getter); keys
// that name no member go to the type's indexer when it has one.
int ObjectIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  int kind = lua_rawget(L, lua_upvalueindex(1));
  if (kind == LUA_TLIGHTUSERDATA) {
    lua_CFunction get = AsFunction(lua_touserdata(L, -1));
    // Drops the key and the looked-up pointer, so the getter finds self alone at 1 and its result
    // ends on top.
    lua_settop(L, 1);
    RunThunk(L, get);
    return 1;
  }
  if (kind != LUA_TNIL) return 1;
  // The nil from the first lookup is still on the stack. The settop below removes it together with
  // this pointer and leaves (self, key) for the indexer.
  if (lua_rawgetp(L, lua_upvalueindex(1), &kIndexer) == LUA_TLIGHTUSERDATA) {
    lua_CFunction get = AsFunction(lua_touserdata(L, -1));
    lua_settop(L, 2);
    RunThunk(L, get);
    return 1;
  }
  return luaL_error(L, "%s has no member '%s'", TypeName(L, 2), KeyText(L, 2));
}

// __newindex of objects: upvalues setters, members, type.
int ObjectNewIndex(lua_State* L) {
  // Setters are looked up first because a writable property stands in both tables. The members
  // table is consulted afterwards only to choose between the indexer and the fitting error.
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
    lua_CFunction set = AsFunction(lua_touserdata(L, -1));
    lua_pop(L, 1);
    lua_rotate(L, 2, -1);  // (self, value, key): the key stays alive while the setter runs
    RunThunk(L, set, lua_tostring(L, 3));
    return 0;
  }
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  int member = lua_rawget(L, lua_upvalueindex(2));
  lua_pop(L, 1);
  // The indexer gets a write only when the key names no member, so assigning to a method or a
  // read-only property raises an error even on a type with an indexer.
  if (member == LUA_TNIL && lua_rawgetp(L, lua_upvalueindex(1), &kNewIndexer) == LUA_TLIGHTUSERDATA) {
    lua_CFunction set = AsFunction(lua_touserdata(L, -1));
    lua_settop(L, 3);
    RunThunk(L, set);
    return 0;
  }
  const char* key = KeyText(L, 2);
  if (member == LUA_TLIGHTUSERDATA) return luaL_error(L, "property '%s' of %s is read-only", key, TypeName(L, 3));
  if (member != LUA_TNIL) return luaL_error(L, "cannot assign to method '%s' of %s", key, TypeName(L, 3));
  return luaL_error(L, "%s has no property '%s'", TypeName(L, 3), key);
}

// __index of class tables: upvalues static getters, type.
int ClassIndex(lua_State* L) {
  // Lua calls this only for keys the class table does not hold itself. Static functions, constants
  // and nested tables are found there directly and never get here.
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
    lua_CFunction get = AsFunction(lua_touserdata(L, -1));
    lua_settop(L, 0);
    RunThunk(L, get);
    return 1;
  }
  return luaL_error(L, "%s has no member '%s'", TypeName(L, 2), KeyText(L, 2));
}

int ClassToString(lua_State* L) {
  lua_pushstring(L, TypeName(L, 1));
  return 1;
}

// __newindex of class tables: upvalues static setters, static getters, type.
int ClassNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
    lua_CFunction set = AsFunction(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // Lua passes (class, key, value). Removing the class and rotating gives (value, key), so a
    // static setter finds its value at 1 while the key text stays anchored at 2.
    lua_remove(L, 1);
    lua_rotate(L, 1, -1);  // (value, key)
    RunThunk(L, set, lua_tostring(L, 2));
    return 0;
  }
  lua_pop(L, 1);
  const char* key = lua_isstring(L, 2) ? lua_tostring(L, 2) : luaL_typename(L, 2);
  lua_pushvalue(L, 2);
  bool readable = lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL;
  if (readable) return luaL_error(L, "static property '%s' of %s is read-only", key, TypeName(L, 3));
  return luaL_error(L, "%s has no static property '%s'", TypeName(L, 3), key);
}

// __call of class tables: upvalue constructor.
int ClassCall(lua_State* L) {
  // Lua passes the called class table as the first argument; without this removal every
  // constructor argument would be off by one.
  lua_remove(L, 1);
  return RunThunk(L, AsFunction(lua_touserdata(L, lua_upvalueindex(1))));
}

// Pushes t[key] (a table), creating it when absent.
void SubTable(lua_State* L, int t, const void* key) {
  // Both paths leave exactly one table on the stack. `t` must be an absolute index, since the
  // pushes here would shift a relative one.
  if (lua_rawgetp(L, t, key) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, t, key);
}

// Both indices must be absolute. Entries already in `to` under the same key are overwritten, and
// the light userdata keys are copied too, so a base's indexers come along with its members.
void CopyTable(lua_State* L, int from, int to) {
  lua_pushnil(L);
  while (lua_next(L, from)) {
    // rawset consumes a key and a value, but lua_next needs the key again. The stack goes from (k,
    // v) to (k, k, v), and after rawset k is left for the next turn.
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, to);
  }
}
}  // namespace

// Walks the path one part at a time. For "Networks.HjTcpNetwork" the first turn takes "Networks"
// and leaves "HjTcpNetwork"; the second finds no dot, takes the rest and empties the path. The
// host table must already be in the registry.
void PushHostTable(lua_State* L, std::string_view path) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &detail::kHostTable);
  while (!path.empty()) {
    std::size_t dot = path.find('.');
    std::string_view part = path.substr(0, dot);
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    lua_pushlstring(L, part.data(), part.size());
    // Raw access matters here: a parent may itself be a class table, whose __index raises an error
    // for an absent name. A value that is not a table is replaced by a new one.
    if (lua_rawget(L, -2) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, part.data(), part.size());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
    // Takes the parent out from under its child, so one table remains however long the path is.
    lua_remove(L, -2);
  }
}

void Enum(lua_State* L, std::string_view path, std::initializer_list<std::pair<const char*, lua_Integer>> values) {
  PushHostTable(L, path);
  for (const auto& [name, v] : values) {
    lua_pushstring(L, name);
    lua_pushinteger(L, v);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

// The slots noted below are absolute, so code that runs between construction and destruction must
// leave the stack balanced.
ClassBuilder::ClassBuilder(lua_State* L, TypeInfo& type, std::string_view path)
    : L_(L), type_(type), top_(lua_gettop(L)) {
  type_.name = std::string(path);
  detail::PushMetatable(L, &type_);
  meta_ = lua_gettop(L);
  lua_pushstring(L, type_.Name());
  lua_setfield(L, meta_, "__name");
  // An existing methods table means the type was registered here before. The closures hold the
  // tables themselves, so members added later show up without installing __index and __newindex
  // again.
  bool fresh = lua_rawgetp(L, meta_, &kMethods) != LUA_TTABLE;
  lua_pop(L, 1);
  SubTable(L, meta_, &kMethods);
  methods_ = lua_gettop(L);
  SubTable(L, meta_, &kSetters);
  setters_ = lua_gettop(L);
  if (fresh) {
    lua_pushvalue(L, methods_);
    lua_pushlightuserdata(L, &type_);
    lua_pushcclosure(L, ObjectIndex, 2);
    lua_setfield(L, meta_, "__index");
    lua_pushvalue(L, setters_);
    lua_pushvalue(L, methods_);
    lua_pushlightuserdata(L, &type_);
    lua_pushcclosure(L, ObjectNewIndex, 3);
    lua_setfield(L, meta_, "__newindex");
  }

  PushHostTable(L, path);
  class_ = lua_gettop(L);
  // The class table may exist without a metatable, for example when a nested type's path created
  // it earlier. lua_getmetatable pushes nothing in that case, so one value is pushed either way.
  if (!lua_getmetatable(L, class_)) lua_newtable(L);
  int cmeta = lua_gettop(L);
  bool freshClass = lua_rawgetp(L, cmeta, &kStaticGetters) != LUA_TTABLE;
  lua_pop(L, 1);
  SubTable(L, cmeta, &kStaticGetters);
  sgetters_ = lua_gettop(L);
  SubTable(L, cmeta, &kStaticSetters);
  ssetters_ = lua_gettop(L);
  if (freshClass) {
    lua_pushvalue(L, sgetters_);
    lua_pushlightuserdata(L, &type_);
    lua_pushcclosure(L, ClassIndex, 2);
    lua_setfield(L, cmeta, "__index");
    lua_pushlightuserdata(L, &type_);
    lua_pushcclosure(L, ClassToString, 1);
    lua_setfield(L, cmeta, "__tostring");
    lua_pushvalue(L, ssetters_);
    lua_pushvalue(L, sgetters_);
    lua_pushlightuserdata(L, &type_);
    lua_pushcclosure(L, ClassNewIndex, 3);
    lua_setfield(L, cmeta, "__newindex");
    lua_pushlightuserdata(L, &type_);
    lua_rawsetp(L, cmeta, &detail::kClassType);
    lua_pushvalue(L, cmeta);
    lua_setmetatable(L, class_);
  }
  // Links the object metatable to the class table, the counterpart of the kClassType entry that
  // leads from the class table to the type.
  lua_pushvalue(L, class_);
  lua_rawsetp(L, meta_, &detail::kClassTable);
  detail::RegisterTypeName(&type_);
}

// The tables stay alive without these slots, since the registry and the host table refer to them.
ClassBuilder::~ClassBuilder() { lua_settop(L_, top_); }

ClassBuilder& ClassBuilder::AddMember(const char* name, lua_CFunction f, bool isStatic, bool guarded, SignatureOf sig,
                                      std::optional<std::vector<std::type_index>> params) {
  lua_pushstring(L_, name);
  PushMember(L_, f, guarded);
  // Must be a raw set: the class table's __newindex would reject a new static name as an unknown
  // property.
  lua_rawset(L_, isStatic ? class_ : methods_);
  using K = TypeInfo::ApiMember::Kind;
  Describe({isStatic ? K::Static : K::Method, name, sig});
  // An unknown parameter list is stored as an empty one, so `typed` is what separates a function
  // without parameters from one whose parameters are not known.
  const bool typed = params.has_value();
  Record({name, isStatic, typed, std::move(params).value_or(std::vector<std::type_index>{})});
  return *this;
}

ClassBuilder& ClassBuilder::Method(const char* name, lua_CFunction f, SignatureOf sig,
                                   std::optional<std::vector<std::type_index>> params) {
  return AddMember(name, f, false, false, sig, std::move(params));
}

ClassBuilder& ClassBuilder::GuardedMethod(const char* name, lua_CFunction f, SignatureOf sig,
                                          std::optional<std::vector<std::type_index>> params) {
  return AddMember(name, f, false, true, sig, std::move(params));
}

ClassBuilder& ClassBuilder::Static(const char* name, lua_CFunction f, SignatureOf sig,
                                   std::optional<std::vector<std::type_index>> params) {
  return AddMember(name, f, true, false, sig, std::move(params));
}

ClassBuilder& ClassBuilder::GuardedStatic(const char* name, lua_CFunction f, SignatureOf sig,
                                          std::optional<std::vector<std::type_index>> params) {
  return AddMember(name, f, true, true, sig, std::move(params));
}

// A later registration of the same member (a layer above extending a type) replaces the earlier
// one, as it does in the Lua tables.
void ClassBuilder::Describe(TypeInfo::ApiMember member) {
  using M = TypeInfo::ApiMember;
  // Compares slots rather than kinds, so two kinds that share a slot replace each other under the
  // same name. The entry keeps its place in the list.
  for (M& m : type_.api) {
    if (M::Slot(m.kind) == M::Slot(member.kind) && m.name == member.name) {
      m = std::move(member);
      return;
    }
  }
  type_.api.push_back(std::move(member));
}

// Unlike Describe, this keeps one entry for each distinct parameter list: a name registered with
// int and then with std::string has two entries, while repeating either adds none.
void ClassBuilder::Record(TypeInfo::Member member) {
  for (const TypeInfo::Member& m : type_.methods) {
    if (m.name == member.name && m.isStatic == member.isStatic && m.typed == member.typed && m.params == member.params)
      return;
  }
  type_.methods.push_back(std::move(member));
}

ClassBuilder& ClassBuilder::Index(lua_CFunction get, lua_CFunction set, SignatureOf sig) {
  Describe({TypeInfo::ApiMember::Kind::Index, "", sig, set != nullptr});
  // The getter is stored unchecked and must not be null; only `set` may be.
  lua_pushlightuserdata(L_, AsPointer(get));
  lua_rawsetp(L_, methods_, &kIndexer);
  if (set) {
    lua_pushlightuserdata(L_, AsPointer(set));
    lua_rawsetp(L_, setters_, &kNewIndexer);
  }
  return *this;
}

// The metamethod goes into the metatable and not the methods table, so Base does not hand it on to
// derived types.
ClassBuilder& ClassBuilder::Meta(const char* event, lua_CFunction f, SignatureOf sig) {
  Describe({TypeInfo::ApiMember::Kind::Meta, event, sig});
  PushMember(L_, f, false);
  lua_setfield(L_, meta_, event);
  return *this;
}

ClassBuilder& ClassBuilder::Property(const char* name, lua_CFunction get, lua_CFunction set, SignatureOf sig) {
  Describe({TypeInfo::ApiMember::Kind::Property, name, sig, set != nullptr});
  // Light userdata marks the entry as a getter to be run; a function stored here would be returned
  // to the script as a method.
  if (get) {
    lua_pushlightuserdata(L_, AsPointer(get));
    lua_setfield(L_, methods_, name);
  }
  if (set) {
    lua_pushlightuserdata(L_, AsPointer(set));
    lua_setfield(L_, setters_, name);
  }
  return *this;
}

ClassBuilder& ClassBuilder::StaticProperty(const char* name, lua_CFunction get, lua_CFunction set, SignatureOf sig) {
  Describe({TypeInfo::ApiMember::Kind::StaticProperty, name, sig, set != nullptr});
  // Kept apart from the class table, because a value found there would be returned as it is and
  // the getter would never run.
  if (get) {
    lua_pushlightuserdata(L_, AsPointer(get));
    lua_setfield(L_, sgetters_, name);
  }
  if (set) {
    lua_pushlightuserdata(L_, AsPointer(set));
    lua_setfield(L_, ssetters_, name);
  }
  return *this;
}

ClassBuilder& ClassBuilder::Constructor(lua_CFunction f, SignatureOf sig) {
  Describe({TypeInfo::ApiMember::Kind::Constructor, "", sig});
  // __call lives in the class table's metatable under a single key, so a second constructor
  // replaces the first.
  lua_getmetatable(L_, class_);
  lua_pushlightuserdata(L_, AsPointer(f));
  lua_pushcclosure(L_, ClassCall, 1);
  lua_setfield(L_, -2, "__call");
  lua_pop(L_, 1);
  return *this;
}

ClassBuilder& ClassBuilder::Constant(const char* name, lua_Integer v) {
  Describe({TypeInfo::ApiMember::Kind::Constant, name, nullptr, false, v});
  lua_pushstring(L_, name);
  lua_pushinteger(L_, v);
  lua_rawset(L_, class_);
  return *this;
}

// Copies the base's members as they are now; ones added to the base later do not reach this type.
// Call it before adding members of the same name, which the copy would overwrite. Statics are not
// copied.
ClassBuilder& ClassBuilder::Base(const TypeInfo& base, void* (*upcast)(void*)) {
  bool known = false;
  for (const TypeInfo::Base& b : type_.bases) known = known || b.type == &base;
  if (!known) type_.bases.push_back({&base, upcast});
  // Metatables are found in the registry by the address of the TypeInfo. If the base is not
  // registered in this environment, the relation is still recorded but no members are copied.
  if (lua_rawgetp(L_, LUA_REGISTRYINDEX, &base) == LUA_TTABLE) {
    int bmeta = lua_gettop(L_);
    const void* keys[] = {&kMethods, &kSetters};
    int targets[] = {methods_, setters_};
    for (int i = 0; i < 2; ++i) {
      if (lua_rawgetp(L_, bmeta, keys[i]) == LUA_TTABLE) CopyTable(L_, lua_gettop(L_), targets[i]);
      lua_pop(L_, 1);
    }
  }
  // Removes the base's metatable, or whatever the failed lookup pushed, so the builder's slots
  // stay on top.
  lua_pop(L_, 1);
  return *this;
}

}  // namespace luabind
