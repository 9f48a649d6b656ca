#include "framework/Lua/LuaHostValue.h"

#include <unordered_map>

#include "framework/Lua/Callback.h"
#include "framework/Lua/HostArray.h"
#include "framework/Lua/HostDictionary.h"
#include "framework/Lua/HostList.h"
#include "framework/Lua/LuaScriptFunction.h"
#include "luabind/ClassBuilder.h"
#include "luabind/LuaRef.h"

namespace {

// Host types linked to their luabind types, and the environment handlers bound by name call through.
struct Links {
  std::unordered_map<const luabind::TypeInfo*, const HostType*> byInfo;
  std::weak_ptr<luabind::detail::StateBox> env;
};

Links& Linked() {
  static auto* links = new Links;
  return *links;
}

// The primitive kind of a C++ type, or null.
const HostType* PrimitiveOf(std::type_index t) {
  using K = HostType::Kind;
  static const std::unordered_map<std::type_index, K> primitives = {
      {typeid(bool), K::Boolean},          {typeid(char16_t), K::Char},       {typeid(std::int8_t), K::SByte},
      {typeid(std::uint8_t), K::Byte},     {typeid(std::int16_t), K::Int16},  {typeid(std::uint16_t), K::UInt16},
      {typeid(std::int32_t), K::Int32},    {typeid(std::uint32_t), K::UInt32}, {typeid(std::int64_t), K::Int64},
      {typeid(long long), K::Int64},       {typeid(std::uint64_t), K::UInt64}, {typeid(unsigned long long), K::UInt64},
      {typeid(float), K::Single},          {typeid(double), K::Double},       {typeid(Decimal), K::Decimal},
      {typeid(DateTime), K::DateTime},     {typeid(std::string), K::String},  {typeid(std::string_view), K::String},
      {typeid(char), K::String},           {typeid(TimeSpan), K::TimeSpan},   {typeid(Guid), K::Guid},
      {typeid(HostType), K::Type},         {typeid(HostValue), K::Object},
  };
  auto it = primitives.find(t);
  return it == primitives.end() ? nullptr : HostType::Of(it->second);
}

// The host type of a member's parameter (null when it has none: any value fits).
const HostType* ParamType(std::type_index t) {
  if (const HostType* p = PrimitiveOf(t)) return p;
  return HostType::FindClass(t);
}

// Calls member `name` (upvalue-free: name, target or class table, arguments) inside the protected call.
int CallMember(lua_State* L) {
  lua_getfield(L, 2, lua_tostring(L, 1));
  lua_replace(L, 1);
  const bool isStatic = lua_type(L, 2) == LUA_TTABLE;
  if (isStatic) lua_remove(L, 2);
  lua_call(L, lua_gettop(L) - 1, 0);
  return 0;
}

// A handler's call of a member scripts reach: through the environment, so it runs exactly what a
// script calling the member runs (hot fixes included).
void InvokeMember(const luabind::TypeInfo* info, const std::string& name, bool isStatic,
                  const std::shared_ptr<void>& target, std::span<const HostValue> args) {
  auto box = Linked().env.lock();
  lua_State* L = box ? box->L : nullptr;
  const std::string member = std::string(info->Name()) + "." + name;
  if (!L) throw std::invalid_argument("the script environment of the handler bound to " + member + " is closed");
  luabind::detail::CallScope scope(L);
  lua_pushcfunction(L, CallMember);
  luabind::Push(L, name);
  if (isStatic) {
    luabind::PushClassTable(L, *info);
  } else {
    info->push(L, target.use_count() ? target : nullptr, target.get());
  }
  if (lua_isnil(L, -1)) throw std::invalid_argument("the object the handler bound to " + member + " calls was destroyed");
  for (const HostValue& a : args) LuaHostValue::Push(L, a);
  if (!scope.Call(static_cast<int>(args.size()) + 2, 0)) throw scope.Error();
}

std::shared_ptr<void> SharedOf(luabind::Holder* h, void* p) {
  std::shared_ptr<void> owner = h->Shared();
  if (owner) return std::shared_ptr<void>(owner, p);
  return std::shared_ptr<void>(std::shared_ptr<void>(), p);  // borrowed: the host keeps it alive
}

template <class T>
T& SelfOf(lua_State* L) {
  return luabind::Self<T>(L, 1);
}

int ArgIndex(lua_State* L, int idx) {
  const lua_Integer i = luabind::CheckInteger(L, idx);
  if (i < INT32_MIN || i > INT32_MAX) luabind::RangeError(L, idx);
  return static_cast<int>(i);
}

// ---- Type ----
int TypeName(lua_State* L) {
  luabind::Push(L, SelfOf<const HostType>(L).Name());
  return 1;
}
int TypeToString(lua_State* L) {
  luabind::Push(L, SelfOf<const HostType>(L).Name());
  return 1;
}
int TypeFind(lua_State* L) {
  const HostType* t = HostType::FindByName(luabind::CheckStringView(L, 1));
  if (!t) return lua_pushnil(L), 1;
  luabind::PushBorrowed(L, t);
  return 1;
}
template <HostType::Kind K>
int TypeOfKind(lua_State* L) {
  luabind::PushBorrowed(L, HostType::Of(K));
  return 1;
}

// ---- Delegate ----
int DelegateInvoke(lua_State* L) {
  const Delegate& d = SelfOf<const Delegate>(L);
  const auto& params = d.type()->Arguments();
  const int n = lua_gettop(L) - 1;
  if (n != static_cast<int>(params.size())) throw std::invalid_argument("Parameter count mismatch.");
  std::vector<HostValue> args;
  for (int i = 0; i < n; ++i) {
    HostValue v = LuaHostValue::Get(L, i + 2);
    auto fit = HostValue::Fit(v, params[i]);
    if (!fit) throw std::invalid_argument(v.MismatchText(params[i]));
    args.push_back(std::move(*fit));
  }
  d.Invoke(args);
  return 0;
}
int DelegateType(lua_State* L) {
  luabind::PushBorrowed(L, SelfOf<const Delegate>(L).type());
  return 1;
}

// ---- List ----
int ListAdd(lua_State* L) {
  luabind::Push(L, SelfOf<HostList>(L).Add(LuaHostValue::Get(L, 2)));
  return 1;
}
int ListInsert(lua_State* L) {
  SelfOf<HostList>(L).Insert(ArgIndex(L, 2), LuaHostValue::Get(L, 3));
  return 0;
}
int ListGet(lua_State* L) {
  LuaHostValue::Push(L, SelfOf<HostList>(L).Get(ArgIndex(L, 2)));
  return 1;
}
int ListSet(lua_State* L) {
  SelfOf<HostList>(L).Set(ArgIndex(L, 2), LuaHostValue::Get(L, 3));
  return 0;
}
int ListContains(lua_State* L) {
  luabind::Push(L, SelfOf<HostList>(L).Contains(LuaHostValue::Get(L, 2)));
  return 1;
}
int ListIndexOf(lua_State* L) {
  luabind::Push(L, SelfOf<HostList>(L).IndexOf(LuaHostValue::Get(L, 2)));
  return 1;
}
int ListRemove(lua_State* L) {
  luabind::Push(L, SelfOf<HostList>(L).Remove(LuaHostValue::Get(L, 2)));
  return 1;
}
int ListRemoveAt(lua_State* L) {
  SelfOf<HostList>(L).RemoveAt(ArgIndex(L, 2));
  return 0;
}
int ListClear(lua_State* L) {
  SelfOf<HostList>(L).Clear();
  return 0;
}
int ListCount(lua_State* L) {
  luabind::Push(L, SelfOf<HostList>(L).Count());
  return 1;
}
int ListType(lua_State* L) {
  luabind::PushBorrowed(L, SelfOf<HostList>(L).type());
  return 1;
}

// ---- Dictionary ----
int DictAdd(lua_State* L) {
  SelfOf<HostDictionary>(L).Add(LuaHostValue::Get(L, 2), LuaHostValue::Get(L, 3));
  return 0;
}
int DictSet(lua_State* L) {
  SelfOf<HostDictionary>(L).Set(LuaHostValue::Get(L, 2), LuaHostValue::Get(L, 3));
  return 0;
}
int DictGet(lua_State* L) {
  LuaHostValue::Push(L, SelfOf<HostDictionary>(L).Get(LuaHostValue::Get(L, 2)));
  return 1;
}
int DictTryGetValue(lua_State* L) {
  const HostValue* v = SelfOf<HostDictionary>(L).TryGetValue(LuaHostValue::Get(L, 2));
  lua_pushboolean(L, v != nullptr);
  if (v) {
    LuaHostValue::Push(L, *v);
  } else {
    lua_pushnil(L);
  }
  return 2;
}
int DictContainsKey(lua_State* L) {
  luabind::Push(L, SelfOf<HostDictionary>(L).ContainsKey(LuaHostValue::Get(L, 2)));
  return 1;
}
int DictRemove(lua_State* L) {
  luabind::Push(L, SelfOf<HostDictionary>(L).Remove(LuaHostValue::Get(L, 2)));
  return 1;
}
int DictClear(lua_State* L) {
  SelfOf<HostDictionary>(L).Clear();
  return 0;
}
int DictKeys(lua_State* L) {
  const auto& items = SelfOf<HostDictionary>(L).items();
  lua_createtable(L, static_cast<int>(items.size()), 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    LuaHostValue::Push(L, items[i].first);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}
int DictCount(lua_State* L) {
  luabind::Push(L, SelfOf<HostDictionary>(L).Count());
  return 1;
}
int DictType(lua_State* L) {
  luabind::PushBorrowed(L, SelfOf<HostDictionary>(L).type());
  return 1;
}

// ---- Array ----
int ArrayGet(lua_State* L) {
  LuaHostValue::Push(L, SelfOf<HostArray>(L).Get(ArgIndex(L, 2)));
  return 1;
}
int ArraySet(lua_State* L) {
  SelfOf<HostArray>(L).Set(ArgIndex(L, 2), LuaHostValue::Get(L, 3));
  return 0;
}
int ArrayLength(lua_State* L) {
  luabind::Push(L, SelfOf<HostArray>(L).Length());
  return 1;
}
int ArrayType(lua_State* L) {
  luabind::PushBorrowed(L, SelfOf<HostArray>(L).type());
  return 1;
}

// ---- Lua's own operators on the containers: c[k] is c:Get(k) and c[k] = v is c:Set(k, v) (lists and
// arrays from index 0, as Get counts), #c the element count, pairs (and ipairs for lists and arrays)
// walk the elements in order with their Get keys. A key that names no member and is no integer reads
// as a missing member on lists and arrays.
template <class C>
int IndexedGet(lua_State* L) {
  if (!lua_isinteger(L, 2))
    return luaL_error(L, "%s has no member '%s'", luabind::TypeOf<C>().Name(), luaL_tolstring(L, 2, nullptr));
  LuaHostValue::Push(L, SelfOf<C>(L).Get(ArgIndex(L, 2)));
  return 1;
}
template <class C>
int IndexedSet(lua_State* L) {
  if (!lua_isinteger(L, 2))
    return luaL_error(L, "%s has no property '%s'", luabind::TypeOf<C>().Name(), luaL_tolstring(L, 2, nullptr));
  SelfOf<C>(L).Set(ArgIndex(L, 2), LuaHostValue::Get(L, 3));
  return 0;
}
int KeyedGet(lua_State* L) {
  LuaHostValue::Push(L, SelfOf<HostDictionary>(L).Get(LuaHostValue::Get(L, 2)));
  return 1;
}
int KeyedSet(lua_State* L) {
  SelfOf<HostDictionary>(L).Set(LuaHostValue::Get(L, 2), LuaHostValue::Get(L, 3));
  return 0;
}
template <class C>
int Size(lua_State* L) {
  const C& c = SelfOf<C>(L);
  lua_pushinteger(L, static_cast<lua_Integer>(c.items().size()));
  return 1;
}
// Iterator step (container, previous key): lists and arrays by index, dictionaries by insertion order.
template <class C>
int Next(lua_State* L) {
  const C& c = SelfOf<C>(L);
  const lua_Integer i = lua_isnil(L, 2) ? 0 : luaL_checkinteger(L, 2) + 1;
  if (i < 0 || i >= static_cast<lua_Integer>(c.items().size())) return 0;
  lua_pushinteger(L, i);
  LuaHostValue::Push(L, c.items()[static_cast<std::size_t>(i)]);
  return 2;
}
template <class C>
int Pairs(lua_State* L) {
  lua_pushcfunction(L, Next<C>);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}
// Dictionary pairs: a closure over the container and a position, so any key type can be walked.
int DictStep(lua_State* L) {
  const lua_Integer at = lua_tointeger(L, lua_upvalueindex(2));
  const auto& items = luabind::Self<HostDictionary>(L, lua_upvalueindex(1)).items();
  if (at >= static_cast<lua_Integer>(items.size())) return 0;
  lua_pushinteger(L, at + 1);
  lua_replace(L, lua_upvalueindex(2));
  LuaHostValue::Push(L, items[static_cast<std::size_t>(at)].first);
  LuaHostValue::Push(L, items[static_cast<std::size_t>(at)].second);
  return 2;
}
int DictPairs(lua_State* L) {
  SelfOf<HostDictionary>(L);
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, DictStep, 2);
  return 1;
}
// ipairs: host lists and arrays from index 0 like pairs; anything else as Lua's own ipairs.
int Ipairs(lua_State* L) {
  luabind::Holder* h = luabind::ToHolder(L, 1);
  if (h && h->type == &luabind::TypeOf<HostList>()) return Pairs<HostList>(L);
  if (h && h->type == &luabind::TypeOf<HostArray>()) return Pairs<HostArray>(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// ---- value classes: text form and the plain numbers behind them ----
template <class V>
std::shared_ptr<V> Parsed(std::string_view text) {
  std::optional<V> v = V::Parse(text);
  return v ? std::make_shared<V>(*v) : nullptr;
}

template <class V>
void PushValueObject(lua_State* L, const V& v) {
  luabind::PushShared(L, std::make_shared<V>(v));
}

}  // namespace

const HostType* LuaHostValue::TypeFor(const luabind::TypeInfo* info) {
  auto& links = Linked();
  if (auto it = links.byInfo.find(info); it != links.byInfo.end()) return it->second;
  if (const HostType* primitive = PrimitiveOf(info->cpp)) return links.byInfo.emplace(info, primitive).first->second;
  std::string name(info->name.empty() ? info->Name() : info->ShortName());
  if (const HostType* same = HostType::FindByName(name); same && same->CppType() != info->cpp) name = info->Name();
  HostType* t = HostType::RegisterClass(name, info->cpp);  // the class named before, if any
  links.byInfo.emplace(info, t);
  for (const luabind::TypeInfo::Member& m : info->methods) {
    bool known = false;
    for (const HostType::Method& have : t->Methods()) known = known || (have.name == m.name && have.isStatic == m.isStatic);
    if (known) continue;  // a method the host type declared itself
    HostType::Method method{m.name, m.isStatic, {}, nullptr, !m.typed};
    for (std::type_index p : m.params) method.params.push_back(ParamType(p) ? ParamType(p) : HostType::Of(HostType::Kind::Object));
    method.invoke = [info, name = m.name, isStatic = m.isStatic](const std::shared_ptr<void>& target,
                                                                 std::span<const HostValue> args) {
      InvokeMember(info, name, isStatic, target, args);
    };
    t->AddMethod(std::move(method));
  }
  return t;
}

void LuaHostValue::LinkTypes(lua_State* L) {
  Linked().env = luabind::detail::BoxOf(L);
  luabind::ForEachType([](const luabind::TypeInfo& info) {
    if (info.cpp != typeid(void)) TypeFor(&info);
  });
}

void LuaHostValue::Push(lua_State* L, const HostValue& v) {
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::monostate>) {
          lua_pushnil(L);
        } else if constexpr (std::is_same_v<X, bool>) {
          lua_pushboolean(L, x);
        } else if constexpr (std::is_same_v<X, std::uint64_t>) {
          if (x <= static_cast<std::uint64_t>(INT64_MAX)) {
            lua_pushinteger(L, static_cast<lua_Integer>(x));
          } else {
            lua_pushnumber(L, static_cast<lua_Number>(x));
          }
        } else if constexpr (std::is_integral_v<X>) {
          lua_pushinteger(L, static_cast<lua_Integer>(x));
        } else if constexpr (std::is_floating_point_v<X>) {
          lua_pushnumber(L, static_cast<lua_Number>(x));
        } else if constexpr (std::is_same_v<X, std::string>) {
          lua_pushlstring(L, x.data(), x.size());
        } else if constexpr (std::is_same_v<X, const HostType*>) {
          luabind::PushBorrowed(L, x);
        } else if constexpr (std::is_same_v<X, std::shared_ptr<void>>) {
          const HostType* t = v.type();
          if (t == LuaScriptFunction::Type()) {
            static_cast<const LuaScriptFunction*>(x.get())->PushTo(L);
          } else if (t == LuaScriptTable::Type()) {
            static_cast<const LuaScriptTable*>(x.get())->PushTo(L);
          } else if (t->IsDelegate()) {
            luabind::PushShared(L, std::shared_ptr<const Delegate>(x, static_cast<const Delegate*>(x.get())));
          } else if (t->kind() == HostType::Kind::List) {
            luabind::PushShared(L, std::shared_ptr<HostList>(x, static_cast<HostList*>(x.get())));
          } else if (t->kind() == HostType::Kind::Dictionary) {
            luabind::PushShared(L, std::shared_ptr<HostDictionary>(x, static_cast<HostDictionary*>(x.get())));
          } else if (t->kind() == HostType::Kind::Array) {
            luabind::PushShared(L, std::shared_ptr<HostArray>(x, static_cast<HostArray*>(x.get())));
          } else if (const luabind::TypeInfo* info = luabind::FindTypeByCpp(t->CppType()); info && info->push) {
            info->push(L, x.use_count() ? x : nullptr, x.get());
          } else {
            lua_pushnil(L);
          }
        } else {
          PushValueObject(L, x);
        }
      },
      v.data());
}

HostValue LuaHostValue::Get(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return {};
    case LUA_TBOOLEAN:
      return HostValue(static_cast<bool>(lua_toboolean(L, idx)));
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx)) return HostValue(static_cast<std::int64_t>(lua_tointeger(L, idx)));
      return HostValue(static_cast<double>(lua_tonumber(L, idx)));
    case LUA_TSTRING: {
      std::size_t n = 0;
      const char* s = lua_tolstring(L, idx, &n);
      return HostValue(std::string(s, n));
    }
    case LUA_TFUNCTION:
      return HostValue(std::make_shared<LuaScriptFunction>(L, idx), LuaScriptFunction::Type());
    case LUA_TTABLE:
      return HostValue(std::make_shared<LuaScriptTable>(L, idx), LuaScriptTable::Type());
    default:
      break;
  }
  luabind::Holder* h = luabind::ToHolder(L, idx);
  if (!h) return {};
  void* p = h->Get();
  if (!p) return {};
  const luabind::TypeInfo* info = h->type;
  if (info == &luabind::TypeOf<HostType>()) return HostValue(static_cast<const HostType*>(p));
  if (info == &luabind::TypeOf<TimeSpan>()) return HostValue(*static_cast<TimeSpan*>(p));
  if (info == &luabind::TypeOf<DateTime>()) return HostValue(*static_cast<DateTime*>(p));
  if (info == &luabind::TypeOf<Decimal>()) return HostValue(*static_cast<Decimal*>(p));
  if (info == &luabind::TypeOf<Guid>()) return HostValue(*static_cast<Guid*>(p));
  if (info == &luabind::TypeOf<Delegate>()) return HostValue(SharedOf(h, p), static_cast<Delegate*>(p)->type());
  if (info == &luabind::TypeOf<HostList>()) return HostValue(SharedOf(h, p), static_cast<HostList*>(p)->type());
  if (info == &luabind::TypeOf<HostDictionary>())
    return HostValue(SharedOf(h, p), static_cast<HostDictionary*>(p)->type());
  if (info == &luabind::TypeOf<HostArray>()) return HostValue(SharedOf(h, p), static_cast<HostArray*>(p)->type());
  std::shared_ptr<void> object = SharedOf(h, p);
  if (object.use_count() == 0 && info->share)
    if (std::shared_ptr<void> owned = info->share(p)) object = std::move(owned);
  return HostValue(std::move(object), TypeFor(info));
}

const HostType* LuaHostValue::TypeOfObject(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
  HostValue v = Get(L, idx);
  return v.type();
}

const HostType* LuaHostValue::CheckType(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TSTRING:
      if (const HostType* t = HostType::FindByName(lua_tostring(L, idx))) return t;
      luaL_argerror(L, idx, lua_pushfstring(L, "unknown type '%s'", lua_tostring(L, idx)));
      break;
    case LUA_TTABLE:
      if (const luabind::TypeInfo* info = luabind::ToType(L, idx); info && info->cpp != typeid(void)) return TypeFor(info);
      break;
    case LUA_TUSERDATA:
      if (luabind::Holder* h = luabind::ToHolder(L, idx); h && h->type == &luabind::TypeOf<HostType>())
        if (void* p = h->Get()) return static_cast<const HostType*>(p);
      break;
    default:
      break;
  }
  luaL_typeerror(L, idx, "Type");
  return nullptr;
}

void LuaHostValue::Register(lua_State* L) {
  using K = HostType::Kind;
  luabind::Class<HostType>(L, "Type")
      .Text([](const void* p) { return static_cast<const HostType*>(p)->Name(); })
      .Property("Name", TypeName)
      .Method("ToString", TypeToString)
      .Static("Find", TypeFind)
      .StaticProperty("Object", TypeOfKind<K::Object>)
      .StaticProperty("Boolean", TypeOfKind<K::Boolean>)
      .StaticProperty("Char", TypeOfKind<K::Char>)
      .StaticProperty("SByte", TypeOfKind<K::SByte>)
      .StaticProperty("Byte", TypeOfKind<K::Byte>)
      .StaticProperty("Int16", TypeOfKind<K::Int16>)
      .StaticProperty("UInt16", TypeOfKind<K::UInt16>)
      .StaticProperty("Int32", TypeOfKind<K::Int32>)
      .StaticProperty("UInt32", TypeOfKind<K::UInt32>)
      .StaticProperty("Int64", TypeOfKind<K::Int64>)
      .StaticProperty("UInt64", TypeOfKind<K::UInt64>)
      .StaticProperty("Single", TypeOfKind<K::Single>)
      .StaticProperty("Double", TypeOfKind<K::Double>)
      .StaticProperty("Decimal", TypeOfKind<K::Decimal>)
      .StaticProperty("DateTime", TypeOfKind<K::DateTime>)
      .StaticProperty("String", TypeOfKind<K::String>)
      .StaticProperty("TimeSpan", TypeOfKind<K::TimeSpan>)
      .StaticProperty("Guid", TypeOfKind<K::Guid>)
      .StaticProperty("Type", TypeOfKind<K::Type>);
  luabind::Class<Delegate>(L, "Delegate")
      .Text([](const void* p) { return static_cast<const Delegate*>(p)->type()->Name(); }).Method("Invoke", DelegateInvoke).Property("Type", DelegateType);
  luabind::Class<HostList>(L, "List")
      .Method("Add", ListAdd)
      .Method("Insert", ListInsert)
      .Method("Get", ListGet)
      .Method("Set", ListSet)
      .Method("Contains", ListContains)
      .Method("IndexOf", ListIndexOf)
      .Method("Remove", ListRemove)
      .Method("RemoveAt", ListRemoveAt)
      .Method("Clear", ListClear)
      .Property("Count", ListCount)
      .Property("Type", ListType)
      .Index(IndexedGet<HostList>, IndexedSet<HostList>)
      .Meta("__len", Size<HostList>)
      .Meta("__pairs", Pairs<HostList>);
  luabind::Class<HostDictionary>(L, "Dictionary")
      .Method("Add", DictAdd)
      .Method("Set", DictSet)
      .Method("Get", DictGet)
      .Method("TryGetValue", DictTryGetValue)
      .Method("ContainsKey", DictContainsKey)
      .Method("Remove", DictRemove)
      .Method("Clear", DictClear)
      .Method("Keys", DictKeys)
      .Property("Count", DictCount)
      .Property("Type", DictType)
      .Index(KeyedGet, KeyedSet)
      .Meta("__len", Size<HostDictionary>)
      .Meta("__pairs", DictPairs);
  luabind::Class<HostArray>(L, "Array")
      .Method("Get", ArrayGet)
      .Method("Set", ArraySet)
      .Property("Length", ArrayLength)
      .Property("Type", ArrayType)
      .Index(IndexedGet<HostArray>, IndexedSet<HostArray>)
      .Meta("__len", Size<HostArray>)
      .Meta("__pairs", Pairs<HostArray>);
  lua_getglobal(L, "ipairs");
  if (lua_tocfunction(L, -1) != Ipairs) {
    lua_pushcclosure(L, Ipairs, 1);
    lua_setglobal(L, "ipairs");
  } else {
    lua_pop(L, 1);
  }
  luabind::Class<TimeSpan>(L, "TimeSpan")
      .Method<&TimeSpan::ToString>("ToString")
      .Property<&TimeSpan::Ticks>("Ticks")
      .Property<&TimeSpan::TotalSeconds>("TotalSeconds")
      .Static<&TimeSpan::FromSeconds>("FromSeconds");
  luabind::Class<DateTime>(L, "DateTime").Method<&DateTime::ToString>("ToString").Property<&DateTime::Ticks>("Ticks");
  luabind::Class<Decimal>(L, "Decimal")
      .Method<&Decimal::ToString>("ToString")
      .Method<&Decimal::ToDouble>("ToDouble")
      .Static<&Parsed<Decimal>>("Parse");
  luabind::Class<Guid>(L, "Guid").Method<&Guid::ToString>("ToString").Static<&Parsed<Guid>>("Parse").Static<&Guid::NewGuid>("NewGuid");
}
