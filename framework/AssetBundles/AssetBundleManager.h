// AssetBundleManager: the single owner of every asset bundle and loaded asset of the client, and the
// one queue through which every bundle and plain file request goes (at most MAX_ASSETBUNDLE_CREATE_NUM
// in flight). A scene-object singleton: the engine calls Update() once per frame, which runs the
// requests, then the bundle loaders, then the asset loaders. Main thread only; nothing is synchronised.
//
// Reference counts: a bundle request made by CreateAssetBundleAsync holds one reference until it ends; a
// bundle loader holds one on its bundle until it finishes, and one on each dependency until the bundle
// is unloaded with its dependencies. Only counts of 1 or more are stored. A loaded bundle has all its
// mapped assets extracted into the asset cache at once and is then unloaded again (keeping the objects)
// unless it is resident or still referenced.
// Failures: a failed bundle enters the bundle cache as null (loaders finish, assets read null) and is not
// fetched again until it leaves the cache.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Routine.h"
#include "framework/AssetBundles/AssetAsyncLoader.h"
#include "framework/AssetBundles/AssetBundleAsyncLoader.h"
#include "framework/AssetBundles/AssetsPathMapping.h"
#include "framework/AssetBundles/BaseAssetAsyncLoader.h"
#include "framework/AssetBundles/BaseAssetBundleAsyncLoader.h"
#include "framework/AssetBundles/Manifest.h"
#include "framework/AssetBundles/ResourceWebRequester.h"
#include "framework/Common/MonoSingleton.h"

namespace AssetBundles {

class AssetBundleManager : public MonoSingleton<AssetBundleManager> {
 public:
  static constexpr int MAX_ASSETBUNDLE_CREATE_NUM = 5;
  // Name of the manifest bundle (and of the manifest asset's bundle file).
  static constexpr const char* ManifestBundleName = "AssetBundles";

  // The manifest Initialize loaded; empty (no bundle known) before it or when it failed.
  const Manifest& curManifest() const { return manifest; }
  Manifest& curManifest() { return manifest; }
  // The asset path map Initialize loaded; empty (maps nothing) before it or when it failed.
  const AssetsPathMapping& pathMapping() const { return assetsPathMapping; }
  // The base address of downloads (URLSetting::SERVER_RESOURCE_URL); empty until the update sets it.
  static std::string DownloadUrl();
  // True while a request, a bundle loader or an asset loader is still being processed.
  bool IsProsessRunning() const;

  // Loads the manifest bundle and the asset path map and marks every bundle another bundle depends on
  // as resident; the caller yields it (co_await). When either cannot be loaded it logs the error and
  // leaves an empty, usable state (no bundles known, no paths mapped).
  engine::Routine Initialize();
  // Waits until nothing is being processed, then drops every cached asset and bundle (bundles unloaded
  // keeping their objects), every reference count and every residency mark; yield it (co_await).
  engine::Routine Cleanup();

  // Marks a bundle resident (never unloaded unless asked for explicitly) or clears the mark.
  void SetAssetBundleResident(const std::string& assetbundleName, bool resident);
  bool IsAssetBundleResident(std::string_view assetbundleName) const;
  // True when the bundle is in the bundle cache, a failed (null) bundle included.
  bool IsAssetBundleLoaded(std::string_view assetbundleName) const;
  // The cached bundle; null when not cached or when its load failed.
  std::shared_ptr<engine::AssetBundle> GetAssetBundleCache(std::string_view assetbundleName) const;
  // Puts (or replaces) a bundle in the bundle cache; null records a failed load.
  void AddAssetBundleCache(const std::string& assetbundleName, std::shared_ptr<engine::AssetBundle> assetbundle);
  // Forgets a cached bundle without unloading it; nothing when it is not cached.
  void RemoveAssetBundleCache(std::string_view assetbundleName);
  // True when the asset (by package path) is in the asset cache, a null asset included.
  bool IsAssetLoaded(std::string_view assetName) const;
  // The cached asset; null when not cached or when it could not be loaded.
  std::shared_ptr<engine::Asset> GetAssetCache(std::string_view assetName) const;
  // Puts (or replaces) an asset in the asset cache.
  void AddAssetCache(const std::string& assetName, std::shared_ptr<engine::Asset> asset);
  // Drops every cached asset (the objects live on while something else holds them).
  void ClearAssetsCache();
  // Caches every mapped asset of a cached bundle that is not cached yet (only those whose path ends with
  // `postfix`, when given); a null bundle caches them as null. A bundle not in the cache is logged
  // ("Try to add assets cache from unloaded assetbundle : " + name) and nothing is cached.
  void AddAssetbundleAssetsCache(const std::string& assetbundleName, std::string_view postfix = {});

  // The bundle's reference count; 0 when none is stored.
  int GetReferenceCount(std::string_view assetbundleName) const;
  // Adds one reference; answers the new count.
  int IncreaseReferenceCount(const std::string& assetbundleName);
  // Drops one reference and answers the new count; at 0 or below the entry is removed (so an unknown
  // bundle answers -1 and stores nothing).
  int DecreaseReferenceCount(const std::string& assetbundleName);

  // Queues the bundle's request and holds one reference for it; false (nothing queued) when the bundle
  // is cached or already requested.
  bool CreateAssetBundleAsync(const std::string& assetbundleName);
  // A pooled loader of the bundle and its dependencies (each requested unless cached, each referenced);
  // never null. The caller yields it and Disposes it when done, even before it finishes.
  BaseAssetBundleAsyncLoader* LoadAssetBundleAsync(const std::string& assetbundleName);
  // A pooled loader of the asset at a package path, from the asset cache or through its bundle's loader;
  // the caller Disposes it. Null when the map does not know the path (logged "No assetbundle at asset
  // path :" + path). The type plays no part in the lookup.
  BaseAssetAsyncLoader* LoadAssetAsync(const std::string& assetPath, const std::type_info* assetType = nullptr);
  // The bundle and asset names a package path maps to; false (outputs unchanged) when it is not mapped.
  bool MapAssetPath(std::string_view assetPath, std::string& assetbundleName, std::string& assetName) const;

  // Plain requests: queued under a key, read and Disposed by their caller, never cached. Each throws
  // std::invalid_argument and queues nothing when a request under the same key is queued or in flight.
  // Fetches `url` (key: the url).
  ResourceWebRequester* DownloadWebResourceAsync(const std::string& url);
  // Fetches DownloadUrl() + filePath (key: filePath); null when no download address is set (logged
  // "You should set download url first!!!").
  ResourceWebRequester* DownloadAssetFileAsync(const std::string& filePath);
  // The same as DownloadAssetFileAsync.
  ResourceWebRequester* DownloadAssetBundleAsync(const std::string& filePath);
  // Reads a packaged data file: the persistent copy when there is one, else the packaged one; with
  // streamingAssetsOnly always the packaged one (key: filePath).
  ResourceWebRequester* RequestAssetFileAsync(const std::string& filePath, bool streamingAssetsOnly = false);
  // Reads a bundle file as a plain request, which the bundle cache never sees (key: the bundle name).
  ResourceWebRequester* RequestAssetBundleAsync(const std::string& assetbundleName);
  // The request queued or in flight under the key (a bundle name or a plain key); null when there is none.
  ResourceWebRequester* GetAssetBundleAsyncCreater(std::string_view assetbundleName) const;

  // Unloads a cached bundle (its objects too with unloadAllLoadedObjects) and, with unloadDependencies,
  // drops one reference on each dependency and unloads those left unreferenced. False (nothing done)
  // when the bundle is referenced, or resident without unloadResident; true otherwise, cached or not.
  bool UnloadAssetBundle(const std::string& assetbundleName, bool unloadResident = false,
                         bool unloadAllLoadedObjects = false, bool unloadDependencies = true);
  // UnloadAssetBundle with unloadResident for a bundle nothing references; false when it is referenced.
  bool UnloadUnusedAssetBundle(const std::string& assetbundleName, bool unloadAllLoadedObjects = false,
                               bool unloadDependencies = true);
  // Unloads every cached bundle that nothing references (count 0), resident ones included (their
  // residency marks stay), repeating while a pass unloads something; answers how many were unloaded.
  int UnloadAllUnusedResidentAssetBundles(bool unloadAllLoadedObjects = false, bool unloadDependencies = true);

  // A hook the scripts' hot fixes replace to try themselves out; the host version does nothing.
  void TestHotfix() {}

  // Sizes of the internal tables, for tests and benchmarks.
  std::size_t queuedRequestCount() const { return webRequesterQueue.size(); }
  std::size_t runningRequestCount() const { return processingWebRequester.size(); }
  std::size_t cachedAssetCount() const { return assetsCaching.size(); }

  // Read-only views for diagnostics: the names in the bundle cache (sorted), what first asked for a
  // bundle that is queued, in flight or cached ("asset <path>", "dependency of <bundle>", "bundle
  // loader", "request"; empty when unknown), the requests waiting and running, and the loaders in flight.
  std::vector<std::string> CachedBundleNames() const;
  std::string_view LoadedBy(std::string_view assetbundleName) const;
  const std::deque<ResourceWebRequester*>& queuedRequests() const { return webRequesterQueue; }
  const std::vector<ResourceWebRequester*>& runningRequests() const { return processingWebRequester; }
  const std::vector<AssetBundleAsyncLoader*>& bundleLoaders() const { return processingAssetBundleAsyncLoader; }
  const std::vector<AssetAsyncLoader*>& assetLoaders() const { return processingAssetAsyncLoader; }

  // One frame: advances the requests in flight (finished bundle requests enter the bundle cache), starts
  // queued ones up to the limit, then advances the bundle loaders and the asset loaders.
  void Update() override;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class V>
  using Map = std::unordered_map<std::string, V, Hash, std::equal_to<>>;

  ResourceWebRequester* QueuePlainRequest(const std::string& key, std::string url);
  // Queues the bundle's request unless it is cached or requested; `by` + `subject` is kept as what
  // asked for it.
  bool QueueBundleRequest(const std::string& assetbundleName, std::string_view by, std::string_view subject);
  BaseAssetBundleAsyncLoader* LoadAssetBundleFor(const std::string& assetbundleName, std::string_view by,
                                                 std::string_view subject);
  void OnProcessingWebRequester();
  void OnProcessingAssetBundleAsyncLoader();
  void OnProcessingAssetAsyncLoader();

  Manifest manifest;
  AssetsPathMapping assetsPathMapping;
  std::unordered_set<std::string, Hash, std::equal_to<>> assetbundleResident;
  Map<std::shared_ptr<engine::AssetBundle>> assetbundlesCaching;
  Map<int> assetbundleRefCount;
  Map<std::string> assetbundleLoadedBy;
  Map<std::shared_ptr<engine::Asset>> assetsCaching;
  Map<ResourceWebRequester*> webRequesting;
  std::deque<ResourceWebRequester*> webRequesterQueue;
  std::vector<ResourceWebRequester*> processingWebRequester;
  std::vector<AssetBundleAsyncLoader*> processingAssetBundleAsyncLoader;
  std::vector<AssetAsyncLoader*> processingAssetAsyncLoader;
  std::vector<std::string> tmpStringList = std::vector<std::string>();
};

}  // namespace AssetBundles
