/*
 * Carries C++ objects into Lua as userdata and back out as checked pointers. NewHolderStorage
 * reserves a block, the caller builds a Holder in it, and FinishHolder attaches the metatable and
 * enters the userdata in a weak cache, where PushCached finds it again by address. On the way back
 * ToObject reads the Holder, rejects destroyed or disposed objects and converts the pointer to the
 * wanted base. The type maps are shared by the whole process, while metatables and caches live in
 * each Lua registry.
 */
#include "luabind/HostObject.h"

#include <cstddef>
#include <new>
#include <unordered_map>

#include "luabind/Stack.h"
#include "luabind/detail/Keys.h"

namespace luabind {

namespace {
std::unordered_map<std::type_index, const TypeInfo*>& DynamicTypes() {
  static std::unordered_map<std::type_index, const TypeInfo*> map;
  return map;
}

using detail::kObjectHeader;
using detail::ObjectHeader;

// Walks the registered bases of `from` looking for `to`; answers the converted pointer or null.
void* Upcast(const TypeInfo* from, void* p, const TypeInfo* to) {
  if (from == to) return p;
  for (const TypeInfo::Base& b : from->bases) {
    // The pointer is converted at each step, because under multiple inheritance a base can lie at
    // another address than the whole object.
    if (void* r = Upcast(b.type, b.upcast(p), to)) return r;
  }
  return nullptr;
}

// The same walk as Upcast without a pointer, for objects that are already destroyed and have none
// to convert.
bool Derives(const TypeInfo* from, const TypeInfo* to) {
  if (from == to) return true;
  for (const TypeInfo::Base& b : from->bases) {
    if (Derives(b.type, to)) return true;
  }
  return false;
}

// Bases are asked too, so a check set on a base type also covers objects of derived types.
bool IsDisposed(const TypeInfo* t, void* p) {
  if (t->disposed && t->disposed(p)) return true;
  for (const TypeInfo::Base& b : t->bases) {
    if (IsDisposed(b.type, b.upcast(p))) return true;
  }
  return false;
}

// Scripts reach this through getmetatable(obj).__gc and may pass it anything: only a host object's
// holder is destroyed.
int ObjectGc(lua_State* L) {
  if (Holder* h = ToHolder(L, 1)) {
    h->~Holder();
    // Lua still finalizes the userdata after a script has called __gc by hand; clearing the
    // pointer keeps the Holder from being destroyed twice.
    static_cast<ObjectHeader*>(lua_touserdata(L, 1))->holder = nullptr;
  }
  return 0;
}

// Value types give their text; other objects their type and whether they can still be used.
int ObjectToString(lua_State* L) {
  Holder* h = ToHolder(L, 1);
  if (!h) return 0;
  void* p = h->Get();
  // Must come first: the disposed checks and the text function read through p.
  if (!p) {
    lua_pushfstring(L, "%s: destroyed", h->type->Name());
  } else if (IsDisposed(h->type, p)) {
    lua_pushfstring(L, "%s: disposed", h->type->Name());
  } else if (h->type->text) {
    std::string text = h->type->text(p);
    lua_pushlstring(L, text.data(), text.size());
  } else {
    lua_pushfstring(L, "%s: %p", h->type->Name(), p);
  }
  return 1;
}

int ObjectEq(lua_State* L) {
  Holder* a = ToHolder(L, 1);
  Holder* b = ToHolder(L, 2);
  // Two different userdata whose objects are both gone are unequal, since null never counts as a
  // match. Lua compares a userdata with itself without calling __eq.
  lua_pushboolean(L, a && b && a->Get() && a->Get() == b->Get());
  return 1;
}
}  // namespace

std::unordered_map<std::string, const TypeInfo*>& TypesByName() {
  static std::unordered_map<std::string, const TypeInfo*> map;
  return map;
}

namespace detail {

// Stores the pointer only, so the TypeInfo must outlive the map; a later type of the same name
// replaces the earlier one.
void RegisterTypeName(const TypeInfo* type) { TypesByName()[type->name] = type; }

void RegisterDynamicType(std::type_index ti, const TypeInfo* type) { DynamicTypes()[ti] = type; }

const TypeInfo* FindDynamicType(std::type_index ti) {
  auto& map = DynamicTypes();
  auto it = map.find(ti);
  return it == map.end() ? nullptr : it->second;
}

// Leaves one table on the stack, made on first use and keyed by the TypeInfo's address. __gc is
// set here, before any object receives the table, because Lua marks an object for finalization
// only if the field exists at lua_setmetatable.
void PushMetatable(lua_State* L, const TypeInfo* type) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, type) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 8);
  lua_pushstring(L, type->Name());
  lua_setfield(L, -2, "__name");
  lua_pushcfunction(L, ObjectGc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, ObjectToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, ObjectEq);
  lua_setfield(L, -2, "__eq");
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, type);
}

// Pushes the weak-valued table address -> userdata of `type`. One table per type, so an object and
// its first member (same address, other type) each keep their userdata.
static void PushCacheTable(lua_State* L, const TypeInfo* type) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectCache) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kObjectCache);
  }
  if (lua_rawgetp(L, -1, type) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    // Weak values let the collector take a userdata that only the cache still refers to.
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    // The stack holds outer table, new table, copy, so -3 is the outer one.
    lua_rawsetp(L, -3, type);
  }
  lua_remove(L, -2);
}

bool PushCached(lua_State* L, const TypeInfo* type, void* p) {
  PushCacheTable(L, type);
  if (lua_rawgetp(L, -1, p) == LUA_TUSERDATA) {
    Holder* h = ToHolder(L, -1);
    // A matching address is not enough: memory can be reused after an object dies, and the old
    // userdata may still be in the table. Its Holder no longer answers p, so this counts as a
    // miss.
    if (h && h->type == type && h->Get() == p) {
      lua_remove(L, -2);
      return true;
    }
  }
  lua_pop(L, 2);
  return false;
}

void* NewHolderStorage(lua_State* L, std::size_t size) {
  // The block has no metatable yet, so if building the Holder fails, Lua frees the memory without
  // running __gc.
  void* ud = lua_newuserdatauv(L, kObjectHeader + size, 0);
  *static_cast<ObjectHeader*>(ud) = {&detail::kObjectTag, nullptr};
  return static_cast<char*>(ud) + kObjectHeader;
}

// Expects the new userdata on top of the stack and leaves it there. The header is filled before
// the metatable is set, so __gc can find the Holder from the start.
void FinishHolder(lua_State* L, Holder* h, void* p) {
  static_cast<ObjectHeader*>(lua_touserdata(L, -1))->holder = h;
  PushMetatable(L, h->type);
  lua_setmetatable(L, -2);
  PushCacheTable(L, h->type);
  lua_pushvalue(L, -2);
  lua_rawsetp(L, -2, p);
  lua_pop(L, 1);
}

}  // namespace detail

const TypeInfo* FindTypeByName(std::string_view path) {
  auto& map = TypesByName();
  auto it = map.find(std::string(path));
  return it == map.end() ? nullptr : it->second;
}

void ForEachType(const std::function<void(const TypeInfo&)>& f) {
  for (const auto& [name, type] : TypesByName()) f(*type);
}

const TypeInfo* ToType(lua_State* L, int idx) {
  // lua_getmetatable pushes nothing when it fails, so this exit has nothing to pop.
  if (lua_type(L, idx) != LUA_TTABLE || !lua_getmetatable(L, idx)) return nullptr;
  lua_rawgetp(L, -1, &detail::kClassType);
  // Gives null for a table whose metatable lacks the key, so ordinary script tables are not taken
  // for types.
  auto* t = static_cast<const TypeInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  return t;
}

void PushClassTable(lua_State* L, const TypeInfo& type) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &type) != LUA_TTABLE) {
    lua_pop(L, 1);
    // A type without a metatable in this environment gives nil, so one value is pushed either way.
    lua_pushnil(L);
    return;
  }
  lua_rawgetp(L, -1, &detail::kClassTable);
  lua_remove(L, -2);
}

void* ToObject(lua_State* L, int idx, const TypeInfo& want) {
  Holder* h = ToHolder(L, idx);
  if (!h) return nullptr;
  void* p = h->Get();
  // The common case, an object of exactly the wanted type that has no disposed check to ask.
  if (p && h->type == &want && !want.disposed && want.bases.empty()) return p;
  if (!p) {
    // An unrelated type answers null even when destroyed, so the caller sees a type mismatch; only
    // a fitting type raises the destroyed error.
    if (!Derives(h->type, &want)) return nullptr;
    luaL_error(L, "attempt to use a destroyed %s", h->type->Name());
  }
  void* r = Upcast(h->type, p, &want);
  if (!r) return nullptr;
  // Asks the object's own type rather than `want`, so a check set on a derived type also applies
  // when a base is wanted.
  if (IsDisposed(h->type, p)) luaL_error(L, "attempt to use a disposed %s", h->type->Name());
  return r;
}

void* CheckObject(lua_State* L, int idx, const TypeInfo& want) {
  void* p = ToObject(L, idx, want);
  if (!p) TypeError(L, idx, want.Name());
  return p;
}

}  // namespace luabind
