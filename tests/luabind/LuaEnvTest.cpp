// The environment: chunks, loaders, built-in modules, typed globals and host references.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "luabind/Luabind.h"
#include "tests/common/LuaTestSupport.h"

using luabind::Bytes;
using luabind::LuaEnv;
using luabind::LuaException;

namespace {
// Copies by the view's length, so no terminator becomes part of the script bytes.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

using testing_support::ErrorOf;
}  // namespace

TEST(LuaEnv, ChunkErrorsCarryMessageAndTraceback) {
  LuaEnv env;
  try {
    env.DoString("local function inner() error('boom') end\nlocal function outer() inner() end\nouter()", "chunk");
    // FAIL() returns from the test at once, so the checks after the catch run only when an
    // exception was thrown and caught.
    FAIL() << "no exception";
  } catch (const LuaException& e) {
    EXPECT_EQ(e.Message(), "[string \"chunk\"]:1: boom");
    EXPECT_NE(e.StackTrace().find("stack traceback:"), std::string::npos);
    EXPECT_NE(e.StackTrace().find("inner"), std::string::npos) << e.StackTrace();
    EXPECT_NE(e.StackTrace().find("outer"), std::string::npos) << e.StackTrace();
  }
  EXPECT_NE(ErrorOf(env, "x = = 1").find("[string \"chunk\"]:1:"), std::string::npos);
  // A table has no text of its own, so the message names its type instead. With a __tostring
  // metamethod, as in the next check, that function's result becomes the whole message.
  EXPECT_EQ(ErrorOf(env, "error({})"), "(error object is a table value)");
  EXPECT_EQ(ErrorOf(env, "error(setmetatable({}, {__tostring = function() return 'custom' end}))"), "custom");
  // The environment stays usable and the stack balanced after errors.
  int top = lua_gettop(env.State());
  env.DoString("ok = 1 + 1");
  EXPECT_EQ(lua_gettop(env.State()), top);
}

TEST(LuaEnv, LoaderReceivesNameByReferenceAndMayRewriteIt) {
  LuaEnv env;
  std::vector<std::string> asked;
  env.AddLoader([&](std::string& name) -> std::optional<Bytes> {
    asked.push_back(name);
    for (char& c : name) {
      if (c == '.') c = '/';
    }
    // The suffix must come after the loop. Common.Main first becomes Common/Main and then
    // Common/Main.lua; appended earlier, its own dot would turn into a slash as well.
    name += ".lua";
    // The dots in the chunk receive the name given to require, so loaded_as is Common.Main and not
    // the rewritten path.
    if (name == "Common/Main.lua") return B("loaded_as = ...\nreturn { n = 42 }");
    if (name == "Bad.lua") return B("error('inside module')");
    if (name == "Syntax.lua") return B("return = 1");
    if (name == "Throws.lua") throw std::runtime_error("loader failed");
    return std::nullopt;
  });
  env.DoString("m = require('Common.Main'); again = require('Common.Main')");
  env.DoString("assert(m.n == 42 and rawequal(m, again)); assert(loaded_as == 'Common.Main', loaded_as)");
  // One entry for two require calls: the second is answered from the modules already loaded, which
  // is also why m and again are the same table.
  EXPECT_EQ(asked, std::vector<std::string>{"Common.Main"});

  // An empty optional means "not mine" rather than an error, so the search goes on and require
  // reports the failure. The message keeps the name as asked, not Missing/Mod.lua.
  EXPECT_NE(ErrorOf(env, "require('Missing.Mod')").find("module 'Missing.Mod' not found"), std::string::npos);
  EXPECT_NE(ErrorOf(env, "require('Missing.Mod')").find("no script 'Missing.Mod' from the script loader"),
            std::string::npos);
  // The rewritten name serves as the chunk name, so error positions read Bad.lua:1 although the
  // script asked for Bad.
  EXPECT_NE(ErrorOf(env, "require('Bad')").find("Bad.lua:1: inside module"), std::string::npos);
  EXPECT_NE(ErrorOf(env, "require('Syntax')").find("error loading module 'Syntax'"), std::string::npos);
  // An exception thrown inside the loader comes out as a script error that still carries its
  // what() text.
  EXPECT_NE(ErrorOf(env, "require('Throws')").find("loader failed"), std::string::npos);
}

TEST(LuaEnv, LoadersRunInOrderBeforeFileSearchersAndBuiltinsBeforeLoaders) {
  LuaEnv env;
  std::string order;
  env.AddLoader([&](std::string&) -> std::optional<Bytes> {
    order += "a";
    return std::nullopt;
  });
  env.AddLoader([&](std::string&) -> std::optional<Bytes> {
    order += "b";
    // This loader answers every name, so native would also get 'from b' if loaders were asked
    // before the built-in modules.
    return B("return 'from b'");
  });
  env.AddBuildin("native", [](lua_State* L) -> int {
    lua_pushliteral(L, "native module");
    return 1;
  });
  env.DoString("x = require('anything'); y = require('native')");
  env.DoString("assert(x == 'from b' and y == 'native module')");
  // Exactly one round: 'anything' is declined by a and served by b, while 'native' reaches
  // neither. Had it reached them, the string would be longer.
  EXPECT_EQ(order, "ab");
}

TEST(LuaEnv, GlobalFunctionsAsTypedCallables) {
  LuaEnv env;
  env.DoString(
      "function Add(a, b) return a + b end\n"
      "function Fail() error('fails') end\n"
      "function Name(n) return 'n' .. n end\n"
      "function Wrong() return {} end\n"
      "NotAFunction = 3");
  auto add = env.GetGlobal<double(double, double)>("Add");
  ASSERT_TRUE(add);
  EXPECT_DOUBLE_EQ(add(0.5, 2.0), 2.5);
  EXPECT_EQ(env.GetGlobal<std::string(int)>("Name")(7), "n7");
  EXPECT_FALSE(env.GetGlobal<void()>("Missing"));
  // A strict-mode global table that raises on unknown names does not trouble the host.
  env.DoString("setmetatable(_G, {__index = function(_, k) error('undeclared ' .. k) end})");
  EXPECT_FALSE(env.GetGlobal<void()>("Missing"));
  // The global exists but holds the number 3. A value that is no function gives an empty callable,
  // just as a missing name does, and the lookup itself does not throw.
  EXPECT_FALSE(env.GetGlobal<void()>("NotAFunction"));

  auto fail = env.GetGlobal<void()>("Fail");
  try {
    fail();
    FAIL() << "no exception";
  } catch (const LuaException& e) {
    EXPECT_NE(e.Message().find("fails"), std::string::npos);
    EXPECT_NE(e.StackTrace().find("Fail"), std::string::npos);
  }
  // Here the script function succeeds; the throw comes from converting its table result to int.
  EXPECT_THROW(env.GetGlobal<int()>("Wrong")(), LuaException);
  EXPECT_THROW(luabind::Function<void()>()(), LuaException);
  // The temporaries made for Name and Wrong gave up their references at the end of their
  // statements, and the failed lookups took none.
  EXPECT_EQ(env.LiveReferences(), 2u);  // `add` and `fail` are still held
  add.Reset();
  fail.Reset();
  EXPECT_EQ(env.LiveReferences(), 0u);
}

// A typed result converts as an argument would; a failure is thrown by Function and reported by a
// callback, and neither leaves anything on the stack.
TEST(LuaEnv, TypedResultsConvertOrFailCleanly) {
  LuaEnv env;
  std::vector<std::string> reported;
  // The sink is shared by the process rather than owned by env, and this one writes to a local
  // vector, so it has to be cleared before the test returns.
  luabind::SetErrorSink([&](const std::string& e) { reported.push_back(e); });
  // The bodies probe the edges of int: 7.0 passes because its value is whole, -2147483648 is the
  // lowest int and still fits, 2^40 is whole but far above 2147483647, and '7' is refused although
  // Lua arithmetic would convert it.
  struct Case {
    const char* body;
    const char* expect;  // the result, or a part of the error
  } cases[] = {
      {"return 7", "7"},
      {"return 7.0", "7"},
      {"return -2147483648", "-2147483648"},
      {"return 2^40", "number out of range"},
      {"return 7.5", "number has no integer representation"},
      {"return '7'", "number expected, got string"},
      {"return nil", "number expected, got nil"},
      {"error('boom')", "boom"},
  };
  lua_State* L = env.State();
  for (const Case& c : cases) {
    env.DoString(std::string("function F() ") + c.body + " end");
    // Taken after F is defined and before it is fetched, so whatever the lookup, the call or the
    // conversion left behind would show as a difference.
    const int top = lua_gettop(L);
    std::string got;
    try {
      got = std::to_string(env.GetGlobal<int()>("F")());
    } catch (const LuaException& e) {
      got = e.Message();
    }
    EXPECT_NE(got.find(c.expect), std::string::npos) << c.body << " gave " << got;
    EXPECT_EQ(lua_gettop(L), top) << c.body;

    reported.clear();
    env.PushRawGlobal("F");
    std::function<int()> callback = luabind::MakeCallback<int>(L, -1);
    // The callback holds its own reference to F, so the stack copy can go before the call.
    lua_pop(L, 1);
    int r = callback();
    // A callback does not throw, and 0 could also be a genuine result, so only the sink tells
    // failure from success.
    got = reported.empty() ? std::to_string(r) : reported[0];
    EXPECT_NE(got.find(c.expect), std::string::npos) << c.body << " gave " << got;
    if (!reported.empty()) {
      EXPECT_EQ(r, 0) << c.body;
    }
    EXPECT_EQ(lua_gettop(L), top) << c.body;
  }
  luabind::SetErrorSink(nullptr);
}

// Released references free their values for the collector and their places for new references,
// which never show another reference's value.
TEST(LuaEnv, ReferencesReuseReleasedPlacesWithoutMixingValues) {
  LuaEnv env;
  lua_State* L = env.State();
  // Weak values do not keep the tables alive, so weak[i] turns nil once nothing else, such as a
  // reference, holds table i.
  env.DoString("weak = setmetatable({}, {__mode = 'v'})");
  std::vector<luabind::LuaRef> refs;
  for (int i = 0; i < 8; ++i) {
    env.DoString("local t = {" + std::to_string(i) + "} weak[" + std::to_string(i) + "] = t last = t");
    env.PushRawGlobal("last");
    refs.emplace_back(L, -1);
    lua_pop(L, 1);
  }
  for (int i = 1; i < 8; i += 2) refs[static_cast<std::size_t>(i)].Reset();
  // The global still points to table 7, whose reference was just released. Without this line that
  // table would survive the collection and the check for odd i would fail at 7.
  env.DoString("last = nil");
  env.FullGc();
  env.DoString("for i = 0, 7 do assert((weak[i] == nil) == (i % 2 == 1), i) end");
  for (int i = 1; i < 8; i += 2) {
    lua_pushinteger(L, 100 + i);
    // Four new references take the values 101, 103, 105 and 107 while the even ones stay held, so
    // the count returns to 8.
    refs[static_cast<std::size_t>(i)] = luabind::LuaRef(L, -1);
    lua_pop(L, 1);
  }
  EXPECT_EQ(env.LiveReferences(), 8u);
  for (int i = 0; i < 8; ++i) {
    refs[static_cast<std::size_t>(i)].Push();
    if (i % 2) {
      EXPECT_EQ(lua_tointeger(L, -1), 100 + i);
    } else {
      // An even reference must still give its own table, whose first element is i. This pushes a
      // second value, hence the extra pop in this branch.
      lua_rawgeti(L, -1, 1);
      EXPECT_EQ(lua_tointeger(L, -1), i);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  refs.clear();
  EXPECT_EQ(env.LiveReferences(), 0u);
}

// An environment holds exactly kMaxReferences references at once: one more is refused with a clear
// error, and a released place makes room again.
TEST(LuaEnv, ReferencesStopAtTheirLimit) {
  LuaEnv env;
  lua_State* L = env.State();
  std::vector<luabind::LuaRef> refs;
  refs.reserve(luabind::LuaRef::kMaxReferences);
  lua_pushboolean(L, 1);
  // Each reference takes a place of its own even though all of them hold the same boolean; equal
  // values are not merged.
  for (std::size_t i = 0; i < luabind::LuaRef::kMaxReferences; ++i) refs.emplace_back(L, -1);
  EXPECT_EQ(env.LiveReferences(), luabind::LuaRef::kMaxReferences);
  try {
    luabind::LuaRef extra(L, -1);
    ADD_FAILURE() << "a reference past the limit was taken";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "too many references into the Lua environment (at most 900000)");
  }
  EXPECT_EQ(env.LiveReferences(), luabind::LuaRef::kMaxReferences);
  // The old reference must go first. The assignment below builds the new one before it replaces
  // the old, so without this Reset it would be one past the limit and throw.
  refs.back().Reset();
  refs.back() = luabind::LuaRef(L, -1);
  EXPECT_TRUE(refs.back().Valid());
  lua_pop(L, 1);
  refs.clear();
  EXPECT_EQ(env.LiveReferences(), 0u);
}

TEST(LuaEnv, ReferencesMustBeReleasedBeforeDispose) {
  auto env = std::make_unique<LuaEnv>();
  env->DoString("function Update(dt) seen = dt end");
  auto update = env->GetGlobal<void(float)>("Update");
  luabind::LuaRef table;
  env->DoString("t = {}");
  lua_getglobal(env->State(), "t");
  table = luabind::LuaRef(env->State(), -1);
  lua_pop(env->State(), 1);
  EXPECT_EQ(env->LiveReferences(), 2u);
  // Dispose refuses while the function and the table are still referenced. The refusal changes
  // nothing, so update can be called right after it.
  EXPECT_THROW(env->Dispose(), std::runtime_error);
  ASSERT_NE(env->State(), nullptr);  // kept open

  update(0.25f);
  update.Reset();
  table.Reset();
  EXPECT_EQ(env->LiveReferences(), 0u);
  env->Dispose();
  EXPECT_EQ(env->State(), nullptr);
  EXPECT_THROW(env->DoString("x = 1"), LuaException);
}

TEST(LuaEnv, ReferencesOutlivingTheEnvironmentReadAsInvalid) {
  // Both handles are declared outside the block so that they are destroyed after the environment
  // they point into.
  std::function<void(int)> callback;
  luabind::Function<int()> fn;
  {
    LuaEnv env;
    env.DoString("function F() return 1 end");
    fn = env.GetGlobal<int()>("F");
    lua_getglobal(env.State(), "F");
    callback = luabind::MakeCallback<void, int>(env.State(), -1);
    lua_pop(env.State(), 1);
  }
  // Leaving the block closed the environment with two references still held, which Dispose would
  // have refused. The handles notice this: fn tests false and throws when called.
  EXPECT_FALSE(fn);
  EXPECT_THROW(fn(), LuaException);
  callback(1);  // does nothing once the environment is gone
}

TEST(LuaEnv, HousekeepingKeepsPaceWithGarbageAndFullCollectionFreesTheRest) {
  LuaEnv env;
  // With the collector's own pacing stopped, only the housekeeping step collects.
  env.DoString("collectgarbage('stop')");
  const int start = lua_gc(env.State(), LUA_GCCOUNT);
  for (int frame = 0; frame < 300; ++frame) {
    env.DoString("for i = 1, 1000 do local t = {i} end");  // some 60 KiB of garbage a frame
    env.Tick();
  }
  // LUA_GCCOUNT counts in KiB, so the allowance is 2 MiB. 300 frames of about 60 KiB make roughly
  // 18000 KiB, which would far exceed it if Tick did not collect.
  EXPECT_LT(lua_gc(env.State(), LUA_GCCOUNT), start + 2048) << "of some 17 MiB made";
  env.DoString("junk = {} for i = 1, 20000 do junk[i] = {i} end junk = nil");
  const int before = lua_gc(env.State(), LUA_GCCOUNT);
  env.FullGc();
  EXPECT_LT(lua_gc(env.State(), LUA_GCCOUNT), before);
}

TEST(LuaEnvThreads, CallbacksDroppedOnOtherThreadsAreReleasedByTheNextTick) {
  LuaEnv env;
  std::vector<std::string> errors;
  luabind::SetErrorSink([&](const std::string& e) { errors.push_back(e); });
  env.DoString("calls = 0 function OnEvent() calls = calls + 1 end");
  lua_getglobal(env.State(), "OnEvent");
  auto callback = luabind::MakeCallback<void>(env.State(), -1);
  lua_pop(env.State(), 1);
  auto fn = env.GetGlobal<void()>("OnEvent");
  EXPECT_EQ(env.LiveReferences(), 2u);
  // Both handles are moved in, so the worker holds the last copies and the release really starts
  // on its thread. The lambda is mutable because it resets them.
  std::thread worker([cb = std::move(callback), f = std::move(fn)]() mutable {
    cb();  // refused: reported, not run
    EXPECT_THROW(f(), LuaException);
    cb = nullptr;  // dropped here: the release waits for the owner
    f.Reset();
  });
  worker.join();
  // Only the callback reports through the sink; the typed function throws instead. The sink ran on
  // the worker, and join() makes its write visible here.
  EXPECT_EQ(errors.size(), 1u);
  // Nothing has been freed yet: the references count as live until the owning thread runs Tick.
  EXPECT_EQ(env.LiveReferences(), 2u);
  env.Tick();
  EXPECT_EQ(env.LiveReferences(), 0u);
  env.DoString("assert(calls == 0)");
  luabind::SetErrorSink(nullptr);
}

TEST(LuaEnv, PrintWritesItsLineThroughTheSink) {
  std::string printed;
  luabind::SetPrintSink([&](std::string_view line) { printed += line; });
  {
    LuaEnv env;
    env.DoString("print('a', 1, nil, 2.5) print()");
  }
  luabind::SetPrintSink(nullptr);
  // Arguments are joined by tabs, nil is written as text, and each call ends its line, so the
  // empty print() adds just a newline.
  EXPECT_EQ(printed, "a\t1\tnil\t2.5\n\n");
}
