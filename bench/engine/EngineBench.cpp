// The cost of an idle frame of the headless player, and the heap allocations it makes (goal: none).
// Allocations are counted by replacing the global operator new for this executable.
#include <benchmark/benchmark.h>


#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"

#include "bench/common/CountingNew.h"

namespace {

// A behaviour with every per-frame call overridden, doing nothing.
struct Idle : engine::Behaviour {
  int n = 0;
  void Update() override { benchmark::DoNotOptimize(++n); }
  void LateUpdate() override { benchmark::DoNotOptimize(n); }
  void FixedUpdate() override { benchmark::DoNotOptimize(n); }
};

engine::Routine Waiting() {
  for (;;) co_await engine::NextFrame{};
}

void IdleFrame(benchmark::State& state, bool withRoutines, bool withTimers) {
  const int count = static_cast<int>(state.range(0));
  engine::Player player;
  for (int i = 0; i < count; ++i) {
    auto* b = engine::GameObject::Create("Idle")->AddComponent<Idle>();
    if (withRoutines) b->StartCoroutine(Waiting());
    if (withTimers) b->InvokeRepeating([] {}, 1.0, 1.0);
  }
  for (int i = 0; i < 3; ++i) player.Step(1.0 / 60);  // Start and first steps done
  const long long before = bench::allocations.load();
  long long frames = 0;
  for (auto _ : state) {
    player.Step(1.0 / 60);
    ++frames;
  }
  const long long allocs = bench::allocations.load() - before;
  state.counters["allocs/frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0;
  state.counters["behaviours"] = count;
  state.SetItemsProcessed(frames * count);
}

void BM_IdleFrame(benchmark::State& s) { IdleFrame(s, false, false); }
void BM_IdleFrameWithRoutines(benchmark::State& s) { IdleFrame(s, true, false); }
void BM_IdleFrameWithTimers(benchmark::State& s) { IdleFrame(s, false, true); }

}  // namespace

BENCHMARK(BM_IdleFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameWithRoutines)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameWithTimers)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
