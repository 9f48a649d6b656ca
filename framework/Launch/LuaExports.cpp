/*
 * Fills one Lua environment with the host types by calling each room's registration function in a
 * fixed order, with LuaHostValue supplying both the first and the last step.
 */
#include "framework/Launch/LuaExports.h"

#include "framework/AssetBundles/AssetBundlesLua.h"
#include "framework/Common/CommonLua.h"
#include "framework/Common/Crypto/CryptoLua.h"
#include "framework/Common/CustomDataStruct/CustomDataStructLua.h"
#include "framework/GameChannel/GameChannelLua.h"
#include "framework/Launch/LaunchLua.h"
#include "framework/Lua/EngineTypesLua.h"
#include "framework/Lua/LuaHostLua.h"
#include "framework/Lua/LuaHostValue.h"
#include "framework/Lua/XLuaManagerLua.h"
#include "framework/Networks/NetworksLua.h"
#include "framework/UI/UILua.h"
#include "framework/Update/UpdateLua.h"

void LuaExports::RegisterAll(lua_State* L) {
  LuaHostValue::Register(L);
  RegisterEngineTypesLua(L);
  RegisterLuaHostLua(L);
  RegisterXLuaManagerLua(L);
  RegisterCommonLua(L);
  RegisterCryptoLua(L);
  RegisterCustomDataStructLua(L);
  RegisterAssetBundlesLua(L);
  RegisterGameChannelLua(L);
  RegisterLaunchLua(L);
  RegisterNetworksLua(L);
  RegisterUpdateLua(L);
  RegisterUILua(L);
  // Linking follows all the registrations above, so a line for a new room belongs before this one.
  LuaHostValue::LinkTypes(L);
}
