// Resource manager costs: loading 200 bundles with dependencies and caching their assets (against
// reading the same files whole), the per-frame cost of the manager when idle and with 1,000 loaders in
// flight, and the script-name hash.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Player.h"
#include "framework/AssetBundles/AssetBundleManager.h"
#include "framework/AssetBundles/CoreUtility.h"
#include "framework/Common/Logger.h"
#include "tools/veldrin-pack/Packer.h"

namespace fs = std::filesystem;
using AssetBundles::AssetBundleManager;

namespace {

constexpr int kShared = 20;
constexpr int kBundles = 200;  // kShared shared sprite bundles + 180 prefab bundles that use them

// Creates the parent folders first, because an ofstream does not make them, and replaces a file
// that already exists; binary mode keeps the bytes as given.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A packed resource version in a temporary folder: 20 sprite bundles and 180 bundles each holding a
// prefab that uses two of the sprites, plus a text asset.
struct Version {
  // The process id keeps runs going on at the same time in separate folders.
  fs::path root = fs::temp_directory_path() / ("veldrin-bench-" + std::to_string(getpid()));
  std::vector<std::string> prefabs;
  std::vector<fs::path> files;
  Version() {
    fs::path src = root / "src", pkg = src / "Assets/AssetsPackage";
    std::string rules;
    for (int i = 0; i < kShared; ++i) {
      // Each icon repeats one letter, 'a' for s0 up to 't' for s19, so no two shared files have
      // the same content.
      Write(pkg / ("Shared/s" + std::to_string(i) + "/icon.png"), std::string(4096, static_cast<char>('a' + i % 26)));
      rules += "bundle Shared/s" + std::to_string(i) + "\n";
    }
    for (int i = 0; i < kBundles - kShared; ++i) {
      std::string dir = "Views/v" + std::to_string(i);
      std::string prefab = dir + "/View.prefab";
      // The offset of 7 keeps the two sprites different: prefab 15 uses s15 and s2. Over 180
      // prefabs each sprite folder is named 18 times, 9 as sprite and 9 as alt.
      Write(pkg / prefab, R"({"name":"V","components":[{"type":"Image","properties":{"sprite":"Shared/s)" +
                              std::to_string(i % kShared) + R"(/icon.png","alt":"Shared/s)" +
                              std::to_string((i + 7) % kShared) + R"(/icon.png"}}]})");
      Write(pkg / (dir + "/notes.txt"), std::string(2048, 'n'));
      rules += "bundle " + dir + "\n";
      // Kept relative to AssetsPackage, the form LoadAssetAsync is given later.
      prefabs.push_back(prefab);
    }
    Write(src / "rules.txt", rules);
    veldrin::pack::PackOptions o;
    o.source = src.string();
    o.out = (root / "streaming/AssetBundles").string();
    auto r = veldrin::pack::Pack(o);
    // A failed pack throws out of the constructor, so no benchmark measures a half-built version.
    if (!r.ok) throw std::runtime_error(r.error);
    for (const auto& name : r.bundles) files.push_back(root / "streaming/AssetBundles" / name);
  }
  // Removes sources, packed output and the persistent folder together, as they all lie under root.
  ~Version() { fs::remove_all(root); }
};

// Packs on the first call and returns the same object afterwards. Callers fetch it before their
// timed loop, so packing is not measured; the static's destructor deletes the folder at exit.
Version& TheVersion() {
  static Version v;
  return v;
}

// Tests done before stepping, so a condition that already holds costs no frame.
template <class F>
void StepUntil(engine::Player& player, F done) {
  while (!done()) player.Step(0);
}

// Blocks until the manager's Initialize coroutine has finished; the steps of the player are what
// move it forward.
void Initialize(engine::Player& player, AssetBundleManager* mgr) {
  auto co = mgr->StartCoroutine(mgr->Initialize());
  StepUntil(player, [&] { return co.isDone(); });
}

void BM_LoadBundlesWithDependenciesAndCache(benchmark::State& state) {
  Version& v = TheVersion();
  engine::Console::set_printing(false);
  // Both paths are set before Initialize runs. The streaming path is the parent of the
  // AssetBundles folder the packer wrote to.
  engine::Application::set_streamingAssetsPath((v.root / "streaming").string());
  engine::Application::set_persistentDataPath((v.root / "persistent").string());
  engine::Player player;
  AssetBundleManager* mgr = AssetBundleManager::Instance();
  Initialize(player, mgr);
  for (auto _ : state) {
    std::vector<AssetBundles::BaseAssetAsyncLoader*> loaders;
    // All 180 loads are requested before the first step, so the time is that of a batch and not of
    // single loads in turn.
    for (const auto& p : v.prefabs) loaders.push_back(mgr->LoadAssetAsync(p));
    // Stops at the first unfinished loader, which keeps the polling inside the timed part short.
    StepUntil(player, [&] {
      for (auto* l : loaders) {
        if (!l->isDone()) return false;
      }
      return true;
    });
    // SkipWithError does not leave this loop, so the remaining loaders are still disposed before
    // Cleanup runs.
    for (auto* l : loaders) {
      if (!l->asset) state.SkipWithError("asset missing");
      l->Dispose();
    }
    // Cleanup and the new Initialize stay out of the time. They put the manager back to a freshly
    // initialized state, so a later iteration does not profit from what an earlier one loaded.
    state.PauseTiming();
    auto co = mgr->StartCoroutine(mgr->Cleanup());
    StepUntil(player, [&] { return co.isDone(); });
    Initialize(player, mgr);
    state.ResumeTiming();
  }
  state.counters["bundles"] = kBundles;
  Logger::ResetReportState();
}
// Real time also counts waiting and work on other threads, which the CPU time of the main thread
// would leave out.
BENCHMARK(BM_LoadBundlesWithDependenciesAndCache)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadTheSameFilesWhole(benchmark::State& state) {
  Version& v = TheVersion();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& f : v.files) {
      std::ifstream in(f, std::ios::binary);
      // The extra parentheses keep this from being parsed as a function declaration. Stream buffer
      // iterators copy every byte, including whitespace.
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      total += bytes.size();
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadTheSameFilesWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ManagerFrameIdle(benchmark::State& state) {
  engine::Player player;
  AssetBundleManager* mgr = AssetBundleManager::Instance();
  // Calls Update directly rather than stepping the player, so only the manager's own work is
  // timed.
  for (auto _ : state) mgr->Update();
}
BENCHMARK(BM_ManagerFrameIdle);

// 1,000 bundle loaders waiting on requests to a loopback port that accepts connections and never
// answers, so every frame walks all of them.
void BM_ManagerFrameWith1000LoadersInFlight(benchmark::State& state) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port is still zero from the initializer, so the system picks a free one; getsockname then
  // reads it back into addr for the URL.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // accept is not called: the kernel completes the handshakes itself, and the backlog of 64 leaves
  // ample room for the five requests started below.
  listen(fd, 64);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  engine::Console::set_printing(false);
  engine::Application::set_streamingAssetsPath("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
  fs::path persistent = fs::temp_directory_path() / ("veldrin-bench-empty-" + std::to_string(getpid()));
  engine::Application::set_persistentDataPath(persistent.string());
  {
    // The inner scope destroys the player before the listening socket is closed.
    engine::Player player;
    AssetBundleManager* mgr = AssetBundleManager::Instance();
    std::vector<AssetBundles::BaseAssetBundleAsyncLoader*> loaders;
    for (int i = 0; i < 1000; ++i)
      loaders.push_back(mgr->LoadAssetBundleAsync("never/b" + std::to_string(i) + ".assetbundle"));
    mgr->Update();  // starts the first five requests
    for (auto _ : state) mgr->Update();
    // Read after the loop, so the counters show whether the requests were still pending when
    // timing ended.
    state.counters["running"] = static_cast<double>(mgr->runningRequestCount());
    state.counters["queued"] = static_cast<double>(mgr->queuedRequestCount());
  }
  close(fd);
  Logger::ResetReportState();
}
BENCHMARK(BM_ManagerFrameWith1000LoadersInFlight);

void BM_pathMapper(benchmark::State& state) {
  std::string path = "Common/Main.lua";
  for (auto _ : state) benchmark::DoNotOptimize(CoreLib::CoreUtility::pathMapper(path));
}
BENCHMARK(BM_pathMapper);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be global.
BENCHMARK_MAIN();
