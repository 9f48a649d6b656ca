// Calls through the binding layer against the same calls written as plain lua_CFunctions: a member
// call, a property read and a static call from Lua (registered through the typed builders), and a
// host-to-Lua callback. The repetitions of all benchmarks run interleaved in random order, so each
// binding run and its plain peer share the machine's state; after the run it prints the median ns
// per operation of each and the ratio binding / plain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/common/Interleaved.h"
#include "luabind/Luabind.h"

namespace {

constexpr int kCallsPerIteration = 1000;

// The plain and the bound side work on the same Counter type and the same object, so the two sides
// of a pair differ only in how Lua reaches it.
struct Counter {
  lua_Integer value = 0;
  lua_Integer Add(lua_Integer d) { return value += d; }
  static lua_Integer Sum(lua_Integer a, lua_Integer b) { return a + b; }
};

// ---- the plain versions ----
const char* const kPlainMeta = "bench.PlainCounter";

// The userdata holds a Counter pointer, not the Counter itself, hence the extra dereference.
// luaL_checkudata raises a Lua error when argument 1 does not carry the kPlainMeta metatable.
Counter* PlainSelf(lua_State* L) { return *static_cast<Counter**>(luaL_checkudata(L, 1, kPlainMeta)); }
int PlainAdd(lua_State* L) {
  lua_pushinteger(L, PlainSelf(L)->Add(luaL_checkinteger(L, 2)));
  return 1;
}
// The __index handler, called for each field access on the userdata. "value" is answered directly;
// another key is looked up in the metatable's "methods" table, so o:Add(1) fails the strcmp and
// gets PlainAdd, and an unknown key yields nil.
int PlainIndex(lua_State* L) {
  const char* key = luaL_checkstring(L, 2);
  if (std::strcmp(key, "value") == 0) {
    lua_pushinteger(L, PlainSelf(L)->value);
    return 1;
  }
  lua_getmetatable(L, 1);
  lua_getfield(L, -1, "methods");
  lua_getfield(L, -1, key);
  // Only the top value is returned; Lua discards the metatable and the methods table beneath it.
  return 1;
}
int PlainSum(lua_State* L) {
  lua_pushinteger(L, Counter::Sum(luaL_checkinteger(L, 1), luaL_checkinteger(L, 2)));
  return 1;
}

struct Fixture {
  Fixture() {
    lua_State* L = env.State();
    // The script below reaches this class as host.Bench.Counter, so the registered name and that
    // path must change together.
    luabind::Class<Counter>(L, "Bench.Counter")
        .Method<&Counter::Add>("Add")
        .Property<&Counter::value>("value")
        .Static<&Counter::Sum>("Sum");
    luabind::PushBorrowed(L, &counter);
    lua_setglobal(L, "bound");

    *static_cast<Counter**>(lua_newuserdatauv(L, sizeof(Counter*), 0)) = &counter;
    // Registers the metatable under the name PlainSelf checks. The userdata stays below it on the
    // stack until lua_setmetatable attaches the one to the other.
    luaL_newmetatable(L, kPlainMeta);
    lua_pushcfunction(L, PlainIndex);
    lua_setfield(L, -2, "__index");
    lua_newtable(L);
    lua_pushcfunction(L, PlainAdd);
    lua_setfield(L, -2, "Add");
    // The stack here is userdata, metatable, methods; this pops the methods table into the
    // metatable, where PlainIndex looks for it.
    lua_setfield(L, -2, "methods");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "plain");
    lua_newtable(L);
    lua_pushcfunction(L, PlainSum);
    lua_setfield(L, -2, "Sum");
    lua_setglobal(L, "Plain");

    // The loops run inside Lua, so one host call covers n operations. The member and property
    // loops copy the object into a local first, which keeps its global lookup out of the loop.
    env.DoString(R"(
      local Bound = host.Bench.Counter
      function bound_member(n) local o = bound for i = 1, n do o:Add(1) end end
      function plain_member(n) local o = plain for i = 1, n do o:Add(1) end end
      function bound_property(n) local o, s = bound, 0 for i = 1, n do s = s + o.value end return s end
      function plain_property(n) local o, s = plain, 0 for i = 1, n do s = s + o.value end return s end
      function bound_static(n) local s = 0 for i = 1, n do s = Bound.Sum(s, 1) end return s end
      function plain_static(n) local s = 0 for i = 1, n do s = Plain.Sum(s, 1) end return s end
      local total = 0
      function on_event(code) total = total + code end
    )");
  }
  // Declared before env and therefore destroyed after it: both globals in the Lua state refer to
  // this object by address.
  Counter counter;
  luabind::LuaEnv env;
};

// Built on the first call and shared by the benchmarks, which all call it before their timed loop,
// so setup is not measured.
Fixture& F() {
  static Fixture f;
  return f;
}

// The function is fetched once, outside the timing. Each iteration makes one host call for 1000
// operations, so a call costing 200 ns would add just 0.2 ns to each.
void RunLoop(benchmark::State& state, const char* fn) {
  auto run = F().env.GetGlobal<void(int)>(fn);
  for (auto _ : state) run(kCallsPerIteration);
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

void BM_MemberCall_Binding(benchmark::State& s) { RunLoop(s, "bound_member"); }
void BM_MemberCall_Plain(benchmark::State& s) { RunLoop(s, "plain_member"); }
void BM_PropertyGet_Binding(benchmark::State& s) { RunLoop(s, "bound_property"); }
void BM_PropertyGet_Plain(benchmark::State& s) { RunLoop(s, "plain_property"); }
void BM_StaticCall_Binding(benchmark::State& s) { RunLoop(s, "bound_static"); }
void BM_StaticCall_Plain(benchmark::State& s) { RunLoop(s, "plain_static"); }

// Host to Lua: a callback made from a Lua function, against lua_pcall of the same function by hand.
void BM_Callback_Binding(benchmark::State& state) {
  lua_State* L = F().env.State();
  lua_getglobal(L, "on_event");
  std::function<void(int)> cb = luabind::MakeCallback<void, int>(L, -1);
  // Popped only after MakeCallback has read the function at index -1; this restores the stack
  // height.
  lua_pop(L, 1);
  for (auto _ : state) {
    for (int i = 0; i < kCallsPerIteration; ++i) cb(1);
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
void BM_Callback_Plain(benchmark::State& state) {
  lua_State* L = F().env.State();
  lua_getglobal(L, "on_event");
  // luaL_ref pops the function and returns its registry key, so the stack is level again before
  // the loop.
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    for (int i = 0; i < kCallsPerIteration; ++i) {
      // lua_pcall consumes the function and its argument, so both are pushed again for each call.
      // Success leaves nothing behind; a failure leaves one error value, which is popped.
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pushinteger(L, 1);
      if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
  }
  // The library may enter this function several times on the same state; without the release each
  // entry would leave another registry slot taken.
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

// main builds its lookup keys from these names, as "BM_" + operation + "_Binding" or "_Plain", so
// a rename must be made in both places.
BENCHMARK(BM_MemberCall_Binding);
BENCHMARK(BM_MemberCall_Plain);
BENCHMARK(BM_PropertyGet_Binding);
BENCHMARK(BM_PropertyGet_Plain);
BENCHMARK(BM_StaticCall_Binding);
BENCHMARK(BM_StaticCall_Plain);
BENCHMARK(BM_Callback_Binding);
BENCHMARK(BM_Callback_Plain);

}  // namespace

int main(int argc, char** argv) {
  bench::InitializeInterleaved(argc, argv, 11);
  bench::RepetitionCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-14s %12s %12s %8s   (medians of %s)\n", "operation", "binding", "plain", "ratio", "repetitions");
  for (const char* op : {"MemberCall", "PropertyGet", "StaticCall", "Callback"}) {
    auto b = reporter.times.find(std::string("BM_") + op + "_Binding");
    auto p = reporter.times.find(std::string("BM_") + op + "_Plain");
    // A pair with one half missing, for example through a benchmark filter, gets no line.
    if (b == reporter.times.end() || p == reporter.times.end()) continue;
    // The runs report in ns per iteration.
    double nb = bench::Median(b->second) / kCallsPerIteration;
    // A median of 50000 ns per iteration becomes 50.0 ns per operation; against 60.0 ns for the
    // binding, the line ends in 1.20x.
    double np = bench::Median(p->second) / kCallsPerIteration;
    std::printf("%-14s %9.1f ns %9.1f ns %7.2fx\n", op, nb, np, nb / np);
  }
  benchmark::Shutdown();
  return 0;
}
