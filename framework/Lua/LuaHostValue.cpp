/*
 * Moves values between a Lua stack and HostValue, and makes the bound C++ classes usable as host
 * types whose members can be called by name. Get turns a stack slot into a value tagged with a
 * host type, and Push reads that tag to choose the cast and userdata for the way back. Both rest
 * on a process-wide table that TypeFor fills once per luabind type, in LinkTypes or on first sight
 * of an object. Handlers bound by name go the other way: they look up the environment LinkTypes
 * stored last and call the member there. Register must run in an environment before scripts there
 * can use containers, types or value classes.
 */
#include "framework/Lua/LuaHostValue.h"

#include <unordered_map>

#include "framework/Lua/Callback.h"
#include "framework/Lua/HostArray.h"
#include "framework/Lua/HostDictionary.h"
#include "framework/Lua/HostList.h"
#include "framework/Lua/LuaScriptFunction.h"
#include "luabind/ClassBuilder.h"
#include "luabind/LuaRef.h"
#include "luabind/ScriptApi.h"

namespace {

// Host types linked to their luabind types, and the environment handlers bound by name call through.
struct Links {
  // Keyed by address, so a TypeInfo has to stay where it is once linked. An entry also marks that
  // the type's methods were already copied to its host type, which keeps TypeFor from doing it
  // twice.
  std::unordered_map<const luabind::TypeInfo*, const HostType*> byInfo;
  // Weak, so a bound handler does not keep a closed environment alive; InvokeMember has to lock it
  // on each call and cope with null.
  std::weak_ptr<luabind::detail::StateBox> env;
};

Links& Linked() {
  // Created on first use and never deleted, so the table stays valid for handlers that outlive
  // other statics at process exit.
  static auto* links = new Links;
  return *links;
}

// The primitive kind of a C++ type, or null.
const HostType* PrimitiveOf(std::type_index t) {
  using K = HostType::Kind;
  // Both spellings of the 64-bit types are listed because std::int64_t may be long, which is a
  // distinct type from long long; where they are the same type the second row is simply ignored.
  // Note that char16_t is a Char, while a plain char counts as a String.
  static const std::unordered_map<std::type_index, K> primitives = {
      {typeid(bool), K::Boolean},       {typeid(char16_t), K::Char},        {typeid(std::int8_t), K::SByte},
      {typeid(std::uint8_t), K::Byte},  {typeid(std::int16_t), K::Int16},   {typeid(std::uint16_t), K::UInt16},
      {typeid(std::int32_t), K::Int32}, {typeid(std::uint32_t), K::UInt32}, {typeid(std::int64_t), K::Int64},
      {typeid(long long), K::Int64},    {typeid(std::uint64_t), K::UInt64}, {typeid(unsigned long long), K::UInt64},
      {typeid(float), K::Single},       {typeid(double), K::Double},        {typeid(Decimal), K::Decimal},
      {typeid(DateTime), K::DateTime},  {typeid(std::string), K::String},   {typeid(std::string_view), K::String},
      {typeid(char), K::String},        {typeid(TimeSpan), K::TimeSpan},    {typeid(Guid), K::Guid},
      {typeid(HostType), K::Type},      {typeid(HostValue), K::Object},
  };
  auto it = primitives.find(t);
  return it == primitives.end() ? nullptr : HostType::Of(it->second);
}

// The host type of a member's parameter (null when it has none: any value fits).
const HostType* ParamType(std::type_index t) {
  // Primitives win over classes. FindClass knows just the classes that have a host type at this
  // moment, so the answer for a class can change from null once that class is linked.
  if (const HostType* p = PrimitiveOf(t)) return p;
  return HostType::FindClass(t);
}

// Calls member `name` (upvalue-free: name, target or class table, arguments) inside the protected call.
int CallMember(lua_State* L) {
  // The function is fetched by name at call time, which is what picks up a replaced member. For
  // stack (name, target, a, b) it is pushed fifth and then moved into slot 1, giving (function,
  // target, a, b) and a call with 3 arguments. The lookup can raise too, so it belongs inside the
  // protected call.
  lua_getfield(L, 2, lua_tostring(L, 1));
  lua_replace(L, 1);
  const bool isStatic = lua_type(L, 2) == LUA_TTABLE;
  // A static member takes no self: (function, class table, a, b) becomes (function, a, b), and the
  // count computed from the top drops to 2.
  if (isStatic) lua_remove(L, 2);
  lua_call(L, lua_gettop(L) - 1, 0);
  return 0;
}

// A handler's call of a member scripts reach: through the environment, so it runs exactly what a
// script calling the member runs (hot fixes included).
void InvokeMember(const luabind::TypeInfo* info, const std::string& name, bool isStatic,
                  const std::shared_ptr<void>& target, std::span<const HostValue> args) {
  // Keeping the locked box in a local holds the state's box for the whole call. A box that is gone
  // and a box whose L is null are handled alike, by the exception below.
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
    // A target with use count 0 can still point at an object: that is the borrowed form SharedOf
    // makes. It is passed with a null owner and the raw pointer, so nobody mistakes it for shared
    // ownership.
    info->push(L, target.use_count() ? target : nullptr, target.get());
  }
  if (lua_isnil(L, -1))
    throw std::invalid_argument("the object the handler bound to " + member + " calls was destroyed");
  for (const HostValue& a : args) LuaHostValue::Push(L, a);
  // The 2 extra arguments are the name and the target or class table that CallMember expects in
  // slots 1 and 2; a handler with 3 values therefore passes 5. A script failure leaves here as a
  // C++ exception.
  if (!scope.Call(static_cast<int>(args.size()) + 2, 0)) throw scope.Error();
}

// Both results point at p; they differ in ownership. With an owner the result shares its count,
// without one it is non-null but has use count 0. Test use_count() to tell them apart, since
// comparing with null does not.
std::shared_ptr<void> SharedOf(luabind::Holder* h, void* p) {
  std::shared_ptr<void> owner = h->Shared();
  if (owner) return std::shared_ptr<void>(owner, p);
  return std::shared_ptr<void>(std::shared_ptr<void>(), p);  // borrowed: the host keeps it alive
}

// Calls a handler with the script's values fitted to its parameter types.
void InvokeFitted(const Delegate& d, std::span<const HostValue> values) {
  // All values are fitted before the handler runs, so a wrong third argument raises without the
  // handler having seen the first two. The count must match exactly: missing arguments are not
  // filled with null.
  const auto& params = d.type()->Arguments();
  if (values.size() != params.size()) throw std::invalid_argument("Parameter count mismatch.");
  std::vector<HostValue> args;
  for (std::size_t i = 0; i < values.size(); ++i) {
    auto fit = HostValue::Fit(values[i], params[i]);
    if (!fit) throw std::invalid_argument(values[i].MismatchText(params[i]));
    args.push_back(std::move(*fit));
  }
  d.Invoke(args);
}

// TryGetValue answers whether the key is there and its value (nil when absent).
std::tuple<bool, HostValue> TryGetValue(const HostDictionary& d, const HostValue& key) {
  // The flag is what separates a stored null (true, nil) from an absent key (false, nil). The
  // value is copied out, so the answer does not depend on the entry staying in the dictionary.
  const HostValue* v = d.TryGetValue(key);
  return {v != nullptr, v ? *v : HostValue()};
}
// d[key] reads like a Lua table: a missing key gives nil (Get raises for it).
HostValue ValueOrNil(const HostDictionary& d, const HostValue& key) {
  // A key stored with a null value also reads as nil here; scripts that care about the difference
  // need TryGetValue or ContainsKey.
  const HostValue* v = d.TryGetValue(key);
  return v ? *v : HostValue();
}
std::vector<HostValue> Keys(const HostDictionary& d) {
  // A snapshot in the order of items(): entries can be added or removed while the result is walked
  // without disturbing it.
  std::vector<HostValue> keys;
  for (const auto& item : d.items()) keys.push_back(item.first);
  return keys;
}

// StaticProperty takes its getter as a template argument and leaves no place for a parameter, so
// the kind is baked into a separate function for each property.
template <HostType::Kind K>
const HostType* OfKind() {
  return HostType::Of(K);
}

// ---- Lua's own operators on the containers: c[k] is c:Get(k) and c[k] = v is c:Set(k, v) (lists and
// arrays from index 0, as Get counts), #c the element count, pairs (and ipairs for lists and arrays)
// walk the elements in order with their Get keys. A key that names no member and is no integer reads
// as a missing member on lists and arrays.
template <class C>
int IndexedGet(lua_State* L) {
  // Tests the number's subtype and does not convert: c[1] passes, while c[1.0] and c["1"] end in
  // the error. luaL_tolstring gives a text for any key, so the message also works for nil or a
  // table.
  if (!lua_isinteger(L, 2))
    return luaL_error(L, "%s has no member '%s'", luabind::TypeOf<C>().Name(), luaL_tolstring(L, 2, nullptr));
  // The stack already holds container and index as c:Get(k) would have them, so the method's own
  // thunk can run on it unchanged, with Get's handling of an index out of range.
  return luabind::Thunk<&C::Get>(L);
}
template <class C>
int IndexedSet(lua_State* L) {
  if (!lua_isinteger(L, 2))
    return luaL_error(L, "%s has no property '%s'", luabind::TypeOf<C>().Name(), luaL_tolstring(L, 2, nullptr));
  // An assignment leaves container, index and value in slots 1 to 3, the same layout as a call of
  // c:Set(k, v).
  return luabind::Thunk<&C::Set>(L);
}
// Iterator step (container, previous key): lists and arrays by index, dictionaries by insertion order.
template <class C>
int Next(lua_State* L) {
  const C& c = luabind::Self<C>(L, 1);
  // Nil starts the walk. With 2 elements the calls see nil, 0 and 1 and compute 0, 1 and 2; the
  // last is not below the size, so nothing is returned and the loop ends. The size is read anew at
  // each step, so a list that shrinks during the loop ends it early instead of reading past the
  // end.
  const lua_Integer i = lua_isnil(L, 2) ? 0 : luaL_checkinteger(L, 2) + 1;
  if (i < 0 || i >= static_cast<lua_Integer>(c.items().size())) return 0;
  lua_pushinteger(L, i);
  LuaHostValue::Push(L, c.items()[static_cast<std::size_t>(i)]);
  return 2;
}
template <class C>
int Pairs(lua_State* L) {
  // Returns the usual triple of step function, container and first control value. The step keeps
  // no state of its own: the previous index comes back as its second argument.
  lua_pushcfunction(L, Next<C>);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}
// Dictionary pairs: a closure over the container and a position, so any key type can be walked.
int DictStep(lua_State* L) {
  // The position lives in upvalue 2 and the loop's arguments are ignored, so no key has to be
  // looked up again to find its successor. It is moved on before the pair is pushed: at 0 the step
  // stores 1 and answers entry 0.
  const lua_Integer at = lua_tointeger(L, lua_upvalueindex(2));
  const auto& items = luabind::Self<HostDictionary>(L, lua_upvalueindex(1)).items();
  if (at >= static_cast<lua_Integer>(items.size())) return 0;
  lua_pushinteger(L, at + 1);
  lua_replace(L, lua_upvalueindex(2));
  LuaHostValue::Push(L, items[static_cast<std::size_t>(at)].first);
  LuaHostValue::Push(L, items[static_cast<std::size_t>(at)].second);
  return 2;
}
// Returns just the step closure; the generic for then passes nil for state and control, which
// DictStep does not read. Each call starts its own closure at position 0, so nested loops over one
// dictionary do not interfere.
int DictPairs(lua_State* L) {
  luabind::Self<HostDictionary>(L, 1);
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, DictStep, 2);
  return 1;
}
// ipairs: host lists and arrays from index 0 like pairs; anything else as Lua's own ipairs.
int Ipairs(lua_State* L) {
  // Types are compared by the address of their TypeInfo. The result may be null for plain tables
  // and other values, hence the check before each use.
  luabind::Holder* h = luabind::ToHolder(L, 1);
  if (h && h->type == &luabind::TypeOf<HostList>()) return Pairs<HostList>(L);
  if (h && h->type == &luabind::TypeOf<HostArray>()) return Pairs<HostArray>(L);
  // Upvalue 1 is the ipairs that was global when Register ran. It is put below the arguments, so
  // (t) becomes (ipairs, t) and is called with 1 argument; whatever it returns is passed on.
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// ---- value classes: text form and the plain numbers behind them ----
template <class V>
std::shared_ptr<V> Parsed(std::string_view text) {
  // Text that does not parse gives a null pointer, not an exception, so a failed parse is an
  // ordinary result the caller has to test for.
  std::optional<V> v = V::Parse(text);
  return v ? std::make_shared<V>(*v) : nullptr;
}

template <class V>
void PushValueObject(lua_State* L, const V& v) {
  // Each push makes a new object from a copy, so a script never shares storage with the host's
  // value.
  luabind::PushShared(L, std::make_shared<V>(v));
}

}  // namespace

// The first call for a type does the work and later ones return the cached entry. It runs for all
// types in LinkTypes, but also lazily from Get and CheckType, so a class registered after
// LinkTypes still gets a host type.
const HostType* LuaHostValue::TypeFor(const luabind::TypeInfo* info) {
  auto& links = Linked();
  if (auto it = links.byInfo.find(info); it != links.byInfo.end()) return it->second;
  // A type with a primitive kind keeps its built-in host type and gets no methods copied, so its
  // members cannot be bound by name.
  if (const HostType* primitive = PrimitiveOf(info->cpp)) return links.byInfo.emplace(info, primitive).first->second;
  std::string name(info->name.empty() ? info->Name() : info->ShortName());
  // The short name is used while it is free. If two classes both end in Button, the first linked
  // becomes Button and the second, having another C++ type, falls back to its full name; the two
  // are never merged.
  if (const HostType* same = HostType::FindByName(name); same && same->CppType() != info->cpp) name = info->Name();
  HostType* t = HostType::RegisterClass(name, info->cpp);  // the class named before, if any
  links.byInfo.emplace(info, t);
  for (const luabind::TypeInfo::Member& m : info->methods) {
    bool known = false;
    // Instance and static methods of one name count as different. Parameters are not compared, so
    // a method already on the host type hides a luabind one with other parameters.
    for (const HostType::Method& have : t->Methods())
      known = known || (have.name == m.name && have.isStatic == m.isStatic);
    if (known) continue;  // a method the host type declared itself
    HostType::Method method{m.name, m.isStatic, {}, nullptr, !m.typed};
    // A parameter class without a host type so far is recorded as Object, which accepts any value;
    // the real check is then left to the member's own argument conversion when it is called.
    for (std::type_index p : m.params)
      method.params.push_back(ParamType(p) ? ParamType(p) : HostType::Of(HostType::Kind::Object));
    // Captures the TypeInfo pointer and copies of the name and flag, but no environment. The
    // environment is looked up per call, so after LinkTypes runs for a new one, handlers made
    // earlier call into that one.
    method.invoke = [info, name = m.name, isStatic = m.isStatic](const std::shared_ptr<void>& target,
                                                                 std::span<const HostValue> args) {
      InvokeMember(info, name, isStatic, target, args);
    };
    t->AddMethod(std::move(method));
  }
  return t;
}

void LuaHostValue::LinkTypes(lua_State* L) {
  // Replaces the previous environment for the whole process, while the type table is kept: types
  // already linked are returned from the cache below.
  Linked().env = luabind::detail::BoxOf(L);
  luabind::ForEachType([](const luabind::TypeInfo& info) {
    // A TypeInfo with cpp void has no C++ class behind it and so cannot have a host type;
    // CheckType skips these as well.
    if (info.cpp != typeid(void)) TypeFor(&info);
  });
}

void LuaHostValue::Push(lua_State* L, const HostValue& v) {
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        // The order of the branches matters: bool and std::uint64_t are integral too and must be
        // caught before the general integer case, or true would arrive in Lua as 1.
        if constexpr (std::is_same_v<X, std::monostate>) {
          lua_pushnil(L);
        } else if constexpr (std::is_same_v<X, bool>) {
          lua_pushboolean(L, x);
        } else if constexpr (std::is_same_v<X, std::uint64_t>) {
          // Lua integers are signed 64-bit. A larger value would turn negative if cast, so it goes
          // over as a float and loses low digits: UINT64_MAX arrives as about
          // 1.8446744073709552e19.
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
          // The pointer is untyped, so the host type is the sole guide to the casts below. A value
          // must therefore carry the type that matches the object its pointer was made from.
          const HostType* t = v.type();
          if (t == LuaScriptFunction::Type()) {
            static_cast<const LuaScriptFunction*>(x.get())->PushTo(L);
          } else if (t == LuaScriptTable::Type()) {
            static_cast<const LuaScriptTable*>(x.get())->PushTo(L);
          } else if (t->IsDelegate()) {
            // This aliasing form, used for the containers too, restores the C++ type and keeps the
            // ownership of x as it is, so a borrowed object stays borrowed.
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
      // The subtype decides: 3 becomes an Int64 and 3.0 a Double. Narrowing to a parameter's type
      // happens later, in HostValue::Fit.
      if (lua_isinteger(L, idx)) return HostValue(static_cast<std::int64_t>(lua_tointeger(L, idx)));
      return HostValue(static_cast<double>(lua_tonumber(L, idx)));
    case LUA_TSTRING: {
      std::size_t n = 0;
      const char* s = lua_tolstring(L, idx, &n);
      // Built with the length, so zero bytes inside a Lua string survive.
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
  // A userdata can outlive its object. Such a one reads as null here, the same as nil or a value
  // that is no host object.
  if (!p) return {};
  const luabind::TypeInfo* info = h->type;
  // The special types must be tested before the general path at the end. Value classes are copied
  // out, so later changes to the userdata's object do not reach the HostValue.
  if (info == &luabind::TypeOf<HostType>()) return HostValue(static_cast<const HostType*>(p));
  if (info == &luabind::TypeOf<TimeSpan>()) return HostValue(*static_cast<TimeSpan*>(p));
  if (info == &luabind::TypeOf<DateTime>()) return HostValue(*static_cast<DateTime*>(p));
  if (info == &luabind::TypeOf<Decimal>()) return HostValue(*static_cast<Decimal*>(p));
  if (info == &luabind::TypeOf<Guid>()) return HostValue(*static_cast<Guid*>(p));
  // Delegates and containers report the type of the instance, for example a list of one element
  // type. TypeFor would give one host type for all of them and lose that.
  if (info == &luabind::TypeOf<Delegate>()) return HostValue(SharedOf(h, p), static_cast<Delegate*>(p)->type());
  if (info == &luabind::TypeOf<HostList>()) return HostValue(SharedOf(h, p), static_cast<HostList*>(p)->type());
  if (info == &luabind::TypeOf<HostDictionary>())
    return HostValue(SharedOf(h, p), static_cast<HostDictionary*>(p)->type());
  if (info == &luabind::TypeOf<HostArray>()) return HostValue(SharedOf(h, p), static_cast<HostArray*>(p)->type());
  std::shared_ptr<void> object = SharedOf(h, p);
  // For a borrowed object the type may be able to supply an owner. If it has no share function or
  // that returns null, the value stays borrowed and is valid just as long as the host keeps the
  // object.
  if (object.use_count() == 0 && info->share)
    if (std::shared_ptr<void> owned = info->share(p)) object = std::move(owned);
  return HostValue(std::move(object), TypeFor(info));
}

const HostType* LuaHostValue::CheckType(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TSTRING:
      if (const HostType* t = HostType::FindByName(lua_tostring(L, idx))) return t;
      // Relies on ArgError not returning; otherwise control would run on into the table case.
      luabind::ArgError(L, idx, lua_pushfstring(L, "unknown type '%s'", lua_tostring(L, idx)));
    case LUA_TTABLE:
      if (const luabind::TypeInfo* info = luabind::ToType(L, idx); info && info->cpp != typeid(void))
        return TypeFor(info);
      break;
    case LUA_TUSERDATA:
      if (luabind::Holder* h = luabind::ToHolder(L, idx); h && h->type == &luabind::TypeOf<HostType>())
        if (void* p = h->Get()) return static_cast<const HostType*>(p);
      break;
    default:
      break;
  }
  luabind::TypeError(L, idx, "Type");
}

std::vector<const HostType*> LuaHostValue::CheckTypes(lua_State* L, int first) {
  std::vector<const HostType*> types;
  const int top = lua_gettop(L);
  // A table is taken as a list just when it is the sole remaining argument. With no arguments
  // left, first is above top and the result is an empty vector.
  bool list = first == top && lua_type(L, first) == LUA_TTABLE;
  if (list && lua_getmetatable(L, first)) {  // a class table, not a list of types
    lua_pop(L, 1);
    list = false;
  }
  if (list) {
    const lua_Integer n = luaL_len(L, first);
    luabind::detail::ElementScope scope(first);
    for (lua_Integer i = 1; i <= n; ++i) {
      // The index is set before the element is checked, so the scope already knows the position
      // when CheckType raises. For {"Int32", 5} the error comes at element 2.
      scope.At(i);
      lua_rawgeti(L, first, i);
      types.push_back(CheckType(L, -1));
      lua_pop(L, 1);
    }
    return types;
  }
  for (int i = first; i <= top; ++i) types.push_back(CheckType(L, i));
  return types;
}

DelegatePtr LuaHostValue::CheckHandler(lua_State* L, int idx, const HostType* type) {
  // The wanted type is used for wrapping a function only; an existing handler is returned below
  // without being compared with it.
  if (lua_type(L, idx) == LUA_TFUNCTION) return ScriptFunction::MakeDelegate(type, CheckFunction(L, idx));
  DelegatePtr d = luabind::CheckShared<const Delegate>(L, idx);
  if (!d) luabind::TypeError(L, idx, "function");
  return d;
}

std::shared_ptr<const ScriptFunction> LuaHostValue::CheckFunction(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TFUNCTION) luabind::TypeError(L, idx, "function");
  return std::make_shared<LuaScriptFunction>(L, idx);
}

void LuaHostValue::Register(lua_State* L) {
  using K = HostType::Kind;
  luabind::Class<HostType>(L, "Type")
      .Text([](const void* p) { return static_cast<const HostType*>(p)->Name(); })
      .Property<&HostType::Name>("Name")
      .Method<&HostType::Name>("ToString")
      .Static<&HostType::FindByName>("Find")
      .StaticProperty<&OfKind<K::Object>>("Object")
      .StaticProperty<&OfKind<K::Boolean>>("Boolean")
      .StaticProperty<&OfKind<K::Char>>("Char")
      .StaticProperty<&OfKind<K::SByte>>("SByte")
      .StaticProperty<&OfKind<K::Byte>>("Byte")
      .StaticProperty<&OfKind<K::Int16>>("Int16")
      .StaticProperty<&OfKind<K::UInt16>>("UInt16")
      .StaticProperty<&OfKind<K::Int32>>("Int32")
      .StaticProperty<&OfKind<K::UInt32>>("UInt32")
      .StaticProperty<&OfKind<K::Int64>>("Int64")
      .StaticProperty<&OfKind<K::UInt64>>("UInt64")
      .StaticProperty<&OfKind<K::Single>>("Single")
      .StaticProperty<&OfKind<K::Double>>("Double")
      .StaticProperty<&OfKind<K::Decimal>>("Decimal")
      .StaticProperty<&OfKind<K::DateTime>>("DateTime")
      .StaticProperty<&OfKind<K::String>>("String")
      .StaticProperty<&OfKind<K::TimeSpan>>("TimeSpan")
      .StaticProperty<&OfKind<K::Guid>>("Guid")
      .StaticProperty<&OfKind<K::Type>>("Type");
  luabind::Class<Delegate>(L, "Delegate")
      .Text([](const void* p) { return static_cast<const Delegate*>(p)->type()->Name(); })
      .Method<&InvokeFitted>("Invoke")
      .Property<&Delegate::type>("Type");
  luabind::Class<HostList>(L, "List")
      .Method<&HostList::Add>("Add")
      .Method<&HostList::Insert>("Insert")
      .Method<&HostList::Get>("Get")
      .Method<&HostList::Set>("Set")
      .Method<&HostList::Contains>("Contains")
      .Method<&HostList::IndexOf>("IndexOf")
      .Method<&HostList::Remove>("Remove")
      .Method<&HostList::RemoveAt>("RemoveAt")
      .Method<&HostList::Clear>("Clear")
      .Property<&HostList::Count>("Count")
      .Property<&HostList::type>("Type")
      .Index(IndexedGet<HostList>, IndexedSet<HostList>, luabind::Signature<HostValue(int)>)
      .Meta("__len", luabind::Thunk<&HostList::Count>, luabind::Signature<int()>)
      .Meta("__pairs", Pairs<HostList>, luabind::Signature<std::tuple<int, HostValue>()>);
  luabind::Class<HostDictionary>(L, "Dictionary")
      .Method<&HostDictionary::Add>("Add")
      .Method<&HostDictionary::Set>("Set")
      .Method<&HostDictionary::Get>("Get")
      .Method<&TryGetValue>("TryGetValue")
      .Method<&HostDictionary::ContainsKey>("ContainsKey")
      .Method<&HostDictionary::Remove>("Remove")
      .Method<&HostDictionary::Clear>("Clear")
      .Method<&Keys>("Keys")
      .Property<&HostDictionary::Count>("Count")
      .Property<&HostDictionary::type>("Type")
      .Index(luabind::Thunk<&ValueOrNil>, luabind::Thunk<&HostDictionary::Set>,
             luabind::Signature<std::optional<HostValue>(HostValue)>)
      .Meta("__len", luabind::Thunk<&HostDictionary::Count>, luabind::Signature<int()>)
      .Meta("__pairs", DictPairs, luabind::Signature<std::tuple<HostValue, HostValue>()>);
  luabind::Class<HostArray>(L, "Array")
      .Method<&HostArray::Get>("Get")
      .Method<&HostArray::Set>("Set")
      .Property<&HostArray::Length>("Length")
      .Property<&HostArray::type>("Type")
      .Index(IndexedGet<HostArray>, IndexedSet<HostArray>, luabind::Signature<HostValue(int)>)
      .Meta("__len", luabind::Thunk<&HostArray::Length>, luabind::Signature<int()>)
      .Meta("__pairs", Pairs<HostArray>, luabind::Signature<std::tuple<int, HostValue>()>);
  luabind::DescribeFunction("ipairs", luabind::Signature<void(HostValue)>,
                            "walks a host List or Array from index 0 (as pairs does); any other value as Lua's own");
  lua_getglobal(L, "ipairs");
  // Running Register twice in one state must not wrap the wrapper. On the first run the original,
  // still on the stack, becomes upvalue 1 of the new global; on later ones it is just popped,
  // which leaves the stack level in both cases.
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
  luabind::Class<Guid>(L, "Guid")
      .Method<&Guid::ToString>("ToString")
      .Static<&Parsed<Guid>>("Parse")
      .Static<&Guid::NewGuid>("NewGuid");
}
