// BattleUtils' setters: one shared property block reused for every call, against a fresh block per
// call (what the sharing saves), and the same setters called from Lua with plain numbers. Counts heap
// allocations per call: C++ allocations by replacing the global operator new, Lua's by wrapping the
// state's allocator. Goal: none per call once the block has grown.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/SpriteRenderer.h"
#include "framework/Launch/LuaExports.h"
#include "framework/UI/BattleUtils.h"
#include "luabind/LuaEnv.h"

#include "bench/common/CountingNew.h"

namespace {

// A renderer with a few overrides already set, as a unit in battle would carry.
struct Scene {
  engine::Player player;
  engine::SpriteRenderer* renderer;
  Scene() {
    engine::GameObject* go = engine::GameObject::Create("Unit");
    renderer = go->AddComponent<engine::SpriteRenderer>();
    renderer->set_sharedMaterial(std::make_shared<engine::Material>("Shared"));
    BattleUtils::SetRendererMaterialPropertyBlockColor2(*renderer, "_Tint", 1, 1, 1, 1);
    BattleUtils::SetRendererMaterialPropertyBlockInt(*renderer, "_Frame", 0);
    BattleUtils::SetRendererMaterialPropertyBlockFloat(*renderer, "_Alpha", 1);
  }
};

// `started` runs after the warm-up calls, right before the measured ones.
template <class F, class G>
void Measure(benchmark::State& state, F&& call, G&& started) {
  for (int i = 0; i < 16; ++i) call(i);  // storage grown, names known
  started();
  const long long before = bench::allocations.load();
  long long calls = 0;
  for (auto _ : state) call(static_cast<int>(++calls));
  const long long allocs = bench::allocations.load() - before;
  state.counters["allocs/call"] = calls ? static_cast<double>(allocs) / static_cast<double>(calls) : 0;
  state.SetItemsProcessed(calls);
}
template <class F>
void Measure(benchmark::State& state, F&& call) {
  Measure(state, std::forward<F>(call), [] {});
}

void BM_SharedBlockFloat(benchmark::State& state) {
  Scene s;
  Measure(state, [&](int i) {
    BattleUtils::SetRendererMaterialPropertyBlockFloat(*s.renderer, "_Alpha", static_cast<float>(i & 7) / 8);
  });
}

void BM_FreshBlockFloat(benchmark::State& state) {
  Scene s;
  Measure(state, [&](int i) {
    engine::MaterialPropertyBlock block;  // what each call would cost without the shared block
    s.renderer->GetPropertyBlock(block);
    block.SetFloat(engine::Shader::PropertyToID("_Alpha"), static_cast<float>(i & 7) / 8);
    s.renderer->SetPropertyBlock(block);
  });
}

// Counts the Lua state's own allocations.
struct CountingAlloc {
  lua_Alloc inner;
  void* ud;
  long long count = 0;
  static void* Fn(void* self, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* c = static_cast<CountingAlloc*>(self);
    if (nsize > 0 && (ptr == nullptr || nsize > osize)) ++c->count;
    return c->inner(c->ud, ptr, osize, nsize);
  }
};

void LuaCalls(benchmark::State& state, const char* body) {
  Scene s;
  auto env = std::make_unique<luabind::LuaEnv>();
  lua_State* L = env->State();
  LuaExports::RegisterAll(L);
  luabind::Push(L, s.renderer);
  lua_setglobal(L, "renderer");
  luabind::Push(L, s.renderer->gameObject()->transform());
  lua_setglobal(L, "trans");
  env->DoString(std::string("local B = host.BattleUtils\nfunction step(i)\n") + body + "\nend");
  lua_gc(L, LUA_GCSTOP);  // garbage would be collected later; count what each call makes
  CountingAlloc counter{nullptr, nullptr};
  counter.inner = lua_getallocf(L, &counter.ud);
  lua_setallocf(L, &CountingAlloc::Fn, &counter);
  lua_getglobal(L, "step");
  const int fn = lua_gettop(L);
  long long luaBefore = 0;
  Measure(
      state,
      [&](int i) {
        lua_pushvalue(L, fn);
        lua_pushinteger(L, i);
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
          state.SkipWithError(lua_tostring(L, -1));
          lua_pop(L, 1);
        }
      },
      [&] { luaBefore = counter.count; });
  const double calls = static_cast<double>(state.iterations());
  state.counters["lua allocs/call"] = calls > 0 ? static_cast<double>(counter.count - luaBefore) / calls : 0;
  lua_setallocf(L, counter.inner, counter.ud);
  lua_settop(L, 0);
  lua_gc(L, LUA_GCRESTART);
}

void BM_LuaSetFloat(benchmark::State& state) {
  LuaCalls(state, "B.SetRendererMaterialPropertyBlockFloat(renderer, '_Alpha', (i % 8) / 8)");
}
void BM_LuaSetColor2(benchmark::State& state) {
  LuaCalls(state, "B.SetRendererMaterialPropertyBlockColor2(renderer, '_Tint', 1, 0.5, 0.25, 1)");
}
void BM_LuaSetLocalPosition(benchmark::State& state) { LuaCalls(state, "B.SetLocalPosition(trans, i, 2, 3)"); }

}  // namespace

BENCHMARK(BM_SharedBlockFloat);
BENCHMARK(BM_FreshBlockFloat);
BENCHMARK(BM_LuaSetFloat);
BENCHMARK(BM_LuaSetColor2);
BENCHMARK(BM_LuaSetLocalPosition);

BENCHMARK_MAIN();
