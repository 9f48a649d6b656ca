// Script access to the Lua host types: XLuaHelper, XLuaMessenger, MessageName and CoroutineRunner
// (the last two members, AddMissingComponent and YieldAndCallback, stand in for the
// general reflection access scripts would otherwise need to reach them).
#include "framework/Lua/LuaHostLua.h"

#include <span>
#include <stdexcept>
#include <string>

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

// What a handler binds to by name: a host object (its instance methods) or a type (its static ones).
struct BindTarget {
  HostValue object;
  const HostType* type = nullptr;
};

}  // namespace

template <>
struct luabind::Convert<BindTarget> {
  static constexpr const char* script = "Type | object";
  static BindTarget Get(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TUSERDATA)
      if (Holder* h = ToHolder(L, idx); h && h->type != &TypeOf<HostType>()) return {LuaHostValue::Get(L, idx)};
    return {{}, LuaHostValue::CheckType(L, idx)};
  }
};

namespace {

template <bool Action>
DelegatePtr CreateDelegate(const BindTarget& on, const std::string& methodName, XLuaHelper::Types paramTypes) {
  if (on.type) {
    return Action ? XLuaHelper::CreateActionDelegate(on.type, methodName, paramTypes)
                  : XLuaHelper::CreateCallbackDelegate(on.type, methodName, paramTypes);
  }
  return Action ? XLuaHelper::CreateActionDelegate(on.object, methodName, paramTypes)
                : XLuaHelper::CreateCallbackDelegate(on.object, methodName, paramTypes);
}

// Broadcast(eventType, arg1 [, arg2 [, arg3]]).
void Broadcast(const std::string& eventType, std::span<const HostValue> args) {
  switch (args.size()) {
    case 1:
      return XLuaMessenger::Broadcast(eventType, args[0]);
    case 2:
      return XLuaMessenger::Broadcast(eventType, args[0], args[1]);
    case 3:
      return XLuaMessenger::Broadcast(eventType, args[0], args[1], args[2]);
    default:
      throw std::invalid_argument("Broadcast takes one to three arguments, got " + std::to_string(args.size()));
  }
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

}  // namespace

// A script wait value: nil one frame, a number that many seconds, anything else polled once per frame.
template <>
struct luabind::Convert<CoroutineRunner::Wait> {
  static constexpr const char* script = "nil | number | thread | function | object";
  static CoroutineRunner::Wait Get(lua_State* L, int idx) {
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
};

void RegisterLuaHostLua(lua_State* L) {
  static const bool bound = [] {
    LuaHostValue::BindClass<CoroutineRunner>("CoroutineRunner");
    engine::ComponentRegistry::Register<CoroutineRunner>("CoroutineRunner");
    return true;
  }();
  (void)bound;

  luabind::Class<XLuaHelper>(L, "XLuaHelper")
      .Static<&XLuaHelper::CreateArrayInstance>("CreateArrayInstance")
      .Static<&XLuaHelper::CreateListInstance>("CreateListInstance")
      .Static<&XLuaHelper::CreateDictionaryInstance>("CreateDictionaryInstance")
      .Static<&CreateDelegate<true>>("CreateActionDelegate")
      .Static<&CreateDelegate<false>>("CreateCallbackDelegate")
      .Static<&XLuaHelper::MakeGenericListType>("MakeGenericListType")
      .Static<&XLuaHelper::MakeGenericDictionaryType>("MakeGenericDictionaryType")
      .Static<&XLuaHelper::MakeGenericActionType>("MakeGenericActionType")
      .Static<&XLuaHelper::MakeGenericCallbackType>("MakeGenericCallbackType")
      .Static<&XLuaHelper::AddMissingComponent>("AddMissingComponent");
  luabind::Class<XLuaMessenger>(L, "XLuaMessenger")
      .Static<&XLuaMessenger::CreateDelegate>("CreateDelegate")
      .Static<&XLuaMessenger::AddListener>("AddListener")
      .Static<&XLuaMessenger::RemoveListener>("RemoveListener")
      .Static<&Broadcast>("Broadcast")
      .Static<&XLuaMessenger::CastType>("CastType")
      .StaticProperty<&XLuaMessenger::MessageNameTypeMap, &XLuaMessenger::set_MessageNameTypeMap>("MessageNameTypeMap");
  luabind::Class<MessageName>(L, "MessageName").StaticProperty<&MessageName::MN_TEST_MSG>("MN_TEST_MSG");
  luabind::Class<CoroutineRunner>(L, "CoroutineRunner").Method<&CoroutineRunner::YieldAndCallback>("YieldAndCallback");
}
