// The cost of an idle frame of the headless player, and the heap allocations it makes (goal: none),
// beside a plain loop over as many heap objects making the same virtual calls (FixedUpdate by the
// same fixed-step accumulator, Update, LateUpdate). Allocations are counted by replacing the global
// operator new for this executable. The repetitions are interleaved; the last line is
// "engine: ratio R (min-max)": the median idle frame over the median plain loop, and the spread of the
// per-repetition ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"

#include "bench/common/CountingNew.h"
#include "bench/common/Interleaved.h"
#include "bench/engine/PlainLoop.h"

namespace {

constexpr double kStep = 1.0 / 60, kFixedStep = 0.02;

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
  for (int i = 0; i < 3; ++i) player.Step(kStep);  // Start and first steps done
  const long long before = bench::allocations.load();
  long long frames = 0;
  for (auto _ : state) {
    player.Step(kStep);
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

// The peer: the same three virtual calls on objects allocated one by one, walked from a vector.
struct PlainIdle final : bench::PlainBehaviour {
  int n = 0;
  void Update() override { benchmark::DoNotOptimize(++n); }
  void LateUpdate() override { benchmark::DoNotOptimize(n); }
  void FixedUpdate() override { benchmark::DoNotOptimize(n); }
};

void BM_PlainLoop(benchmark::State& state) {
  std::vector<std::unique_ptr<bench::PlainBehaviour>> objects;
  for (int i = 0; i < state.range(0); ++i) objects.push_back(std::make_unique<PlainIdle>());
  double accumulator = 0;
  for (auto _ : state) bench::PlainFrame(objects, accumulator, kStep, kFixedStep);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_IdleFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameWithRoutines)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameWithTimers)->Arg(1000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  bench::InitializeInterleaved(argc, argv, 9);
  bench::RepetitionCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto frame = reporter.times.find("BM_IdleFrame");
  const auto plain = reporter.times.find("BM_PlainLoop");
  if (frame == reporter.times.end() || plain == reporter.times.end()) return 0;  // filtered out
  // Repetition i of one ran near repetition i of the other: their ratios give the spread.
  std::vector<double> ratios;
  for (std::size_t i = 0; i < std::min(frame->second.size(), plain->second.size()); ++i)
    ratios.push_back(frame->second[i] / plain->second[i]);
  const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("idle frame, 1000 behaviours: %.2f us; plain loop: %.2f us (medians of %zu repetitions)\n",
              bench::Median(frame->second), bench::Median(plain->second), ratios.size());
  std::printf("engine: ratio %.2f (%.2f-%.2f)\n", bench::Median(frame->second) / bench::Median(plain->second), *lo,
              *hi);
  return 0;
}
