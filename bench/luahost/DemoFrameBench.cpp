// The demo game's frame over 10,000 frames: the bundled demo packed into a resource version, the script
// bundle loaded resident, Common.Main run and GameMain started as the launcher does, then one
// Player::Step per iteration. Two runs of the same world, one after the other:
//   shipped:           the frame as it runs in the client (housekeeping step, full collection every
//                      100th frame);
//   collector_stopped: the same frame with the Lua collector stopped and the Lua manager's per-frame
//                      step switched off, the floor the frame's collection work is measured against.
// Counters: the Lua heap (KiB) at its largest and at the end of the run. The demo's `print` is a
// no-op here, so the figures leave console output out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/Player.h"
#include "framework/Lua/XLuaManager.h"
#include "tests/common/FrameStepper.h"
#include "tests/common/TempDir.h"
#include "tests/framework/Lua/ScriptBundle.h"
#include "tools/veldrin-pack/Packer.h"

namespace {

constexpr int kFrames = 10'000;

struct Demo {
  testing_support::TempDir dir;
  engine::Player player;
  testing_support::FrameStepper stepper{player};
  bool ok = false;

  Demo() {
    veldrin::pack::PackOptions o;
    o.source = (testing_support::SourceDir() / "demo").string();
    o.out = (dir.path() / "streaming" / "AssetBundles").string();
    if (!veldrin::pack::Pack(o).ok || !testing_support::ScriptBundle::Load(dir.path(), stepper)) return;
    XLuaManager* lua = XLuaManager::Instance();
    lua->OnInit();
    lua->StartHotfix(false);
    lua->StartGame();
    lua->SafeDoString("print = function() end; GameMain.playFrames = math.huge");
    stepper.Step(300);  // config texts loaded, a few full collections behind
    ok = lua->HasGameStart();
  }
  lua_State* L() const { return XLuaManager::Instance()->GetLuaEnv()->State(); }
  double HeapKiB() const { return lua_gc(L(), LUA_GCCOUNT) + lua_gc(L(), LUA_GCCOUNTB) / 1024.0; }
};

Demo& TheDemo() {
  static Demo* demo = new Demo;  // one world for the whole run
  return *demo;
}

void DemoFrame(benchmark::State& state, bool collectorStopped) {
  Demo& d = TheDemo();
  if (!d.ok) return state.SkipWithError("the demo did not start");
  XLuaManager* lua = XLuaManager::Instance();
  if (collectorStopped) {
    lua_gc(d.L(), LUA_GCSTOP);
    lua->set_enabled(false);
  }
  double most = 0;
  for (auto _ : state) {
    d.player.Step(1.0 / 60);
    most = std::max(most, d.HeapKiB());
  }
  state.counters["heap_kib_max"] = most;
  state.counters["heap_kib_end"] = d.HeapKiB();
  lua->set_enabled(true);
  lua_gc(d.L(), LUA_GCRESTART);
  lua_gc(d.L(), LUA_GCCOLLECT);
}

void BM_DemoFrame_shipped(benchmark::State& state) { DemoFrame(state, false); }
void BM_DemoFrame_collector_stopped(benchmark::State& state) { DemoFrame(state, true); }

}  // namespace

BENCHMARK(BM_DemoFrame_shipped)->Iterations(kFrames)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DemoFrame_collector_stopped)->Iterations(kFrames)->Repetitions(3)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
