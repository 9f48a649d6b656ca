// Script access to the game-wide state: GameManager (run mode and hot-update switch) and SaveManager
// (keyed text store, QuitGame), each reached through its static Instance.
#include "framework/Launch/LaunchLua.h"

#include "framework/Common/GameManager.h"
#include "framework/Launch/SaveManager.h"
#include "luabind/Luabind.h"

namespace {

using luabind::Push;

int GmInstance(lua_State* L) {
  Push(L, GameManager::Instance());
  return 1;
}
GameManager& Gm(lua_State* L) { return luabind::Self<GameManager>(L, 1); }
int GmGetIsOnlineGame(lua_State* L) {
  Push(L, Gm(L).GetIsOnlineGame());
  return 1;
}
int GmGameType(lua_State* L) {
  Push(L, Gm(L).gameType);
  return 1;
}
int GmSetGameType(lua_State* L) {
  const lua_Integer v = luabind::CheckInteger(L, 2);
  if (v != static_cast<lua_Integer>(EnumGameType::OutlineGame) && v != static_cast<lua_Integer>(EnumGameType::OnlineGame))
    luabind::RangeError(L, 2);
  Gm(L).gameType = static_cast<EnumGameType>(v);
  return 0;
}
int GmNeedHotUpdate(lua_State* L) {
  Push(L, Gm(L).NeedHotUpdate);
  return 1;
}
int GmSetNeedHotUpdate(lua_State* L) {
  Gm(L).NeedHotUpdate = luabind::CheckBoolean(L, 2);
  return 0;
}

int SmInstance(lua_State* L) {
  Push(L, SaveManager::Instance());
  return 1;
}
SaveManager& Sm(lua_State* L) { return luabind::Self<SaveManager>(L, 1); }
int SmLoadData(lua_State* L) {
  Push(L, Sm(L).LoadData(luabind::CheckStringView(L, 2)));
  return 1;
}
int SmSaveData(lua_State* L) {
  Sm(L).SaveData(luabind::CheckStringView(L, 2), luabind::CheckStringView(L, 3));
  return 0;
}
int SmQuitGame(lua_State* L) {
  Sm(L).QuitGame();
  return 0;
}

}  // namespace

void RegisterLaunchLua(lua_State* L) {
  luabind::Enum(L, "EnumGameType",
                {{"OutlineGame", static_cast<lua_Integer>(EnumGameType::OutlineGame)},
                 {"OnlineGame", static_cast<lua_Integer>(EnumGameType::OnlineGame)}});
  luabind::Class<GameManager>(L, "GameManager")
      .StaticProperty("Instance", GmInstance)
      .Method("GetIsOnlineGame", GmGetIsOnlineGame)
      .Property("gameType", GmGameType, GmSetGameType)
      .Property("NeedHotUpdate", GmNeedHotUpdate, GmSetNeedHotUpdate);
  luabind::Class<SaveManager>(L, "SaveManager")
      .StaticProperty("Instance", SmInstance)
      .Method("LoadData", SmLoadData)
      .Method("SaveData", SmSaveData)
      .Method("QuitGame", SmQuitGame);
}
