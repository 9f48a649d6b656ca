// Script access to the Lua host types: XLuaHelper, XLuaMessenger, MessageName and CoroutineRunner
// (the last two members, AddMissingComponent and YieldAndCallback, stand in for the
// general reflection access scripts would otherwise need to reach them).
#include "framework/Lua/LuaHostLua.h"

#include <vector>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "framework/Lua/CoroutineRunner.h"
#include "framework/Lua/LuaHostValue.h"
#include "framework/Lua/LuaScriptFunction.h"
#include "framework/Lua/MessageName.h"
#include "framework/Lua/XLuaHelper.h"
#include "framework/Lua/XLuaMessenger.h"
#include "luabind/Luabind.h"

namespace {

using luabind::Push;

// ---- XLuaHelper ----

std::vector<const HostType*> TypesFrom(lua_State* L, int first) {
  std::vector<const HostType*> types;
  const int top = lua_gettop(L);
  // One table of types, or the types as separate arguments.
  bool list = first == top && lua_type(L, first) == LUA_TTABLE;
  if (list && lua_getmetatable(L, first)) {  // a class table, not a list of types
    lua_pop(L, 1);
    list = false;
  }
  if (list) {
    const lua_Integer n = luaL_len(L, first);
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, first, i);
      types.push_back(LuaHostValue::CheckType(L, -1));
      lua_pop(L, 1);
    }
    return types;
  }
  for (int i = first; i <= top; ++i) types.push_back(LuaHostValue::CheckType(L, i));
  return types;
}

// A plain table may be a class table standing for a type; anything else (a table with a metatable, a
// userdata) that is a host object counts as a target.
bool IsTarget(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA) return false;
  luabind::Holder* h = luabind::ToHolder(L, idx);
  return h && h->type != &luabind::TypeOf<HostType>();
}

void PushType(lua_State* L, const HostType* t) { luabind::PushBorrowed(L, t); }

int HelperMakeGenericListType(lua_State* L) {
  PushType(L, XLuaHelper::MakeGenericListType(LuaHostValue::CheckType(L, 1)));
  return 1;
}
int HelperMakeGenericDictionaryType(lua_State* L) {
  PushType(L, XLuaHelper::MakeGenericDictionaryType(LuaHostValue::CheckType(L, 1), LuaHostValue::CheckType(L, 2)));
  return 1;
}
int HelperMakeGenericActionType(lua_State* L) {
  const auto types = TypesFrom(L, 1);
  PushType(L, XLuaHelper::MakeGenericActionType(types));
  return 1;
}
int HelperMakeGenericCallbackType(lua_State* L) {
  const auto types = TypesFrom(L, 1);
  PushType(L, XLuaHelper::MakeGenericCallbackType(types));
  return 1;
}
int HelperCreateListInstance(lua_State* L) {
  luabind::PushShared(L, XLuaHelper::CreateListInstance(LuaHostValue::CheckType(L, 1)));
  return 1;
}
int HelperCreateDictionaryInstance(lua_State* L) {
  luabind::PushShared(L, XLuaHelper::CreateDictionaryInstance(LuaHostValue::CheckType(L, 1), LuaHostValue::CheckType(L, 2)));
  return 1;
}
int HelperCreateArrayInstance(lua_State* L) {
  const lua_Integer n = luabind::CheckInteger(L, 2);
  if (n < 0 || n > INT32_MAX) luabind::RangeError(L, 2);
  luabind::PushShared(L, XLuaHelper::CreateArrayInstance(LuaHostValue::CheckType(L, 1), static_cast<int>(n)));
  return 1;
}
template <bool Action>
int HelperCreateDelegate(lua_State* L) {
  const std::string name(luabind::CheckStringView(L, 2));
  const auto types = TypesFrom(L, 3);
  DelegatePtr d;
  if (IsTarget(L, 1)) {
    const HostValue target = LuaHostValue::Get(L, 1);
    d = Action ? XLuaHelper::CreateActionDelegate(target, name, types)
               : XLuaHelper::CreateCallbackDelegate(target, name, types);
  } else {
    const HostType* type = LuaHostValue::CheckType(L, 1);
    d = Action ? XLuaHelper::CreateActionDelegate(type, name, types) : XLuaHelper::CreateCallbackDelegate(type, name, types);
  }
  luabind::PushShared(L, d);
  return 1;
}
int HelperAddMissingComponent(lua_State* L) {
  auto* go = luabind::CheckPtr<engine::GameObject>(L, 1);
  engine::Component* c = XLuaHelper::AddMissingComponent(go, LuaHostValue::CheckType(L, 2));
  Push(L, c);  // watched, as its most derived registered type
  return 1;
}

// ---- XLuaMessenger ----

DelegatePtr HandlerArg(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return nullptr;
  return std::shared_ptr<const Delegate>(luabind::CheckShared<Delegate>(L, idx));
}

int MsgCreateDelegate(lua_State* L) {
  const std::string ev(luabind::CheckStringView(L, 1));
  luaL_checktype(L, 2, LUA_TFUNCTION);
  DelegatePtr d = XLuaMessenger::CreateDelegate(ev, std::make_shared<LuaScriptFunction>(L, 2));
  if (!d) return lua_pushnil(L), 1;
  luabind::PushShared(L, d);
  return 1;
}
int MsgAddListener(lua_State* L) {
  XLuaMessenger::AddListener(std::string(luabind::CheckStringView(L, 1)), HandlerArg(L, 2));
  return 0;
}
int MsgRemoveListener(lua_State* L) {
  XLuaMessenger::RemoveListener(std::string(luabind::CheckStringView(L, 1)), HandlerArg(L, 2));
  return 0;
}
int MsgBroadcast(lua_State* L) {
  const std::string ev(luabind::CheckStringView(L, 1));
  const int n = lua_gettop(L) - 1;
  if (n < 1 || n > 3) return luaL_error(L, "Broadcast takes one to three arguments, got %d", n);
  const HostValue a = LuaHostValue::Get(L, 2);
  if (n == 1) {
    XLuaMessenger::Broadcast(ev, a);
  } else if (n == 2) {
    XLuaMessenger::Broadcast(ev, a, LuaHostValue::Get(L, 3));
  } else {
    XLuaMessenger::Broadcast(ev, a, LuaHostValue::Get(L, 3), LuaHostValue::Get(L, 4));
  }
  return 0;
}
int MsgCastType(lua_State* L) {
  LuaHostValue::Push(L, XLuaMessenger::CastType(LuaHostValue::CheckType(L, 1), LuaHostValue::Get(L, 2)));
  return 1;
}
int MsgGetMap(lua_State* L) {
  luabind::PushShared(L, XLuaMessenger::MessageNameTypeMap());
  return 1;
}
int MsgSetMap(lua_State* L) {
  XLuaMessenger::set_MessageNameTypeMap(luabind::CheckShared<HostDictionary>(L, 1));
  return 0;
}

// ---- MessageName ----
int NameTestMsg(lua_State* L) {
  Push(L, MessageName::MN_TEST_MSG);
  return 1;
}

// ---- CoroutineRunner ----

// Builds the per-frame check for a script wait value: a Lua coroutine is resumed once per frame until
// it is dead, a function is polled until it answers true, a host object until its isDone (property)
// or IsDone() (method) answers true; an object without either counts as done.
constexpr const char kPollChunk[] = R"(local o, kind = ...
if kind == 'thread' then
  return function()
    if coroutine.status(o) == 'dead' then return true end
    local ok, err = coroutine.resume(o)
    if not ok then error(err, 0) end
    return coroutine.status(o) == 'dead'
  end
elseif kind == 'function' then
  return function() return o() and true or false end
end
return function()
  local ok, v = pcall(function() return o.isDone end)
  if ok and v ~= nil then
    if type(v) == 'function' then return v(o) and true or false end
    return v and true or false
  end
  ok, v = pcall(function() return o:IsDone() end)
  if ok then return v and true or false end
  return true
end)";

CoroutineRunner::Wait WaitArg(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return CoroutineRunner::Wait::Frame();
    case LUA_TNUMBER:
      return CoroutineRunner::Wait::Seconds(lua_tonumber(L, idx));
    default:
      break;
  }
  if (luaL_loadbuffer(L, kPollChunk, sizeof kPollChunk - 1, "=YieldAndCallback") != LUA_OK) lua_error(L);
  lua_pushvalue(L, idx);
  lua_pushstring(L, luaL_typename(L, idx));
  lua_call(L, 2, 1);
  auto poll = std::make_shared<LuaScriptFunction>(L, -1);
  lua_pop(L, 1);
  return CoroutineRunner::Wait::Until([poll] { return poll->CallPredicate(); });
}

int RunnerYieldAndCallback(lua_State* L) {
  auto& runner = luabind::Self<CoroutineRunner>(L, 1);
  Callback<> callback;
  if (lua_type(L, 3) == LUA_TFUNCTION) {
    callback = Callback<>(ScriptFunction::MakeDelegate(Callback<>::Type(), std::make_shared<LuaScriptFunction>(L, 3)));
  } else {
    DelegatePtr d = HandlerArg(L, 3);
    if (!d) luaL_typeerror(L, 3, "function");
    callback = Callback<>(d);
  }
  runner.YieldAndCallback(WaitArg(L, 2), std::move(callback));
  return 0;
}

}  // namespace

void RegisterLuaHostLua(lua_State* L) {
  static const bool bound = [] {
    LuaHostValue::BindClass<CoroutineRunner>("CoroutineRunner");
    engine::ComponentRegistry::Register<CoroutineRunner>("CoroutineRunner");
    return true;
  }();
  (void)bound;

  luabind::Class<XLuaHelper>(L, "XLuaHelper")
      .Static("CreateArrayInstance", HelperCreateArrayInstance)
      .Static("CreateListInstance", HelperCreateListInstance)
      .Static("CreateDictionaryInstance", HelperCreateDictionaryInstance)
      .Static("CreateActionDelegate", HelperCreateDelegate<true>)
      .Static("CreateCallbackDelegate", HelperCreateDelegate<false>)
      .Static("MakeGenericListType", HelperMakeGenericListType)
      .Static("MakeGenericDictionaryType", HelperMakeGenericDictionaryType)
      .Static("MakeGenericActionType", HelperMakeGenericActionType)
      .Static("MakeGenericCallbackType", HelperMakeGenericCallbackType)
      .Static("AddMissingComponent", HelperAddMissingComponent);
  luabind::Class<XLuaMessenger>(L, "XLuaMessenger")
      .Static("CreateDelegate", MsgCreateDelegate)
      .Static("AddListener", MsgAddListener)
      .Static("RemoveListener", MsgRemoveListener)
      .Static("Broadcast", MsgBroadcast)
      .Static("CastType", MsgCastType)
      .StaticProperty("MessageNameTypeMap", MsgGetMap, MsgSetMap);
  luabind::Class<MessageName>(L, "MessageName").StaticProperty("MN_TEST_MSG", NameTestMsg);
  luabind::Class<CoroutineRunner>(L, "CoroutineRunner").Method("YieldAndCallback", RunnerYieldAndCallback);
}
