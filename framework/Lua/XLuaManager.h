// XLuaManager: owner of the one Lua environment of the process (a MonoSingleton).
// Init creates the environment with the script loader CustomLoader, the built-in modules "pb" and
// "rapidjson" and the host types of the export registration it was handed (SetExportRegistration; the
// registry of every room stands above this one, so the manager only calls it); OnInit runs "Common.Main" and binds the frame pump
// (LuaUpdater, on the manager's own scene object); StartHotfix/StopHotfix drive the hot-fix module
// "luabind.HotfixMain" (global table HotfixMain); StartGame runs "GameMain" and calls GameMain.Start().
// Every frame it runs the environment's housekeeping step and, every 100th frame, a full collection;
// scene loads and the quit reach GameMain once the game has started.
// Every script run goes through SafeDoString: a script error is logged ("luabind exception : " + message
// + "\n " + stack trace) and never reaches the caller. With no environment every operation does nothing.
// Dispose releases everything the framework holds into the environment (pump, script handlers, waiting
// callbacks) and closes it; a failure to close is logged and the environment is kept.
// Main thread only.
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

  bool HasGameStart() const { return hasGameStart_; }
  const std::string& AssetbundleName() const { return assetbundleName_; }

  void InitLuaEnv();
  void OnInit();
  luabind::LuaEnv* GetLuaEnv() const { return luaEnv.get(); }
  void SafeDoString(const std::string& scriptContent);
  void LoadScript(const std::string& scriptName);
  void ReloadScript(const std::string& scriptName);
  void StartHotfix(bool restart = false);
  void StopHotfix();
  void StartGame();
  void Restart();
  void Dispose() override;

  // Maps a module name to its stored script and decodes it; rewrites the name to its script path
  // ("Common.Main" -> "Common/Main.lua"). Nothing when the script is not available (logged).
  static std::optional<luabind::Bytes> CustomLoader(std::string& filepath);
  // "Lua/" + pathMapper(script path) + ".bytes".
  static std::string ScriptPackagePath(const std::string& scriptPath);

  LuaUpdater* luaUpdater() const { return luaUpdater_.get(); }

 protected:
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
