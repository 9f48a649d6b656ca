// Function<R(A...)>: a typed host-side callable bound to a Lua function (for example a global read with
// LuaEnv::GetGlobal). It holds a registry reference: Reset() it (or destroy it) before the environment
// closes. Calling runs the function under lua_pcall with a traceback handler and throws LuaException
// (message and Lua stack trace) when the script raises or its result does not convert to R; calling an
// empty Function, one whose environment is closed, or a call from another thread throws LuaException
// too. Call it on the environment's thread; it may be destroyed on any thread.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "luabind/Stack.h"

namespace luabind {

template <class Sig>
class Function;

template <class R, class... A>
class Function<R(A...)> {
 public:
  Function() = default;
  // Binds the value at idx when it is a function; anything else gives an empty Function.
  Function(lua_State* L, int idx) {
    if (lua_isfunction(L, idx)) ref_ = std::make_shared<LuaRef>(L, idx);
  }

  explicit operator bool() const { return ref_ && ref_->Valid(); }
  void Reset() { ref_.reset(); }

  R operator()(A... a) const {
    if (ref_ && !ref_->OnOwnerThread()) throw LuaException("a Lua function was called off its environment's thread", "");
    lua_State* S = ref_ ? ref_->State() : nullptr;
    if (!S) throw LuaException("attempt to call an unbound Lua function", "");
    detail::CallScope scope(S);
    ref_->Push();
    detail::PushAll(S, std::forward<A>(a)...);
    if (!scope.Call(sizeof...(A), std::is_void_v<R> ? 0 : 1)) throw scope.Error();
    if constexpr (!std::is_void_v<R>) {
      R out{};
      if (!scope.Convert(out)) throw scope.Error();
      return out;
    }
  }

 private:
  std::shared_ptr<LuaRef> ref_;
};

}  // namespace luabind
