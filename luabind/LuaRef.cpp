/*
 * Keeps each referenced Lua value in a stack slot of the anchor thread and reuses released slots
 * through a free list. Releases on the owner thread happen at once, while those from other threads
 * are queued under the mutex. Queued references still count as live until ReleasePending empties
 * them.
 */
#include "luabind/LuaRef.h"

#include <stdexcept>

namespace luabind {

LuaRef::LuaRef(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return;
  box_ = detail::BoxOf(L);
  if (!box_ || !box_->L) {
    box_.reset();
    return;
  }
  lua_State* A = box_->anchor;
  if (box_->liveRefs >= kMaxReferences || !lua_checkstack(A, 1)) {
    box_.reset();
    throw std::length_error("too many references into the Lua environment (at most 900000)");
  }
  lua_pushvalue(L, idx);
  lua_xmove(L, A, 1);  // the anchor belongs to the same state as every thread of L
  if (box_->freeSlots.empty()) {
    slot_ = lua_gettop(A);
  } else {
    // With slots 1 to 3 in use and 2 released, the new value lands at 4, then moves into 2 and the
    // top returns to 3.
    slot_ = box_->freeSlots.back();
    box_->freeSlots.pop_back();
    lua_replace(A, slot_);
  }
  ++box_->liveRefs;
}

LuaRef& LuaRef::operator=(LuaRef&& o) noexcept {
  if (this != &o) {
    Reset();
    box_ = std::move(o.box_);
    slot_ = o.slot_;
    o.slot_ = 0;
  }
  return *this;
}

void LuaRef::Reset() {
  if (box_ && slot_ != 0) {
    if (box_->OnOwnerThread()) {
      if (box_->L) box_->Release(slot_);
    } else {
      // The lock keeps Close from clearing L and the queue between this check and the push.
      std::lock_guard lock(box_->m);
      if (box_->L) box_->pending.push_back(slot_);
    }
  }
  slot_ = 0;
  box_.reset();
}

namespace detail {
void StateBox::Release(int slot) {
  if (lua_checkstack(anchor, 1)) {  // without room the value stays until the environment closes
    lua_pushnil(anchor);
    lua_replace(anchor, slot);
  }
  freeSlots.push_back(slot);
  --liveRefs;
}

void StateBox::ReleasePending() {
  std::vector<int> slots;
  {
    std::lock_guard lock(m);
    slots.swap(pending);
  }
  if (!L) return;
  for (int s : slots) Release(s);
}
}  // namespace detail

}  // namespace luabind
