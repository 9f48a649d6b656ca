// Script access to the asset-bundle subsystem: naming and paths (AssetBundleUtility), the asset path
// map, the manifest, the resource manager with its singleton access, and the pooled requesters and
// loaders. Out parameters come back as extra results (MapAssetPath answers ok, bundle name, asset
// name); name lists are Lua arrays; bytes are Lua strings. The manager's routines (Initialize,
// Cleanup) start on the manager and answer an engine.Coroutine whose isDone a script can wait on.
// Pooled operations are owned by their pools and reach scripts by reference. The loaders' base members
// (asset, assetbundle, assetbundleName) stand in for reflection access to the base types.
#include "framework/AssetBundles/AssetBundlesLua.h"

#include "engine/assets/AssetBundle.h"
#include "engine/core/Routine.h"
#include "framework/AssetBundles/AssetAsyncLoader.h"
#include "framework/AssetBundles/AssetBundleAsyncLoader.h"
#include "framework/AssetBundles/AssetBundleManager.h"
#include "framework/AssetBundles/AssetBundleUtility.h"
#include "framework/AssetBundles/AssetsPathMapping.h"
#include "framework/AssetBundles/Manifest.h"
#include "framework/AssetBundles/ResourceWebRequester.h"
#include "luabind/Luabind.h"

namespace {

using namespace AssetBundles;
using luabind::CheckStringView;
using luabind::Push;

std::string Str(lua_State* L, int idx) { return std::string(CheckStringView(L, idx)); }
bool OptBool(lua_State* L, int idx, bool def) { return lua_isnoneornil(L, idx) ? def : luabind::CheckBoolean(L, idx); }
void PushList(lua_State* L, const std::vector<std::string>& items) {
  lua_createtable(L, static_cast<int>(items.size()), 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    Push(L, items[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
}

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

// ---- Manifest ----
Manifest& Man(lua_State* L) { return luabind::Self<Manifest>(L, 1); }
int ManLoadFromAssetbundle(lua_State* L) {
  Man(L).LoadFromAssetbundle(luabind::CheckShared<engine::AssetBundle>(L, 2));
  return 0;
}
int ManSaveBytes(lua_State* L) {
  Man(L).SaveBytes(CustomDataStruct::ByteArray::CopyOf(CheckStringView(L, 2)));
  return 0;
}
int ManSaveToDiskCahce(lua_State* L) {
  Man(L).SaveToDiskCahce();
  return 0;
}
int ManGetAssetBundleHash(lua_State* L) {
  Push(L, Man(L).GetAssetBundleHash(CheckStringView(L, 2)).ToString());
  return 1;
}
int ManGetAllAssetBundleNames(lua_State* L) {
  PushList(L, Man(L).GetAllAssetBundleNames());
  return 1;
}
int ManGetAllAssetBundlesWithVariant(lua_State* L) {
  PushList(L, Man(L).GetAllAssetBundlesWithVariant());
  return 1;
}
int ManGetAllDependencies(lua_State* L) {
  PushList(L, Man(L).GetAllDependencies(CheckStringView(L, 2)));
  return 1;
}
int ManGetDirectDependencies(lua_State* L) {
  PushList(L, Man(L).GetDirectDependencies(CheckStringView(L, 2)));
  return 1;
}
int ManCompareTo(lua_State* L) {
  PushList(L, Man(L).CompareTo(luabind::Self<Manifest>(L, 2)));
  return 1;
}
int ManAssetbundleManifest(lua_State* L) {
  Push(L, Man(L).assetbundleManifest());
  return 1;
}
int ManAssetbundleName(lua_State* L) {
  Push(L, Man(L).AssetbundleName());
  return 1;
}
int ManLength(lua_State* L) {
  Push(L, Man(L).Length());
  return 1;
}

// ---- AssetBundleManager ----
AssetBundleManager& Mgr(lua_State* L) { return luabind::Self<AssetBundleManager>(L, 1); }
int MgrInstance(lua_State* L) {
  Push(L, AssetBundleManager::Instance());
  return 1;
}
int MgrStartup(lua_State* L) {
  Mgr(L).Startup();
  return 0;
}
int MgrDestroySelf(lua_State* L) {
  Mgr(L).DestroySelf();
  return 0;
}
int MgrDispose(lua_State* L) {
  Mgr(L).Dispose();
  return 0;
}
int MgrTestHotfix(lua_State* L) {
  Mgr(L).TestHotfix();
  return 0;
}
void PushCoroutine(lua_State* L, engine::Coroutine c) { luabind::PushShared(L, std::make_shared<engine::Coroutine>(c)); }
int MgrInitialize(lua_State* L) {
  AssetBundleManager& m = Mgr(L);
  PushCoroutine(L, m.StartCoroutine(m.Initialize()));
  return 1;
}
int MgrCleanup(lua_State* L) {
  AssetBundleManager& m = Mgr(L);
  PushCoroutine(L, m.StartCoroutine(m.Cleanup()));
  return 1;
}
int MgrSetAssetBundleResident(lua_State* L) {
  Mgr(L).SetAssetBundleResident(Str(L, 2), luabind::CheckBoolean(L, 3));
  return 0;
}
int MgrIsAssetBundleResident(lua_State* L) {
  Push(L, Mgr(L).IsAssetBundleResident(CheckStringView(L, 2)));
  return 1;
}
int MgrIsAssetBundleLoaded(lua_State* L) {
  Push(L, Mgr(L).IsAssetBundleLoaded(CheckStringView(L, 2)));
  return 1;
}
int MgrGetAssetBundleCache(lua_State* L) {
  Push(L, Mgr(L).GetAssetBundleCache(CheckStringView(L, 2)));
  return 1;
}
int MgrIsAssetLoaded(lua_State* L) {
  Push(L, Mgr(L).IsAssetLoaded(CheckStringView(L, 2)));
  return 1;
}
int MgrGetAssetCache(lua_State* L) {
  Push(L, Mgr(L).GetAssetCache(CheckStringView(L, 2)));
  return 1;
}
int MgrAddAssetCache(lua_State* L) {
  Mgr(L).AddAssetCache(Str(L, 2), luabind::CheckShared<engine::Asset>(L, 3));
  return 0;
}
int MgrAddAssetbundleAssetsCache(lua_State* L) {
  Mgr(L).AddAssetbundleAssetsCache(Str(L, 2), OptStr(L, 3));
  return 0;
}
int MgrClearAssetsCache(lua_State* L) {
  Mgr(L).ClearAssetsCache();
  return 0;
}
int MgrGetAssetBundleAsyncCreater(lua_State* L) {
  Push(L, Mgr(L).GetAssetBundleAsyncCreater(CheckStringView(L, 2)));
  return 1;
}
int MgrLoadAssetBundleAsync(lua_State* L) {
  Push(L, Mgr(L).LoadAssetBundleAsync(Str(L, 2)));
  return 1;
}
int MgrDownloadWebResourceAsync(lua_State* L) {
  Push(L, Mgr(L).DownloadWebResourceAsync(Str(L, 2)));
  return 1;
}
int MgrDownloadAssetFileAsync(lua_State* L) {
  Push(L, Mgr(L).DownloadAssetFileAsync(Str(L, 2)));
  return 1;
}
int MgrDownloadAssetBundleAsync(lua_State* L) {
  Push(L, Mgr(L).DownloadAssetBundleAsync(Str(L, 2)));
  return 1;
}
int MgrRequestAssetFileAsync(lua_State* L) {
  Push(L, Mgr(L).RequestAssetFileAsync(Str(L, 2), OptBool(L, 3, false)));
  return 1;
}
int MgrRequestAssetBundleAsync(lua_State* L) {
  Push(L, Mgr(L).RequestAssetBundleAsync(Str(L, 2)));
  return 1;
}
int MgrUnloadUnusedAssetBundle(lua_State* L) {
  Push(L, Mgr(L).UnloadUnusedAssetBundle(Str(L, 2), OptBool(L, 3, false), OptBool(L, 4, true)));
  return 1;
}
int MgrUnloadAllUnusedResidentAssetBundles(lua_State* L) {
  Push(L, Mgr(L).UnloadAllUnusedResidentAssetBundles(OptBool(L, 2, false), OptBool(L, 3, true)));
  return 1;
}
int MgrMapAssetPath(lua_State* L) {
  std::string bundle, asset;
  const bool ok = Mgr(L).MapAssetPath(CheckStringView(L, 2), bundle, asset);
  Push(L, ok);
  if (ok) {
    Push(L, bundle);
    Push(L, asset);
    return 3;
  }
  lua_pushnil(L);
  lua_pushnil(L);
  return 3;
}
int MgrLoadAssetAsync(lua_State* L) {
  Push(L, Mgr(L).LoadAssetAsync(Str(L, 2)));
  return 1;
}
int MgrManifestBundleName(lua_State* L) {
  Push(L, AssetBundleManager::ManifestBundleName);
  return 1;
}
// The manifest lives inside the manager; the script's reference keeps the manager's memory.
int MgrCurManifest(lua_State* L) {
  AssetBundleManager& m = Mgr(L);
  std::shared_ptr<engine::Object> owner = m.weak_from_this().lock();
  luabind::PushShared(L, std::shared_ptr<Manifest>(owner, &m.curManifest()));
  return 1;
}
int MgrDownloadUrl(lua_State* L) {
  Push(L, AssetBundleManager::DownloadUrl());
  return 1;
}
int MgrIsProsessRunning(lua_State* L) {
  Push(L, Mgr(L).IsProsessRunning());
  return 1;
}

// ---- pooled operations ----
template <class Op>
int OpGet(lua_State* L) {
  Push(L, Op::Get());
  return 1;
}
template <class Op>
int OpRecycle(lua_State* L) {
  Op::Recycle(luabind::CheckPtr<Op>(L, 1));
  return 0;
}
template <class Op>
int OpIsDone(lua_State* L) {
  Push(L, luabind::Self<Op>(L, 1).IsDone());
  return 1;
}
template <class Op>
int OpProgress(lua_State* L) {
  Push(L, luabind::Self<Op>(L, 1).Progress());
  return 1;
}
template <class Op>
int OpUpdate(lua_State* L) {
  luabind::Self<Op>(L, 1).Update();
  return 0;
}
template <class Op>
int OpDispose(lua_State* L) {
  luabind::Self<Op>(L, 1).Dispose();
  return 0;
}
// A disposed operation is a Lua error ("attempt to use a disposed ...") until its pool hands it out again.
template <class Op>
bool IsDisposed(const Op& op) {
  return op.isDisposed();
}
template <class Op>
int OpSequence(lua_State* L) {
  Push(L, luabind::Self<Op>(L, 1).Sequence());
  return 1;
}

ResourceWebRequester& Req(lua_State* L) { return luabind::Self<ResourceWebRequester>(L, 1); }
int ReqInit(lua_State* L) {
  Req(L).Init(Str(L, 2), Str(L, 3), OptBool(L, 4, false));
  return 0;
}
int ReqStart(lua_State* L) {
  Req(L).Start();
  return 0;
}
int ReqNoCache(lua_State* L) {
  Push(L, Req(L).noCache());
  return 1;
}
int ReqAssetbundleName(lua_State* L) {
  Push(L, Req(L).assetbundleName());
  return 1;
}
int ReqUrl(lua_State* L) {
  Push(L, Req(L).url());
  return 1;
}
int ReqAssetbundle(lua_State* L) {
  Push(L, Req(L).assetbundle());
  return 1;
}
int ReqBytes(lua_State* L) {
  const auto& b = Req(L).bytes();
  luabind::PushBytes(L, b.data(), b.size());
  return 1;
}
int ReqText(lua_State* L) {
  Push(L, Req(L).text());
  return 1;
}
int ReqError(lua_State* L) {
  Push(L, Req(L).error());
  return 1;
}

// Init(name[, dependencies]) of a bundle loader.
int BundleLoaderInit(lua_State* L) {
  std::vector<std::string> deps;
  const bool hasDeps = lua_type(L, 3) == LUA_TTABLE;
  if (hasDeps) {
    const lua_Integer n = luaL_len(L, 3);
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, 3, i);
      deps.emplace_back(CheckStringView(L, -1));
      lua_pop(L, 1);
    }
  }
  luabind::Self<AssetBundleAsyncLoader>(L, 1).Init(Str(L, 2), hasDeps ? &deps : nullptr);
  return 0;
}
// Init(assetName, bundle loader or cached asset) of an asset loader.
int AssetLoaderInit(lua_State* L) {
  AssetAsyncLoader& l = luabind::Self<AssetAsyncLoader>(L, 1);
  if (auto* loader = static_cast<BaseAssetBundleAsyncLoader*>(
          luabind::ToObject(L, 3, luabind::TypeOf<BaseAssetBundleAsyncLoader>()))) {
    l.Init(Str(L, 2), loader);
  } else {
    l.Init(Str(L, 2), luabind::CheckShared<engine::Asset>(L, 3));
  }
  return 0;
}
int AssetLoaderAssetName(lua_State* L) {
  Push(L, luabind::Self<AssetAsyncLoader>(L, 1).AssetName());
  return 1;
}
int BaseAssetLoaderAsset(lua_State* L) {
  Push(L, luabind::Self<BaseAssetAsyncLoader>(L, 1).asset);
  return 1;
}
int BaseBundleLoaderName(lua_State* L) {
  Push(L, luabind::Self<BaseAssetBundleAsyncLoader>(L, 1).assetbundleName);
  return 1;
}
int BaseBundleLoaderBundle(lua_State* L) {
  Push(L, luabind::Self<BaseAssetBundleAsyncLoader>(L, 1).assetbundle);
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
  luabind::Class<Manifest>(L, "AssetBundles.Manifest")
      .Method("LoadFromAssetbundle", ManLoadFromAssetbundle)
      .Method("SaveBytes", ManSaveBytes)
      .Method("SaveToDiskCahce", ManSaveToDiskCahce)
      .Method("GetAssetBundleHash", ManGetAssetBundleHash)
      .Method("GetAllAssetBundleNames", ManGetAllAssetBundleNames)
      .Method("GetAllAssetBundlesWithVariant", ManGetAllAssetBundlesWithVariant)
      .Method("GetAllDependencies", ManGetAllDependencies)
      .Method("GetDirectDependencies", ManGetDirectDependencies)
      .Method("CompareTo", ManCompareTo)
      .Property("assetbundleManifest", ManAssetbundleManifest)
      .Property("AssetbundleName", ManAssetbundleName)
      .Property("Length", ManLength);
  luabind::Class<ResourceWebRequester>(L, "AssetBundles.ResourceWebRequester")
      .Static("Get", OpGet<ResourceWebRequester>)
      .Static("Recycle", OpRecycle<ResourceWebRequester>)
      .Method("Init", ReqInit)
      .Method("IsDone", OpIsDone<ResourceWebRequester>)
      .Method("Start", ReqStart)
      .Method("Progress", OpProgress<ResourceWebRequester>)
      .Method("Update", OpUpdate<ResourceWebRequester>)
      .Method("Dispose", OpDispose<ResourceWebRequester>)
      .Disposed(IsDisposed<ResourceWebRequester>)
      .Property("Sequence", OpSequence<ResourceWebRequester>)
      .Property("noCache", ReqNoCache)
      .Property("assetbundleName", ReqAssetbundleName)
      .Property("url", ReqUrl)
      .Property("assetbundle", ReqAssetbundle)
      .Property("bytes", ReqBytes)
      .Property("text", ReqText)
      .Property("error", ReqError);
  luabind::Class<BaseAssetBundleAsyncLoader>(L, "AssetBundles.BaseAssetBundleAsyncLoader")
      .Property("assetbundleName", BaseBundleLoaderName)
      .Property("assetbundle", BaseBundleLoaderBundle);
  luabind::Class<AssetBundleAsyncLoader>(L, "AssetBundles.AssetBundleAsyncLoader")
      .Base<BaseAssetBundleAsyncLoader>()
      .Static("Get", OpGet<AssetBundleAsyncLoader>)
      .Static("Recycle", OpRecycle<AssetBundleAsyncLoader>)
      .Method("Init", BundleLoaderInit)
      .Method("IsDone", OpIsDone<AssetBundleAsyncLoader>)
      .Method("Progress", OpProgress<AssetBundleAsyncLoader>)
      .Method("Update", OpUpdate<AssetBundleAsyncLoader>)
      .Method("Dispose", OpDispose<AssetBundleAsyncLoader>)
      .Disposed(IsDisposed<AssetBundleAsyncLoader>)
      .Property("Sequence", OpSequence<AssetBundleAsyncLoader>);
  luabind::Class<BaseAssetAsyncLoader>(L, "AssetBundles.BaseAssetAsyncLoader").Property("asset", BaseAssetLoaderAsset);
  luabind::Class<AssetAsyncLoader>(L, "AssetBundles.AssetAsyncLoader")
      .Base<BaseAssetAsyncLoader>()
      .Static("Get", OpGet<AssetAsyncLoader>)
      .Static("Recycle", OpRecycle<AssetAsyncLoader>)
      .Method("Init", AssetLoaderInit)
      .Method("IsDone", OpIsDone<AssetAsyncLoader>)
      .Method("Progress", OpProgress<AssetAsyncLoader>)
      .Method("Update", OpUpdate<AssetAsyncLoader>)
      .Method("Dispose", OpDispose<AssetAsyncLoader>)
      .Disposed(IsDisposed<AssetAsyncLoader>)
      .Property("Sequence", OpSequence<AssetAsyncLoader>)
      .Property("AssetName", AssetLoaderAssetName);
  luabind::Class<AssetBundleManager>(L, "AssetBundles.AssetBundleManager")
      .StaticProperty("Instance", MgrInstance)
      .Method("Startup", MgrStartup)
      .Method("DestroySelf", MgrDestroySelf)
      .Method("Dispose", MgrDispose)
      .Method("TestHotfix", MgrTestHotfix)
      .Method("Initialize", MgrInitialize)
      .Method("Cleanup", MgrCleanup)
      .Method("SetAssetBundleResident", MgrSetAssetBundleResident)
      .Method("IsAssetBundleResident", MgrIsAssetBundleResident)
      .Method("IsAssetBundleLoaded", MgrIsAssetBundleLoaded)
      .Method("GetAssetBundleCache", MgrGetAssetBundleCache)
      .Method("IsAssetLoaded", MgrIsAssetLoaded)
      .Method("GetAssetCache", MgrGetAssetCache)
      .Method("AddAssetCache", MgrAddAssetCache)
      .Method("AddAssetbundleAssetsCache", MgrAddAssetbundleAssetsCache)
      .Method("ClearAssetsCache", MgrClearAssetsCache)
      .Method("GetAssetBundleAsyncCreater", MgrGetAssetBundleAsyncCreater)
      .Method("LoadAssetBundleAsync", MgrLoadAssetBundleAsync)
      .Method("DownloadWebResourceAsync", MgrDownloadWebResourceAsync)
      .Method("DownloadAssetFileAsync", MgrDownloadAssetFileAsync)
      .Method("DownloadAssetBundleAsync", MgrDownloadAssetBundleAsync)
      .Method("RequestAssetFileAsync", MgrRequestAssetFileAsync)
      .Method("RequestAssetBundleAsync", MgrRequestAssetBundleAsync)
      .Method("UnloadUnusedAssetBundle", MgrUnloadUnusedAssetBundle)
      .Method("UnloadAllUnusedResidentAssetBundles", MgrUnloadAllUnusedResidentAssetBundles)
      .Method("MapAssetPath", MgrMapAssetPath)
      .Method("LoadAssetAsync", MgrLoadAssetAsync)
      .Property("ManifestBundleName", MgrManifestBundleName)
      .Property("curManifest", MgrCurManifest)
      .Property("DownloadUrl", MgrDownloadUrl)
      .Property("IsProsessRunning", MgrIsProsessRunning);
}
