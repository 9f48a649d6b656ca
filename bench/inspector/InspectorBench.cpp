// The frame of a scene with 1,000 idle behaviours, a launch screen (status text and bar), the Lua
// environment and two socket clients: without an inspector, with one attached that nobody looks at,
// and with one whose page polls /state.json four times a second as the browser does (a thread here).
// Frames run uncapped, so the copies (at most five a second) spread over many frames; BM_Capture gives
// the cost of one copy, which at 60 frames a second falls on one frame in twelve.
// Last run (Release, 2 cores, shared machine; median of 3 repetitions of 3 s):
//   without an inspector        3.60 us a frame
//   attached, nobody looking    3.68 us (+0.08 us: one clock read and a store per frame)
//   a page polling 4 times/s    3.76 us (+0.16 us spread over ~280k frames/s; 5.0 copies/s)
//   one copy (3.6 KB of JSON)   26 us, so at 60 frames a second one frame in twelve pays 26 us
//                               (about 2.2 us a frame on average, 0.13 ms of main-thread time a second)
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "framework/Lua/XLuaManager.h"
#include "framework/Networks/HjTcpNetwork.h"
#include "tools/veldrin/Inspector.h"

namespace {

constexpr double kStep = 1.0 / 60;

struct Idle : engine::Behaviour {
  int n = 0;
  void Update() override { benchmark::DoNotOptimize(++n); }
};

struct Scene {
  engine::Player player;
  std::unique_ptr<Networks::HjTcpNetwork> a = std::make_unique<Networks::HjTcpNetwork>(1024, 4096);
  std::unique_ptr<Networks::HjTcpNetwork> b = std::make_unique<Networks::HjTcpNetwork>(1024, 4096);
  Scene() {
    for (int i = 0; i < 1000; ++i) engine::GameObject::Create("Idle")->AddComponent<Idle>();
    engine::GameObject* layer = engine::GameObject::Create("LuanchLayer");
    layer->SetParent(engine::GameObject::Create("UIRoot"));
    engine::GameObject* screen = engine::GameObject::Create("UILaunch");
    screen->SetParent(layer);
    engine::GameObject* content = engine::GameObject::Create("ContentRoot");
    content->SetParent(screen);
    engine::GameObject* desc = engine::GameObject::Create("LoadingDesc");
    desc->SetParent(content);
    desc->AddComponent<engine::Text>()->text = "正在更新资源";
    engine::GameObject* bar = engine::GameObject::Create("SliderBar");
    bar->SetParent(content);
    bar->AddComponent<engine::Slider>()->set_normalizedValue(0.4f);
    XLuaManager::Instance()->Startup();
    for (int i = 0; i < 3; ++i) player.Step(kStep);
  }
};

// Polls like the page: one request, then a quarter of a second.
class Page {
 public:
  explicit Page(int port)
      : thread_([this, port] {
          httplib::Client c("127.0.0.1", port);
          while (!stop_) {
            if (auto r = c.Get("/state.json"); r && r->status == 200) bytes_ = r->body.size();
            for (int i = 0; i < 25 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~Page() {
    stop_ = true;
    thread_.join();
  }
  std::size_t bytes() const { return bytes_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> bytes_{0};
  std::thread thread_;
};

enum class Mode { None, Nobody, Page };

void Frame(benchmark::State& state, Mode mode) {
  Scene s;
  veldrin_tool::Inspector inspector;
  std::unique_ptr<Page> page;
  if (mode != Mode::None) {
    std::string error;
    if (!inspector.Start(0, error)) return state.SkipWithError(error.c_str());
    inspector.Attach(s.player);
  }
  if (mode == Mode::Page) page = std::make_unique<Page>(inspector.port());
  const auto begun = std::chrono::steady_clock::now();
  long long frames = 0;
  for (auto _ : state) {
    s.player.Step(kStep);
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  state.counters["copies/s"] = seconds > 0 ? static_cast<double>(inspector.copies()) / seconds : 0;
  if (page) state.counters["json bytes"] = static_cast<double>(page->bytes());
  inspector.Detach();
  state.SetItemsProcessed(frames);
}

void BM_FrameWithoutInspector(benchmark::State& state) { Frame(state, Mode::None); }
void BM_FrameInspectorNobodyLooking(benchmark::State& state) { Frame(state, Mode::Nobody); }
void BM_FrameInspectorPageOpen(benchmark::State& state) { Frame(state, Mode::Page); }

void BM_Capture(benchmark::State& state) {
  Scene s;
  veldrin_tool::InspectorState inspector;
  for (int i = 0; i < 300; ++i) inspector.RecordFrame(1e-4 * i);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string json = inspector.Capture(1.0);
    bytes = json.size();
    benchmark::DoNotOptimize(json);
  }
  state.counters["json bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_FrameWithoutInspector)->MinTime(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameInspectorNobodyLooking)->MinTime(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameInspectorPageOpen)->MinTime(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Capture)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
