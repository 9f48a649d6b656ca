// Real script bundles for the Lua host tests and benchmarks: packs a folder of Lua scripts with the pack
// code into a resource version under <root>/streaming/AssetBundles, points the application's folders
// there, runs AssetBundleManager::Initialize and loads the script bundle (resident) into the asset cache,
// as the launcher does. Header-only; main thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "engine/core/Application.h"
#include "framework/AssetBundles/AssetBundleManager.h"
#include "framework/Launch/LuaExports.h"
#include "framework/Lua/XLuaManager.h"
#include "tests/common/FrameStepper.h"
#include "tests/common/TempDir.h"
#include "tools/veldrin-pack/Packer.h"

namespace testing_support {

class ScriptBundle {
 public:
  // Writes the scripts (path under the scripts folder -> text) and packs them; `key` empty: the build
  // setting. Answers the pack error, empty on success.
  static std::string Pack(const std::filesystem::path& root, const std::map<std::string, std::string>& scripts,
                          const std::string& key = {}) {
    const auto source = root / "source";
    std::filesystem::create_directories(source / "Assets" / "AssetsPackage");
    WriteFile(source / "rules.txt", "");
    for (const auto& [path, text] : scripts) {
      std::filesystem::create_directories((source / "Lua" / path).parent_path());
      WriteFile(source / "Lua" / path, text);
    }
    veldrin::pack::PackOptions o;
    o.source = source.string();
    o.out = (root / "streaming" / "AssetBundles").string();
    o.scriptKey = key;
    const veldrin::pack::PackResult r = veldrin::pack::Pack(o);
    return r.ok ? std::string() : r.error;
  }

  // Initializes the resource manager on the packed version, brings up the Lua manager with every
  // exported type and loads the script bundle. Answers false when a step did not finish.
  static bool Load(const std::filesystem::path& root, FrameStepper& stepper) {
    engine::Application::set_streamingAssetsPath((root / "streaming").string());
    engine::Application::set_persistentDataPath((root / "persistent").string());
    auto* mgr = AssetBundles::AssetBundleManager::Instance();
    engine::Coroutine init = mgr->StartCoroutine(mgr->Initialize());
    if (!stepper.StepUntil([&] { return init.isDone(); })) return false;
    XLuaManager::SetExportRegistration(&LuaExports::RegisterAll);
    const std::string name = XLuaManager::Instance()->AssetbundleName();
    mgr->SetAssetBundleResident(name, true);
    AssetBundles::BaseAssetBundleAsyncLoader* loader = mgr->LoadAssetBundleAsync(name);
    const bool done = stepper.StepUntil([&] { return loader->isDone(); });
    loader->Dispose();
    return done && mgr->IsAssetBundleLoaded(name);
  }
};

}  // namespace testing_support
