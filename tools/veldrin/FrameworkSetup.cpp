#include "tools/veldrin/FrameworkSetup.h"

#include <chrono>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Player.h"
#include "framework/AssetBundles/AssetBundleManager.h"
#include "framework/Lua/XLuaManager.h"

namespace veldrin_tool {

bool StepUntil(engine::Player& player, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStepLimitSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline || !player.Step(1.0 / 60)) return false;
    // Bundle and file reads finish on worker threads; give them the core between frames.
    std::this_thread::yield();
  }
  return true;
}

bool InitializeResources(engine::Player& player, const std::string& streamingAssets) {
  engine::Application::set_streamingAssetsPath(streamingAssets);
  auto* mgr = AssetBundles::AssetBundleManager::Instance();
  engine::Coroutine init = mgr->StartCoroutine(mgr->Initialize());
  return StepUntil(player, [&] { return init.isDone(); });
}

bool LoadScriptBundle(engine::Player& player) {
  auto* mgr = AssetBundles::AssetBundleManager::Instance();
  const std::string name = XLuaManager::Instance()->AssetbundleName();
  mgr->SetAssetBundleResident(name, true);
  AssetBundles::BaseAssetBundleAsyncLoader* loader = mgr->LoadAssetBundleAsync(name);
  const bool done = StepUntil(player, [&] { return loader->isDone(); });
  loader->Dispose();
  // A bundle that failed to load sits in the cache as null: loaded in name only.
  return done && mgr->GetAssetBundleCache(name) != nullptr;
}

std::string ReadPackagedText(engine::Player& player, const std::string& file) {
  AssetBundles::ResourceWebRequester* request =
      AssetBundles::AssetBundleManager::Instance()->RequestAssetFileAsync(file, true);
  if (request == nullptr) return "";
  const bool done = StepUntil(player, [&] { return request->isDone(); });
  if (!done) return "";  // still queued: the manager keeps it, so it is not disposed
  std::string text = request->text();
  request->Dispose();
  return text;
}

}  // namespace veldrin_tool
