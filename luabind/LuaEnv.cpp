#include "luabind/LuaEnv.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "luabind/Guard.h"
#include "luabind/Hotfix.h"
#include "luabind/detail/Keys.h"

namespace luabind {

namespace detail {
std::shared_ptr<StateBox> BoxOf(lua_State* L) {
  auto* slot = *static_cast<std::shared_ptr<StateBox>**>(lua_getextraspace(L));
  return slot ? *slot : nullptr;
}
}  // namespace detail

namespace {
int Panic(lua_State* L) {
  const char* msg = lua_tostring(L, -1);
  ReportError(std::string("unprotected error in Lua: ") + (msg ? msg : "?"));
  return 0;  // lua_error then aborts
}
}  // namespace

LuaEnv::LuaEnv() : box_(std::make_shared<detail::StateBox>()) {
  L_ = luaL_newstate();
  if (!L_) throw std::runtime_error("cannot create a Lua state");
  box_->L = L_;
  *static_cast<std::shared_ptr<detail::StateBox>**>(lua_getextraspace(L_)) = &box_;
  lua_atpanic(L_, Panic);
  box_->anchor = lua_newthread(L_);
  lua_rawsetp(L_, LUA_REGISTRYINDEX, &detail::kAnchor);
  luaL_openlibs(L_);
  lua_pushcfunction(L_, detail::Print);
  lua_setglobal(L_, "print");
  lua_newtable(L_);
  lua_pushvalue(L_, -1);
  lua_rawsetp(L_, LUA_REGISTRYINDEX, &detail::kHostTable);
  lua_setglobal(L_, "host");
  detail::InstallHotfix(L_);
}

LuaEnv::~LuaEnv() { Close(); }

void LuaEnv::Close() {
  if (!L_) return;
  box_->ReleasePending();
  detail::DropHotfixes(L_);
  lua_close(L_);  // finalizers may still release references here
  L_ = nullptr;
  std::lock_guard lock(box_->m);
  box_->L = nullptr;
  box_->anchor = nullptr;
  box_->liveRefs = 0;
  box_->pending.clear();
  box_->freeSlots.clear();
}

void LuaEnv::Dispose() {
  if (!L_) return;
  box_->ReleasePending();
  FullGc();
  if (box_->liveRefs != 0) {
    throw std::runtime_error("cannot dispose the Lua environment: the host still holds " +
                             std::to_string(box_->liveRefs) + " references into it");
  }
  Close();
}

int LuaEnv::Searcher(lua_State* L) {
  auto* loader = static_cast<Loader*>(lua_touserdata(L, lua_upvalueindex(1)));
  std::string name = luaL_checkstring(L, 1);
  std::optional<Bytes> bytes;
  Guarded(L, "", [&] {
    bytes = (*loader)(name);
    return 0;
  });
  if (!bytes) {
    lua_pushfstring(L, "no script '%s' from the script loader", lua_tostring(L, 1));
    return 1;
  }
  std::string chunkName = "@" + name;
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes->data()), bytes->size(), chunkName.c_str()) != LUA_OK) {
    return luaL_error(L, "error loading module '%s' from the script loader:\n\t%s", lua_tostring(L, 1),
                      lua_tostring(L, -1));
  }
  lua_pushlstring(L, name.data(), name.size());
  return 2;
}

void LuaEnv::PushRawGlobal(const char* name) {
  lua_rawgeti(L_, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushstring(L_, name);
  lua_rawget(L_, -2);
  lua_remove(L_, -2);
}

void LuaEnv::AddLoader(Loader loader) {
  if (!L_) return;
  loaders_.push_back(std::make_unique<Loader>(std::move(loader)));
  // The searchers list of the package library (in the registry, whatever scripts did to `package`).
  luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L_, -1, LUA_LOADLIBNAME);
  lua_remove(L_, -2);
  lua_pushliteral(L_, "searchers");
  lua_rawget(L_, -2);
  // Shift the searchers after preload up by one and put ours in slot 2.
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L_, -1));
  lua_Integer slot = 2;
  // After loaders added earlier, so they are tried in the order added.
  for (lua_Integer i = 2; i <= n; ++i) {
    lua_rawgeti(L_, -1, i);
    bool ours = lua_tocfunction(L_, -1) == Searcher;
    lua_pop(L_, 1);
    if (!ours) break;
    slot = i + 1;
  }
  for (lua_Integer i = n; i >= slot; --i) {
    lua_rawgeti(L_, -1, i);
    lua_rawseti(L_, -2, i + 1);
  }
  lua_pushlightuserdata(L_, loaders_.back().get());
  lua_pushcclosure(L_, Searcher, 1);
  lua_rawseti(L_, -2, slot);
  lua_pop(L_, 2);
}

void LuaEnv::AddBuildin(const std::string& name, lua_CFunction opener) {
  if (!L_) return;
  luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(L_, opener);
  lua_setfield(L_, -2, name.c_str());
  lua_pop(L_, 1);
}

void LuaEnv::DoString(std::string_view chunk, const std::string& chunkName) {
  if (!L_) throw LuaException("the Lua environment is closed", "");
  detail::CallScope scope(L_);
  if (luaL_loadbuffer(L_, chunk.data(), chunk.size(), chunkName.c_str()) != LUA_OK) {
    const char* msg = lua_tostring(L_, -1);
    throw LuaException(msg ? msg : "syntax error", "");
  }
  if (!scope.Call(0, 0)) throw scope.Error();
}

namespace {
std::size_t HeapBytes(lua_State* L) {
  return static_cast<std::size_t>(lua_gc(L, LUA_GCCOUNT)) * 1024 + static_cast<std::size_t>(lua_gc(L, LUA_GCCOUNTB));
}
}  // namespace

void LuaEnv::Tick() {
  if (!L_) return;
  box_->ReleasePending();
  // The collector is advanced by what the heap grew since the last step, on top of its own pacing, so
  // garbage made every frame is collected at about the rate it is made and a frame that allocates
  // nothing costs nothing. (A basic step of size 0 runs a whole cycle each frame on a small heap.)
  const std::size_t heap = HeapBytes(L_);
  if (heap < stepHeap_) {
    stepHeap_ = heap;  // a collection freed memory meanwhile: count growth from here
  } else if (heap - stepHeap_ >= 1024) {
    const std::size_t kib = std::min<std::size_t>((heap - stepHeap_) / 1024, INT_MAX);
    lua_gc(L_, LUA_GCSTEP, static_cast<int>(kib));
    stepHeap_ = HeapBytes(L_);
  }
}

void LuaEnv::FullGc() {
  if (L_) lua_gc(L_, LUA_GCCOLLECT);
}

}  // namespace luabind
