// `require` of 500 small modules through XLuaManager::CustomLoader from a real script bundle (map
// lookup, asset-cache lookup, XXTEA decode, compile, run) against luaL_loadbuffer + call of the same
// plain sources in memory. Prints ns per module and the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Player.h"
#include "framework/Lua/XLuaManager.h"
#include "tests/common/FrameStepper.h"
#include "tests/common/TempDir.h"
#include "tests/framework/Lua/ScriptBundle.h"

namespace {

constexpr int kModules = 500;

struct World {
  testing_support::TempDir dir;
  engine::Player player;
  // Initialised from player, so it must stay declared after it.
  testing_support::FrameStepper stepper{player};
  std::vector<std::string> names;
  std::vector<std::string> sources;
  bool ok = false;

  World() {
    std::map<std::string, std::string> scripts;
    for (int i = 0; i < kModules; ++i) {
      char name[32];
      // require takes the dotted name and the bundle the path, so the two formats must stay in
      // step: module 7 is "mods.m007" and "mods/m007.lua".
      std::snprintf(name, sizeof name, "mods.m%03d", i);
      char file[32];
      std::snprintf(file, sizeof file, "mods/m%03d.lua", i);
      std::string src = "local M = {id = " + std::to_string(i) +
                        "}\nfunction M.add(x) return x + M.id end\nfunction M.name() return 'm" + std::to_string(i) +
                        "' end\nreturn M\n";
      names.push_back(name);
      sources.push_back(src);
      scripts[file] = src;
    }
    // Pack reports success with an empty result, and Load runs only then. On failure ok stays
    // false and the require benchmark skips itself.
    ok = testing_support::ScriptBundle::Pack(dir.path(), scripts).empty() &&
         testing_support::ScriptBundle::Load(dir.path(), stepper);
  }
};

// Built on first use and never deleted, so no destructor of it runs at exit.
World& TheWorld() {
  static World* w = new World;  // one packed version for the whole run
  return *w;
}

// Zero means no result yet; main prints the ratio only when both are above zero, which also keeps
// the division valid.
double g_requireNs = 0, g_loadNs = 0;

void BM_RequireThroughCustomLoader(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("script bundle not loaded");
  lua_State* L = XLuaManager::Instance()->GetLuaEnv()->State();
  // The chunk returns a function, which stays on the stack. It clears each package.loaded entry
  // before require, since otherwise every pass after the first would only find the cached module.
  luaL_dostring(L,
                "return function(names) local loaded = package.loaded\n"
                "  for i = 1, #names do loaded[names[i]] = nil; require(names[i]) end end");
  lua_createtable(L, kModules, 0);
  for (int i = 0; i < kModules; ++i) {
    lua_pushstring(L, w.names[i].c_str());
    // Lua arrays start at 1, so names[0] goes to index 1 and the script's # operator sees all 500.
    lua_rawseti(L, -2, i + 1);
  }
  // From here the function sits at top - 1 and the names table at top. The loop pushes copies of
  // both, because lua_pcall consumes what it is given.
  const int top = lua_gettop(L);
  for (auto _ : state) {
    lua_pushvalue(L, top - 1);
    lua_pushvalue(L, top);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
  }
  // Drops the function, the table and an error message if one was left, so the shared state gets
  // its stack back as it was.
  lua_settop(L, top - 2);
  state.SetItemsProcessed(state.iterations() * kModules);
  // kIsRate divides the module count by the time and kInvert turns that over, giving seconds per
  // module despite the counter's name; ReportRuns scales it to ns.
  state.counters["ns_per_module"] = benchmark::Counter(static_cast<double>(state.iterations() * kModules),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs in a Lua state of its own, created and closed outside the timed loop. It shares only the
// names and source texts with the other benchmark.
void BM_LoadbufferPlainSources(benchmark::State& state) {
  World& w = TheWorld();
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  for (auto _ : state) {
    for (int i = 0; i < kModules; ++i) {
      const std::string& src = w.sources[i];
      if (luaL_loadbuffer(L, src.data(), src.size(), w.names[i].c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        break;
      }
      // Each chunk returns its module table; popping it keeps the stack level over the 500
      // modules.
      lua_pop(L, 1);
    }
  }
  lua_close(L);
  state.SetItemsProcessed(state.iterations() * kModules);
  state.counters["ns_per_module"] = benchmark::Counter(static_cast<double>(state.iterations() * kModules),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RequireThroughCustomLoader)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadbufferPlainSources)->Unit(benchmark::kMicrosecond);

// Collects ns per module of both runs for the closing ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Single runs have an empty aggregate name and pass too; a later match overwrites an earlier
      // one.
      if (!r.aggregate_name.empty() && r.aggregate_name != "mean") continue;  // repetitions: the means
      auto it = r.counters.find("ns_per_module");
      if (it == r.counters.end()) continue;
      // 0.000002 seconds per module becomes 2000 ns.
      const double ns = it->second.value * 1e9;
      // The runs are told apart by these parts of the benchmark function names, so a rename must
      // keep them.
      if (r.benchmark_name().find("CustomLoader") != std::string::npos) g_requireNs = ns;
      if (r.benchmark_name().find("Loadbuffer") != std::string::npos) g_loadNs = ns;
    }
    // The base class still prints the usual table.
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_requireNs > 0 && g_loadNs > 0) {
    std::printf(
        "require through CustomLoader: %.0f ns/module; luaL_loadbuffer of plain sources: %.0f ns/module; "
        "ratio %.2f\n",
        g_requireNs, g_loadNs, g_requireNs / g_loadNs);
  }
  benchmark::Shutdown();
  return 0;
}
