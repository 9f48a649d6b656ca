// Script access to SaveManager (keyed text store, QuitGame) through its static Instance, and the type
// GameLaunch itself (no members).
#include "framework/Launch/LaunchLua.h"

#include "framework/Launch/GameLaunch.h"
#include "framework/Launch/SaveManager.h"
#include "framework/Update/AssetbundleUpdater.h"
#include "luabind/Luabind.h"

void RegisterLaunchLua(lua_State* L) {
  luabind::Class<SaveManager>(L, "SaveManager")
      .StaticProperty<&SaveManager::Instance>("Instance")
      .Method<&SaveManager::LoadData>("LoadData")
      .Method<&SaveManager::SaveData>("SaveData")
      .Method<&SaveManager::QuitGame>("QuitGame");
  luabind::Class<GameLaunch>(L, "GameLaunch");
}
