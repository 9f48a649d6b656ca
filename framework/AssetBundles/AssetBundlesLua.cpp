// Script access to the asset-bundle naming and paths (AssetBundles.AssetBundleUtility) and the asset
// path map (AssetBundles.AssetsPathMapping). MapAssetPath answers ok, bundle name, asset name.
#include "framework/AssetBundles/AssetBundleUtility.h"
#include "framework/AssetBundles/AssetsPathMapping.h"
#include "framework/Lua/LuaExports.h"
#include "luabind/Luabind.h"

namespace {

using AssetBundles::AssetBundleUtility;
using AssetBundles::AssetsPathMapping;
using luabind::Push;

std::string_view OptStr(lua_State* L, int idx) {
  return lua_isnoneornil(L, idx) ? std::string_view() : luabind::CheckStringView(L, idx);
}

template <std::string (*F)(std::string_view)>
int PathFn(lua_State* L) {
  Push(L, F(OptStr(L, 1)));
  return 1;
}
int CheckPersistentFileExsits(lua_State* L) {
  Push(L, AssetBundleUtility::CheckPersistentFileExsits(luabind::CheckStringView(L, 1)));
  return 1;
}
int IsPackagePath(lua_State* L) {
  Push(L, AssetBundleUtility::IsPackagePath(luabind::CheckStringView(L, 1)));
  return 1;
}

AssetsPathMapping& Map(lua_State* L) { return luabind::Self<AssetsPathMapping>(L, 1); }
int MapInitialize(lua_State* L) {
  Map(L).Initialize(luabind::CheckStringView(L, 2));
  return 0;
}
int MapMapAssetPath(lua_State* L) {
  std::string bundle, asset;
  const bool ok = Map(L).MapAssetPath(luabind::CheckStringView(L, 2), bundle, asset);
  Push(L, ok);
  if (ok) {
    Push(L, bundle);
    Push(L, asset);
  } else {
    lua_pushnil(L);
    lua_pushnil(L);
  }
  return 3;
}
int MapGetAllAssetNames(lua_State* L) {
  const auto& names = Map(L).GetAllAssetNames(luabind::CheckStringView(L, 2));
  lua_createtable(L, static_cast<int>(names.size()), 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    Push(L, names[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}
int MapGetAssetBundleName(lua_State* L) {
  Push(L, Map(L).GetAssetBundleName(luabind::CheckStringView(L, 2)));
  return 1;
}
int MapAssetbundleName(lua_State* L) {
  Push(L, Map(L).AssetbundleName());
  return 1;
}
int MapAssetName(lua_State* L) {
  Push(L, Map(L).AssetName());
  return 1;
}

}  // namespace

void RegisterAssetBundlesLua(lua_State* L) {
  luabind::Class<AssetBundleUtility>(L, "AssetBundles.AssetBundleUtility")
      .Static("GetStreamingAssetsFilePath", PathFn<&AssetBundleUtility::GetStreamingAssetsFilePath>)
      .Static("GetStreamingAssetsDataPath", PathFn<&AssetBundleUtility::GetStreamingAssetsDataPath>)
      .Static("GetPersistentFilePath", PathFn<&AssetBundleUtility::GetPersistentFilePath>)
      .Static("GetPersistentDataPath", PathFn<&AssetBundleUtility::GetPersistentDataPath>)
      .Static("CheckPersistentFileExsits", CheckPersistentFileExsits)
      .Static("GetAssetBundleFileUrl", PathFn<&AssetBundleUtility::GetAssetBundleFileUrl>)
      .Static("AssetBundlePathToAssetBundleName", PathFn<&AssetBundleUtility::AssetBundlePathToAssetBundleName>)
      .Static("PackagePathToAssetsPath", PathFn<&AssetBundleUtility::PackagePathToAssetsPath>)
      .Static("IsPackagePath", IsPackagePath)
      .Static("AssetsPathToPackagePath", PathFn<&AssetBundleUtility::AssetsPathToPackagePath>);
  luabind::Class<AssetsPathMapping>(L, "AssetBundles.AssetsPathMapping")
      .Method("Initialize", MapInitialize)
      .Method("MapAssetPath", MapMapAssetPath)
      .Method("GetAllAssetNames", MapGetAllAssetNames)
      .Method("GetAssetBundleName", MapGetAssetBundleName)
      .Property("AssetbundleName", MapAssetbundleName)
      .Property("AssetName", MapAssetName);
}
