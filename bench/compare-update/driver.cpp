// Runs one resource update through AssetbundleUpdater: the packaged root PACKAGED (the old version),
// the persistent folder PERSISTENT, the new version served at RES_URL with resource version VERSION.
// Frames are stepped without a cap. --no-flush: the files and the switch-over do not wait for the disk.
// Prints "ours: <seconds> s <bundles> bundles <bytes> bytes <frames> frames mean <us> us p99 <us> us
// worst <us> us idle <KiB> KiB": the update's time, what it installed, the frame times during it, and
// the resident memory of the client before it began. Exit status 1 when the update did not complete.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "framework/AssetBundles/AssetBundleManager.h"
#include "framework/AssetBundles/AssetBundleUtility.h"
#include "framework/Common/URLSetting.h"
#include "framework/Launch/LuaExports.h"
#include "framework/Lua/XLuaManager.h"
#include "framework/Update/AssetbundleUpdater.h"
#include "framework/Update/UpdateStaging.h"

namespace {

engine::Player::RunStats frames;

bool RunToEnd(engine::Player& player, engine::Behaviour& owner, engine::Routine routine) {
  auto co = owner.StartCoroutine(std::move(routine));
  while (!co.isDone()) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool more = player.Step(0);
    frames.Add(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (!more) return false;
  }
  return true;
}

// The resident set of this process now, in KiB (0 when unknown).
long ResidentKib() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  const bool noFlush = argc == 6 && std::string(argv[5]) == "--no-flush";
  if (argc != 5 && !noFlush) {
    std::fprintf(stderr, "usage: compare_update_driver PACKAGED PERSISTENT RES_URL VERSION [--no-flush]\n");
    return 2;
  }
  UpdateStaging::flushToDisk = !noFlush;
  engine::Application::set_streamingAssetsPath(argv[1]);
  engine::Application::set_persistentDataPath(argv[2]);
  engine::Player player;
  auto* mgr = AssetBundles::AssetBundleManager::Instance();
  if (!RunToEnd(player, *mgr, mgr->Initialize())) return 1;
  XLuaManager::SetExportRegistration(&LuaExports::RegisterAll);
  XLuaManager::Instance()->Startup();
  auto* updater = engine::GameObject::Create("UILaunch")->AddComponent<AssetbundleUpdater>();
  player.Step(0);

  URLSetting::SERVER_RESOURCE_URL = argv[3];
  updater->serverResVersion = argv[4];
  const long idleKib = ResidentKib();
  frames = {};
  const auto start = std::chrono::steady_clock::now();
  if (!RunToEnd(player, *updater, updater->CheckGameUpdate(false))) return 1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::uintmax_t bytes = 0;
  std::error_code ec;
  for (const auto& name : updater->hostManifest.GetAllAssetBundleNames()) {
    const auto size = std::filesystem::file_size(AssetBundles::AssetBundleUtility::GetPersistentDataPath(name), ec);
    if (!ec) bytes += size;
  }
  std::printf("ours: %.3f s %d bundles %ju bytes %lld frames mean %.1f us p99 %.1f us worst %.1f us idle %ld KiB\n",
              seconds, updater->finishedDownloadCount, bytes, static_cast<long long>(frames.frames),
              frames.meanFrameSeconds() * 1e6, frames.percentileSeconds(0.99) * 1e6, frames.worstSeconds * 1e6,
              idleKib);
  const bool complete = updater->clientResVersion == argv[4] &&
                        updater->finishedDownloadCount == updater->totalDownloadCount &&
                        updater->totalDownloadCount > 0;
  return complete ? 0 : 1;
}
