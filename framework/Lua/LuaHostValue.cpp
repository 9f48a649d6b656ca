#include "framework/Lua/LuaHostValue.h"

#include <unordered_map>

#include "framework/Lua/Callback.h"
#include "framework/Lua/HostArray.h"
#include "framework/Lua/HostDictionary.h"
#include "framework/Lua/HostList.h"
#include "framework/Lua/LuaScriptFunction.h"
#include "luabind/ClassBuilder.h"

namespace {

struct Binding {
  const HostType* type;
  std::shared_ptr<void> (*share)(void*);  // an owning pointer to a scene object, or null
  void (*push)(lua_State*, const std::shared_ptr<void>&);
};

struct Bindings {
  std::unordered_map<const luabind::TypeInfo*, Binding> byInfo;
  std::unordered_map<const HostType*, Binding> byType;
  // Host objects of classes nobody bound: one HostType per luabind type.
  std::unordered_map<const luabind::TypeInfo*, const HostType*> unbound;
};

Bindings& B() {
  static auto* b = new Bindings;
  return *b;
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

// ---- value classes: text form and the plain numbers behind them ----
template <class V>
int ValueToString(lua_State* L) {
  luabind::Push(L, SelfOf<V>(L).ToString());
  return 1;
}
int TimeSpanTicks(lua_State* L) {
  luabind::Push(L, SelfOf<TimeSpan>(L).Ticks());
  return 1;
}
int TimeSpanTotalSeconds(lua_State* L) {
  luabind::Push(L, SelfOf<TimeSpan>(L).TotalSeconds());
  return 1;
}
int TimeSpanFromSeconds(lua_State* L) {
  luabind::PushShared(L, std::make_shared<TimeSpan>(TimeSpan::FromSeconds(luabind::CheckNumber(L, 1))));
  return 1;
}
int DateTimeTicks(lua_State* L) {
  luabind::Push(L, SelfOf<DateTime>(L).Ticks());
  return 1;
}
int DecimalToDouble(lua_State* L) {
  luabind::Push(L, SelfOf<Decimal>(L).ToDouble());
  return 1;
}
int DecimalParse(lua_State* L) {
  auto d = Decimal::Parse(luabind::CheckStringView(L, 1));
  if (!d) return lua_pushnil(L), 1;
  luabind::PushShared(L, std::make_shared<Decimal>(*d));
  return 1;
}
int GuidParse(lua_State* L) {
  auto g = Guid::Parse(luabind::CheckStringView(L, 1));
  if (!g) return lua_pushnil(L), 1;
  luabind::PushShared(L, std::make_shared<Guid>(*g));
  return 1;
}
int GuidNew(lua_State* L) {
  luabind::PushShared(L, std::make_shared<Guid>(Guid::NewGuid()));
  return 1;
}

template <class V>
void PushValueObject(lua_State* L, const V& v) {
  luabind::PushShared(L, std::make_shared<V>(v));
}

}  // namespace

void LuaHostValue::Bind(const luabind::TypeInfo* info, const HostType* type, Sharer share, Pusher push) {
  B().byInfo[info] = Binding{type, share, push};
  B().byType[type] = Binding{type, share, push};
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
          } else if (auto it = B().byType.find(t); it != B().byType.end()) {
            it->second.push(L, x);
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
  if (auto it = B().byInfo.find(info); it != B().byInfo.end()) {
    std::shared_ptr<void> object = SharedOf(h, p);
    if (object.use_count() == 0 && it->second.share)
      if (std::shared_ptr<void> owned = it->second.share(p)) object = std::move(owned);
    return HostValue(std::move(object), it->second.type);
  }
  const HostType*& t = B().unbound[info];
  if (!t) t = HostType::RegisterClass(info->Name(), typeid(void*));  // never matches a C++ class
  return HostValue(SharedOf(h, p), t);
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
      if (const luabind::TypeInfo* info = luabind::ToType(L, idx)) {
        if (auto it = B().byInfo.find(info); it != B().byInfo.end()) return it->second.type;
      }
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
  luabind::Class<Delegate>(L, "Delegate").Method("Invoke", DelegateInvoke).Property("Type", DelegateType);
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
      .Property("Type", ListType);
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
      .Property("Type", DictType);
  luabind::Class<HostArray>(L, "Array")
      .Method("Get", ArrayGet)
      .Method("Set", ArraySet)
      .Property("Length", ArrayLength)
      .Property("Type", ArrayType);
  luabind::Class<TimeSpan>(L, "TimeSpan")
      .Method("ToString", ValueToString<TimeSpan>)
      .Property("Ticks", TimeSpanTicks)
      .Property("TotalSeconds", TimeSpanTotalSeconds)
      .Static("FromSeconds", TimeSpanFromSeconds);
  luabind::Class<DateTime>(L, "DateTime").Method("ToString", ValueToString<DateTime>).Property("Ticks", DateTimeTicks);
  luabind::Class<Decimal>(L, "Decimal")
      .Method("ToString", ValueToString<Decimal>)
      .Method("ToDouble", DecimalToDouble)
      .Static("Parse", DecimalParse);
  luabind::Class<Guid>(L, "Guid").Method("ToString", ValueToString<Guid>).Static("Parse", GuidParse).Static("NewGuid", GuidNew);
}
