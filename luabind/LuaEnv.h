// LuaEnv: one Lua environment (a lua_State with the standard libraries and the global table `host`
// through which scripts reach host types, see ClassBuilder.h).
//
// Ownership: the LuaEnv owns its state; it is neither copied nor moved (loaders point back at it).
// References the host holds into the environment (LuaRef, Function<Sig>, callbacks made from Lua
// functions) must be released before it closes: LiveReferences() counts them and Dispose() refuses
// to close while any remain. The destructor closes unconditionally; references left over read as
// invalid afterwards and their calls do nothing.
// Errors: DoString and typed calls throw LuaException (message and Lua stack trace). A loader or a
// bound function that throws std::exception raises a Lua error with its message instead.
// Threads: the thread that created the LuaEnv only; the one exception is that references into it
// (and callbacks holding them) may be destroyed on any thread (see LuaRef.h).
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "luabind/Function.h"
#include "luabind/Stack.h"

namespace luabind {

class LuaEnv {
 public:
  // A script loader: receives the module name by reference (it may rewrite it; the new name becomes
  // the chunk name "@<name>") and answers the script bytes, or nothing to let the next searcher try.
  using Loader = std::function<std::optional<Bytes>(std::string& name)>;

  LuaEnv();
  ~LuaEnv();
  LuaEnv(const LuaEnv&) = delete;
  LuaEnv& operator=(const LuaEnv&) = delete;

  // The main state; null after Dispose.
  lua_State* State() const { return L_; }

  // Adds a module searcher calling `loader`, tried after package.preload and before the file searchers.
  void AddLoader(Loader loader);
  // Makes `require(name)` run `opener` (package.preload).
  void AddBuildin(const std::string& name, lua_CFunction opener);

  // Runs `chunk` under `chunkName` (shown as [string "chunk"] in messages). Throws LuaException on a
  // syntax or run-time error.
  void DoString(std::string_view chunk, const std::string& chunkName = "chunk");

  // Reads the global function `name` as a typed callable; empty when the global is not a function.
  // The read is raw, so a strict-mode metatable on the global table cannot raise here.
  template <class Sig>
  Function<Sig> GetGlobal(const char* name) {
    PushRawGlobal(name);
    Function<Sig> f(L_, -1);
    lua_pop(L_, 1);
    return f;
  }
  // Pushes the global `name` (raw read; the environment must be open).
  void PushRawGlobal(const char* name);

  // Per-frame housekeeping: releases references dropped on other threads, then runs an incremental
  // garbage-collection step sized by the heap's growth since the last step (none when it did not grow
  // by at least 1 KiB), so the collector keeps pace with the scripts' allocation.
  void Tick();
  // A full garbage collection.
  void FullGc();

  // References (LuaRef) the host still holds into this environment.
  std::size_t LiveReferences() const { return box_->liveRefs; }

  // Runs a full collection and closes the environment; throws std::runtime_error (and keeps the
  // environment open) while the host still holds references into it. Does nothing when closed.
  void Dispose();

 private:
  static int Searcher(lua_State* L);
  void Close();

  lua_State* L_ = nullptr;
  std::size_t stepHeap_ = 0;  // heap bytes after the last housekeeping step
  std::shared_ptr<detail::StateBox> box_;
  std::vector<std::unique_ptr<Loader>> loaders_;
};

}  // namespace luabind
