/*
 * Creates the Lua environment, runs the script entry points in it, supplies module sources to
 * require and closes it again. Init creates the environment, OnInit runs the common script and
 * binds the updater, and StartGame lets scene loads and the quit reach the scripts from then on.
 * These steps share luaEnv: while it is null, the frame and scene callbacks do nothing. A require
 * inside a script comes back in through CustomLoader, which reads the asset cache.
 */
#include "framework/Lua/XLuaManager.h"

#include <algorithm>

#include "engine/assets/TextAsset.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "framework/AssetBundles/AssetBundleManager.h"
#include "framework/AssetBundles/AssetBundleUtility.h"
#include "framework/AssetBundles/CoreUtility.h"
#include "framework/Common/Logger.h"
#include "framework/Lua/LuaScriptFunction.h"
#include "framework/Lua/LuaUpdater.h"
#include "framework/Lua/Messenger.h"
#include "luabind/BuiltinModules.h"

void XLuaManager::Init() {
  assetbundleName_ = AssetBundles::AssetBundleUtility::AssetBundlePathToAssetBundleName(
      AssetBundles::AssetBundleUtility::PackagePathToAssetsPath(luaAssetbundleAssetName));
  InitLuaEnv();
}

void XLuaManager::InitLuaEnv() {
  // A constructor that throws and an environment without a state end alike, with luaEnv null. In
  // both cases an environment still held, such as one that Dispose failed to close, is gone
  // afterwards.
  try {
    luaEnv = std::make_unique<luabind::LuaEnv>();
  } catch (const std::exception&) {
    luaEnv.reset();
  }
  // Cleared ahead of the early return, so a failed creation does not leave the game marked as
  // started.
  hasGameStart_ = false;
  if (!luaEnv || !luaEnv->State()) {
    luaEnv.reset();
    Logger::LogError("InitLuaEnv null!!!");
    return;
  }
  luaEnv->AddLoader(&XLuaManager::CustomLoader);
  luaEnv->AddBuildin("pb", luabind::OpenPb);
  luaEnv->AddBuildin("rapidjson", luabind::OpenRapidjson);
  if (exportRegistration_) exportRegistration_(luaEnv->State());
}

void XLuaManager::OnInit() {
  if (!luaEnv) return;
  LoadScript(commonMainScriptName);
  // After a Restart the component may still be on the object; it is then reused and bound to the
  // new environment, so there is no second pump.
  LuaUpdater* updater = gameObject()->GetComponent<LuaUpdater>();
  if (!updater) updater = gameObject()->AddComponent<LuaUpdater>();
  luaUpdater_.reset(updater);
  updater->OnInit(luaEnv.get());
}

void XLuaManager::LogException(const std::string& message, const std::string& stackTrace) {
  Logger::LogError(std::string_view(std::string(bindingLayerName) + " exception : " + message + "\n " + stackTrace));
}

void XLuaManager::SafeDoString(const std::string& scriptContent) {
  if (!luaEnv) return;
  // LuaException comes first because it carries the script's stack trace; other exceptions are
  // logged with an empty one. A normal return therefore says nothing about success.
  try {
    luaEnv->DoString(scriptContent, "chunk");
  } catch (const luabind::LuaException& e) {
    LogException(e.Message(), e.StackTrace());
  } catch (const std::exception& e) {
    LogException(e.what(), "");
  }
}

void XLuaManager::LoadScript(const std::string& scriptName) { SafeDoString("require('" + scriptName + "')"); }

// require hands back the cached value of a module listed in package.loaded, so the entry is
// cleared to make the script run again. Modules it requires in turn stay cached.
void XLuaManager::ReloadScript(const std::string& scriptName) {
  SafeDoString("package.loaded['" + scriptName + "'] = nil");
  LoadScript(scriptName);
}

void XLuaManager::StartHotfix(bool restart) {
  if (!luaEnv) return;
  if (restart) {
    // Stop has to run while the old module is still in place, before the reload can replace
    // HotfixMain.
    StopHotfix();
    ReloadScript(hotfixMainScriptName);
  } else {
    LoadScript(hotfixMainScriptName);
  }
  SafeDoString("HotfixMain.Start()");
}

void XLuaManager::StopHotfix() { SafeDoString("HotfixMain.Stop()"); }

void XLuaManager::StartGame() {
  if (!luaEnv) return;
  LoadScript(gameMainScriptName);
  SafeDoString("GameMain.Start()");
  // Set even when one of the two calls above logged an error, since SafeDoString does not report
  // failure.
  hasGameStart_ = true;
}

void XLuaManager::Restart() {
  // Comes first because it needs the environment that Dispose closes.
  StopHotfix();
  Dispose();
  InitLuaEnv();
  OnInit();
}

void XLuaManager::Dispose() {
  if (LuaUpdater* updater = luaUpdater_.get()) updater->OnDispose();
  if (!luaEnv) return;
  try {
    // Script functions and tables the framework holds (messenger handlers, waiting callbacks) go first,
    // so that nothing outlives the environment.
    LuaScriptRef::ReleaseAll(luaEnv->State());
    // Releasing the references first is what makes the script handlers count as dead; in the other
    // order this call would still find them alive and keep them.
    Messenger::DropDeadListeners();
    luaEnv->Dispose();
    // Reached only when Dispose did not throw, so after a failure luaEnv stays set.
    luaEnv.reset();
  } catch (const luabind::LuaException& e) {
    LogException(e.Message(), e.StackTrace());
  } catch (const std::exception& e) {
    LogException(e.what(), "");
  }
}

void XLuaManager::Update() {
  if (!luaEnv) return;
  luaEnv->Tick();
  if (engine::Time::frameCount() % 100 == 0) luaEnv->FullGc();
}

void XLuaManager::OnSceneLoaded(const engine::Scene&) {
  if (luaEnv && hasGameStart_) SafeDoString("GameMain.OnLevelWasLoaded()");
}

void XLuaManager::OnApplicationQuit() {
  if (luaEnv && hasGameStart_) SafeDoString("GameMain.OnApplicationQuit()");
}

void XLuaManager::OnDestroy() {
  // The scene is going away: drop what the framework holds into the environment, then close it.
  if (LuaUpdater* updater = luaUpdater_.get()) updater->OnDispose();
  if (luaEnv) {
    LuaScriptRef::ReleaseAll(luaEnv->State());
    Messenger::DropDeadListeners();
    luaEnv.reset();
  }
}

std::string XLuaManager::ScriptPackagePath(const std::string& scriptPath) {
  return veldrin::FormatWith("{0}/{1}.bytes", luaAssetbundleAssetName, CoreLib::CoreUtility::pathMapper(scriptPath));
}

std::optional<luabind::Bytes> XLuaManager::CustomLoader(std::string& filepath) {
  // Dots are replaced before the extension is added, or the dot of ".lua" would become a slash
  // too. The caller's string stays rewritten even when the lookup below fails.
  std::replace(filepath.begin(), filepath.end(), '.', '/');
  filepath += ".lua";
  const std::string scriptPath = ScriptPackagePath(filepath);
  auto* manager = AssetBundles::AssetBundleManager::Instance();
  std::string assetbundleName, assetName;
  if (!manager || !manager->MapAssetPath(scriptPath, assetbundleName, assetName)) {
    Logger::LogError(std::string_view("MapAssetPath failed : " + scriptPath));
    return std::nullopt;
  }
  // Looks only in the cache, so the script bundle's assets have to be there before the first
  // require.
  auto asset = std::dynamic_pointer_cast<engine::TextAsset>(manager->GetAssetCache(assetName));
  if (!asset || asset->IsDestroyed()) {  // an unloaded bundle's asset has no content left
    Logger::LogError(
        std::string_view("Load lua script failed : " + scriptPath + ", You should preload lua assetbundle first!!!"));
    return std::nullopt;
  }
  CustomDataStruct::ByteArray decoded = CoreLib::CoreUtility::coreDecode(asset->bytes());
  if (decoded.isNull()) return std::nullopt;
  return luabind::Bytes(decoded.begin(), decoded.end());
}
