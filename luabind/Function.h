// Function<R(A...)>: a typed host-side callable bound to a Lua function (for example a global read with
// LuaEnv::GetGlobal). It holds a reference (LuaRef): Reset() it (or destroy it) before the environment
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
    if (ref_ && !ref_->OnOwnerThread())
      throw LuaException("a Lua function was called off its environment's thread", "");
    lua_State* S = ref_ ? ref_->State() : nullptr;
    if (!S) throw LuaException("attempt to call an unbound Lua function", "");
    constexpr int nres = std::is_void_v<R> ? 0 : 1;
    if constexpr ((detail::IsPlainArg<A> && ...)) {
      if (!detail::CallPlain(S, *ref_, nres, std::forward<A>(a)...)) throw Failed(S, 1);
      if constexpr (std::is_void_v<R>) {
        lua_pop(S, 1);
      } else {
        R out{};
        if (!detail::ConvertTop(S, out)) throw Failed(S, 2);
        lua_pop(S, 2);
        return out;
      }
    } else {
      detail::CallScope scope(S);
      ref_->Push();
      detail::PushAll(S, std::forward<A>(a)...);
      if (!scope.Call(sizeof...(A), nres)) throw scope.Error();
      if constexpr (!std::is_void_v<R>) {
        R out{};
        if (!scope.Convert(out)) throw scope.Error();
        return out;
      }
    }
  }

 private:
  // The error on top of S, popped with the `below` values under it that the call left.
  static LuaException Failed(lua_State* S, int below) {
    LuaException e = detail::PopCallError(S);
    lua_pop(S, below);
    return e;
  }

  std::shared_ptr<LuaRef> ref_;
};

}  // namespace luabind
