// LuaRef: an owning reference to one Lua value, held by the host. The value sits in a slot of the
// environment's anchor (a Lua thread kept in the registry, whose stack holds the referenced values),
// so pushing it is two constant-time copies rather than a lookup in the registry's hash part. An
// environment holds at most kMaxReferences references at once; one more throws std::length_error.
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
// `anchor` holds the referenced values in its stack slots; `freeSlots` are slots released for reuse.
// References dropped on another thread wait in `pending` for the owner's next LuaEnv::Tick().
struct StateBox {
  lua_State* L = nullptr;
  lua_State* anchor = nullptr;
  std::size_t liveRefs = 0;
  const void* owner = ThreadToken();
  std::mutex m;
  std::vector<int> pending;
  std::vector<int> freeSlots;
  bool OnOwnerThread() const { return ThreadToken() == owner; }
  // Releases the references dropped on other threads (owner thread only).
  void ReleasePending();
  // Empties `slot` for reuse (owner thread, environment open).
  void Release(int slot);
};
// Registry key of the anchor thread.
inline const char kAnchor = 0;
// The record of the environment that owns L (any thread of it); null for a state not made by LuaEnv.
std::shared_ptr<StateBox> BoxOf(lua_State* L);
}  // namespace detail

class LuaRef {
 public:
  static constexpr std::size_t kMaxReferences = 900000;

  LuaRef() = default;
  // References the value at idx of L (nil references nothing).
  LuaRef(lua_State* L, int idx);
  ~LuaRef() { Reset(); }
  LuaRef(const LuaRef&) = delete;
  LuaRef& operator=(const LuaRef&) = delete;
  LuaRef(LuaRef&& o) noexcept : box_(std::move(o.box_)), slot_(o.slot_) { o.slot_ = 0; }
  LuaRef& operator=(LuaRef&& o) noexcept;

  // True while a value is referenced and its environment is open (environment's thread only).
  bool Valid() const { return box_ && box_->L && slot_ != 0; }
  // The environment's main state, or null when closed or empty.
  lua_State* State() const { return Valid() ? box_->L : nullptr; }
  // Pushes the value onto State() (which must be non-null).
  void Push() const {
    lua_pushvalue(box_->anchor, slot_);
    lua_xmove(box_->anchor, box_->L, 1);
  }
  // True on the thread that owns the environment.
  bool OnOwnerThread() const { return box_ && box_->OnOwnerThread(); }
  // Releases the value now (queued when called on another thread).
  void Reset();

 private:
  std::shared_ptr<detail::StateBox> box_;
  int slot_ = 0;  // the anchor's stack slot, 0 for none
};

}  // namespace luabind
