/*
 * Runs the registrations in a fixed order: LuaHostValue::Register comes first, and LinkTypes last,
 * after the folders have added their types.
 */
#include "framework/Lua/LuaExports.h"

#include "framework/Lua/LuaHostValue.h"

void LuaExports::RegisterAll(lua_State* L) {
  LuaHostValue::Register(L);
  RegisterEngineTypesLua(L);
  RegisterLuaHostLua(L);
  RegisterXLuaManagerLua(L);
  RegisterCommonLua(L);
  RegisterCryptoLua(L);
  RegisterCustomDataStructLua(L);
  RegisterAssetBundlesLua(L);
  RegisterLaunchLua(L);
  RegisterNetworksLua(L);
  RegisterUpdateLua(L);
  LuaHostValue::LinkTypes(L);
}
