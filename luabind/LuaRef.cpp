#include "luabind/LuaRef.h"

namespace luabind {

LuaRef::LuaRef(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return;
  box_ = detail::BoxOf(L);
  if (!box_ || !box_->L) {
    box_.reset();
    return;
  }
  lua_pushvalue(L, idx);
  ref_ = luaL_ref(L, LUA_REGISTRYINDEX);  // the registry is shared by every thread of the state
  ++box_->liveRefs;
}

LuaRef& LuaRef::operator=(LuaRef&& o) noexcept {
  if (this != &o) {
    Reset();
    box_ = std::move(o.box_);
    ref_ = o.ref_;
    o.ref_ = LUA_NOREF;
  }
  return *this;
}

void LuaRef::Reset() {
  if (box_ && ref_ != LUA_NOREF) {
    if (box_->OnOwnerThread()) {
      if (box_->L) {
        luaL_unref(box_->L, LUA_REGISTRYINDEX, ref_);
        --box_->liveRefs;
      }
    } else {
      std::lock_guard lock(box_->m);
      if (box_->L) box_->pending.push_back(ref_);
    }
  }
  ref_ = LUA_NOREF;
  box_.reset();
}

namespace detail {
void StateBox::ReleasePending() {
  std::vector<int> refs;
  {
    std::lock_guard lock(m);
    refs.swap(pending);
  }
  if (!L) return;
  for (int r : refs) {
    luaL_unref(L, LUA_REGISTRYINDEX, r);
    --liveRefs;
  }
}
}  // namespace detail

}  // namespace luabind
