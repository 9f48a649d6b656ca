// LuaRef: an owning reference to one Lua value, held by the host (a registry reference).
// A LuaRef keeps its value alive until it is destroyed or Reset(); it never keeps the environment
// alive: once the environment is closed every LuaRef reads as invalid and its release does nothing.
// The host must release its references before it closes the environment (LuaEnv::LiveReferences()
// counts the ones still held; LuaEnv::Dispose refuses while any remain). Create, push and use a LuaRef
// on the environment's thread only; destroying one on another thread is safe: the release is queued
// and done by the next LuaEnv::Tick (or Dispose).
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace luabind {

namespace detail {
// An address of the calling thread's own: tells threads apart without a call into the C library.
inline const void* ThreadToken() {
  static thread_local const char token = 0;
  return &token;
}

// Per-environment record shared by the environment and every reference into it. L is the main
// state and becomes null when the environment closes; only the owner thread changes it (under m).
// References dropped on another thread wait in `pending` for the owner's next LuaEnv::Tick().
struct StateBox {
  lua_State* L = nullptr;
  std::size_t liveRefs = 0;
  const void* owner = ThreadToken();
  std::mutex m;
  std::vector<int> pending;
  bool OnOwnerThread() const { return ThreadToken() == owner; }
  // Releases the references dropped on other threads (owner thread only).
  void ReleasePending();
};
// The record of the environment that owns L (any thread of it); null for a state not made by LuaEnv.
std::shared_ptr<StateBox> BoxOf(lua_State* L);
}  // namespace detail

class LuaRef {
 public:
  LuaRef() = default;
  // References the value at idx of L (nil references nothing).
  LuaRef(lua_State* L, int idx);
  ~LuaRef() { Reset(); }
  LuaRef(const LuaRef&) = delete;
  LuaRef& operator=(const LuaRef&) = delete;
  LuaRef(LuaRef&& o) noexcept : box_(std::move(o.box_)), ref_(o.ref_) { o.ref_ = LUA_NOREF; }
  LuaRef& operator=(LuaRef&& o) noexcept;

  // True while a value is referenced and its environment is open (environment's thread only).
  bool Valid() const { return box_ && box_->L && ref_ != LUA_NOREF && ref_ != LUA_REFNIL; }
  // The environment's main state, or null when closed or empty.
  lua_State* State() const { return Valid() ? box_->L : nullptr; }
  // Pushes the value onto State() (which must be non-null).
  void Push() const { lua_rawgeti(box_->L, LUA_REGISTRYINDEX, ref_); }
  // True on the thread that owns the environment.
  bool OnOwnerThread() const { return box_ && box_->OnOwnerThread(); }
  // Releases the value now (queued when called on another thread).
  void Reset();

 private:
  std::shared_ptr<detail::StateBox> box_;
  int ref_ = LUA_NOREF;
};

}  // namespace luabind
