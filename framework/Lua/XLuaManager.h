// XLuaManager: owner of the one Lua environment of the process (a MonoSingleton), which it creates,
// pumps every frame (the housekeeping step, and a full collection every 100th frame), restarts and
// closes. Every script run goes through SafeDoString: a script error is logged ("luabind exception : " +
// message + "\n " + stack trace) and never reaches the caller. With no environment every operation does
// nothing. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/Handle.h"
#include "framework/Common/MonoSingleton.h"
#include "framework/Lua/LuaUpdater.h"
#include "luabind/LuaEnv.h"

class XLuaManager : public MonoSingleton<XLuaManager> {
 public:
  // Package folder of the stored scripts.
  static constexpr const char* luaAssetbundleAssetName = "Lua";
  static constexpr const char* luaScriptsFolder = "LuaScripts";
  static constexpr const char* commonMainScriptName = "Common.Main";
  static constexpr const char* gameMainScriptName = "GameMain";
  // The first component names the binding layer; the script bundle ships luabind/HotfixMain.lua.
  static constexpr const char* hotfixMainScriptName = "luabind.HotfixMain";
  // Prefix of the logged script errors.
  static constexpr const char* bindingLayerName = "luabind";

  // Registers host types into a new environment (under the global `host`).
  using ExportRegistration = void (*)(lua_State* L);
  // The registration every later environment (InitLuaEnv, Restart) runs; null registers none. Set it
  // before the first Instance(): the client's start-up hands in the registry of every exported type.
  static void SetExportRegistration(ExportRegistration registration) { exportRegistration_ = registration; }

  // True once StartGame ran in this environment; from then on scene loads and the quit reach GameMain
  // (GameMain.OnLevelWasLoaded, GameMain.OnApplicationQuit).
  bool HasGameStart() const { return hasGameStart_; }
  // Name of the script bundle, which must be loaded (and kept resident) before OnInit.
  const std::string& AssetbundleName() const { return assetbundleName_; }

  // Creates a fresh environment: the script loader CustomLoader, the built-in modules "pb" and
  // "rapidjson", and the export registration; clears HasGameStart. Runs no script. When the
  // environment cannot be created it logs "InitLuaEnv null!!!" and there is none. Init (the one-time
  // set-up when the manager comes into existence) and Restart call it.
  void InitLuaEnv();
  // Runs the scripts' entry: requires "Common.Main" and binds the frame pump (LuaUpdater, on the
  // manager's own scene object) to the environment. Call it once the script bundle is loaded; it does
  // nothing without an environment.
  void OnInit();
  // The environment; null when there is none (creation failed, or Dispose closed it).
  luabind::LuaEnv* GetLuaEnv() const { return luaEnv.get(); }
  // Runs a chunk; an error is logged, never thrown.
  void SafeDoString(const std::string& scriptContent);
  // require(scriptName); an error (a missing script included) is logged.
  void LoadScript(const std::string& scriptName);
  // Forgets the loaded module and requires it again.
  void ReloadScript(const std::string& scriptName);
  // Loads the hot-fix module "luabind.HotfixMain" (reloads it after HotfixMain.Stop() with `restart`)
  // and calls HotfixMain.Start().
  void StartHotfix(bool restart = false);
  // Calls HotfixMain.Stop().
  void StopHotfix();
  // Requires "GameMain", calls GameMain.Start() and sets HasGameStart.
  void StartGame();
  // StopHotfix, Dispose, then a fresh environment (InitLuaEnv) and its entry (OnInit). The hot fix is
  // not started again. Not from a script of the environment it closes (that is refused in the scripts'
  // binding).
  void Restart();
  // Unbinds the frame pump, releases everything the framework holds into the environment (script
  // handlers, waiting callbacks) and closes it. A failure to close is logged and the environment kept.
  void Dispose() override;

  // Maps a module name to its stored script and decodes it; rewrites the name to its script path
  // ("Common.Main" -> "Common/Main.lua"). Nothing when the script is not available (logged).
  static std::optional<luabind::Bytes> CustomLoader(std::string& filepath);
  // "Lua/" + pathMapper(script path) + ".bytes".
  static std::string ScriptPackagePath(const std::string& scriptPath);

  // The frame pump OnInit bound; null before OnInit or once its object is gone.
  LuaUpdater* luaUpdater() const { return luaUpdater_.get(); }

 protected:
  // The creation step (run once by MonoSingleton when the manager comes into existence): names the
  // script bundle and creates the environment (InitLuaEnv).
  void Init() override;
  void Update() override;
  void OnSceneLoaded(const engine::Scene& scene) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  void LogException(const std::string& message, const std::string& stackTrace);

  static inline ExportRegistration exportRegistration_ = nullptr;

  std::unique_ptr<luabind::LuaEnv> luaEnv;
  engine::Handle<LuaUpdater> luaUpdater_;
  bool hasGameStart_ = false;
  std::string assetbundleName_;
};
