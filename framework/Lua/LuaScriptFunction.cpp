/*
 * Keeps Lua functions and tables usable from the host through counted-in references. Each one
 * enters a process-wide set when built and leaves it when destroyed, so ReleaseAll can drop those
 * of a closing environment while host objects still hold them. After that PushTo gives nil, Call
 * throws and CallPredicate answers true.
 */
#include "framework/Lua/LuaScriptFunction.h"

#include <unordered_set>

#include "framework/Lua/LuaHostValue.h"
#include "luabind/Stack.h"

namespace {
std::unordered_set<LuaScriptRef*>& Live() {
  static auto* live = new std::unordered_set<LuaScriptRef*>;
  return *live;
}
}  // namespace

LuaScriptRef::LuaScriptRef(lua_State* L, int idx) : ref_(L, idx) { Live().insert(this); }

LuaScriptRef::~LuaScriptRef() { Live().erase(this); }

void LuaScriptRef::PushTo(lua_State* L) const {
  if (!ref_.Valid()) return lua_pushnil(L);
  luabind::Push(L, ref_);
}

void LuaScriptRef::ReleaseAll(lua_State* L) {
  auto box = luabind::detail::BoxOf(L);
  if (!box || !box->L) return;
  // Resetting leaves the set unchanged, so the loop stays valid; each object removes itself later
  // in its destructor.
  for (LuaScriptRef* r : Live())
    if (r->ref_.State() == box->L) r->ref_.Reset();
}

void LuaScriptFunction::Call(std::span<const HostValue> args) const {
  lua_State* S = ref_.State();
  if (!S) throw luabind::LuaException("attempt to call a script function of a closed environment", "");
  luabind::detail::CallScope scope(S);
  ref_.Push();
  for (const HostValue& a : args) LuaHostValue::Push(S, a);
  if (!scope.Call(static_cast<int>(args.size()), 0)) throw scope.Error();
}

bool LuaScriptFunction::CallPredicate() const {
  lua_State* S = ref_.State();
  // A closed environment counts as a pass, unlike in Call.
  if (!S) return true;
  luabind::detail::CallScope scope(S);
  ref_.Push();
  if (!scope.Call(0, 1)) throw scope.Error();
  return lua_toboolean(S, -1) != 0;
}

std::function<void()> LuaScriptFunction::Action(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return {};
  if (lua_type(L, idx) != LUA_TFUNCTION) luaL_typeerror(L, idx, "function");
  // Copies of the action share one reference. Once the environment is closed the action does
  // nothing, and a script error is reported instead of reaching the host caller.
  return [f = std::make_shared<const LuaScriptFunction>(L, idx)] {
    if (!f->Alive()) return;
    try {
      f->Call({});
    } catch (const luabind::LuaException& e) {
      luabind::ReportError(e.Message() + "\n" + e.StackTrace());
    }
  };
}

const HostType* LuaScriptFunction::Type() {
  static const HostType* const t = HostType::RegisterClass("LuaFunction", typeid(LuaScriptFunction));
  return t;
}

const HostType* LuaScriptTable::Type() {
  static const HostType* const t = HostType::RegisterClass("LuaTable", typeid(LuaScriptTable));
  return t;
}
