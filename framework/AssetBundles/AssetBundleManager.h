// AssetBundleManager: the single owner of every asset bundle and loaded asset of the client.
// Initialize() loads the manifest bundle and the asset path map and marks every bundle that another
// bundle depends on as resident. Loads go through one queue of web requests, at most
// MAX_ASSETBUNDLE_CREATE_NUM in flight; a loaded bundle has all its mapped assets extracted into the
// asset cache at once and is then unloaded again (keeping the objects) unless it is resident or still
// referenced. Assets stay cached until ClearAssetsCache/Cleanup. Plain requests (data files, downloads)
// use the same queue; their caller reads and disposes them.
// Reference counts: a bundle request made by CreateAssetBundleAsync holds one reference until it ends; a
// bundle loader holds one on its bundle until it finishes, and one on each dependency until the bundle
// is unloaded with its dependencies. Only counts of 1 or more are stored.
// Failures: a failed bundle enters the bundle cache as null (loaders finish, assets read null) and is not
// fetched again until it leaves the cache. A plain request under a key that is already queued or in
// flight throws std::invalid_argument and queues nothing. If Initialize cannot load the manifest or the
// map bundle it reports the error and leaves an empty, usable state (no bundles known, no paths mapped).
// A scene-object singleton; the engine calls Update() once per frame, which runs the three passes
// (requests, bundle loaders, asset loaders). Main thread only; nothing here is synchronised.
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
  static constexpr const char* ManifestBundleName = "AssetBundles";

  const Manifest& curManifest() const { return manifest; }
  Manifest& curManifest() { return manifest; }
  const AssetsPathMapping& pathMapping() const { return assetsPathMapping; }
  static std::string DownloadUrl();
  bool IsProsessRunning() const;

  // Resumable routines; the caller yields them (co_await).
  engine::Routine Initialize();
  engine::Routine Cleanup();

  void SetAssetBundleResident(const std::string& assetbundleName, bool resident);
  bool IsAssetBundleResident(std::string_view assebundleName) const;
  bool IsAssetBundleLoaded(std::string_view assetbundleName) const;
  std::shared_ptr<engine::AssetBundle> GetAssetBundleCache(std::string_view assetbundleName) const;
  void AddAssetBundleCache(const std::string& assetbundleName, std::shared_ptr<engine::AssetBundle> assetbundle);
  void RemoveAssetBundleCache(std::string_view assetbundleName);
  bool IsAssetLoaded(std::string_view assetName) const;
  std::shared_ptr<engine::Asset> GetAssetCache(std::string_view assetName) const;
  void AddAssetCache(const std::string& assetName, std::shared_ptr<engine::Asset> asset);
  void ClearAssetsCache();
  void AddAssetbundleAssetsCache(const std::string& assetbundleName, std::string_view postfix = {});

  int GetReferenceCount(std::string_view assetbundleName) const;
  int IncreaseReferenceCount(const std::string& assetbundleName);
  int DecreaseReferenceCount(const std::string& assetbundleName);

  bool CreateAssetBundleAsync(const std::string& assetbundleName);
  BaseAssetBundleAsyncLoader* LoadAssetBundleAsync(const std::string& assetbundleName);
  // Null when the map does not know the path ("No assetbundle at asset path :" + path). The type plays
  // no part in the lookup.
  BaseAssetAsyncLoader* LoadAssetAsync(const std::string& assetPath, const std::type_info* assetType = nullptr);
  bool MapAssetPath(std::string_view assetPath, std::string& assetbundleName, std::string& assetName) const;

  ResourceWebRequester* DownloadWebResourceAsync(const std::string& url);
  ResourceWebRequester* DownloadAssetFileAsync(const std::string& filePath);
  ResourceWebRequester* DownloadAssetBundleAsync(const std::string& filePath);
  ResourceWebRequester* RequestAssetFileAsync(const std::string& filePath, bool streamingAssetsOnly = false);
  ResourceWebRequester* RequestAssetBundleAsync(const std::string& assetbundleName);
  ResourceWebRequester* GetAssetBundleAsyncCreater(std::string_view assetbundleName) const;

  bool UnloadAssetBundle(const std::string& assetbundleName, bool unloadResident = false,
                         bool unloadAllLoadedObjects = false, bool unloadDependencies = true);
  bool UnloadUnusedAssetBundle(const std::string& assetbundleName, bool unloadAllLoadedObjects = false,
                               bool unloadDependencies = true);
  // Unloads every cached bundle that nothing references (count 0), resident ones included (their
  // residency marks stay), repeating while a pass unloads something; answers how many were unloaded.
  int UnloadAllUnusedResidentAssetBundles(bool unloadAllLoadedObjects = false, bool unloadDependencies = true);

  void TestHotfix() {}

  // Sizes of the internal tables, for tests and benchmarks.
  std::size_t queuedRequestCount() const { return webRequesterQueue.size(); }
  std::size_t runningRequestCount() const { return prosessingWebRequester.size(); }
  std::size_t cachedAssetCount() const { return assetsCaching.size(); }

  // Read-only views for diagnostics: the names in the bundle cache (sorted), what first asked for a
  // bundle that is queued, in flight or cached ("asset <path>", "dependency of <bundle>", "bundle
  // loader", "request"; empty when unknown), the requests waiting and running, and the loaders in flight.
  std::vector<std::string> CachedBundleNames() const;
  std::string_view LoadedBy(std::string_view assetbundleName) const;
  const std::deque<ResourceWebRequester*>& queuedRequests() const { return webRequesterQueue; }
  const std::vector<ResourceWebRequester*>& runningRequests() const { return prosessingWebRequester; }
  const std::vector<AssetBundleAsyncLoader*>& bundleLoaders() const { return prosessingAssetBundleAsyncLoader; }
  const std::vector<AssetAsyncLoader*>& assetLoaders() const { return prosessingAssetAsyncLoader; }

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
  void OnProsessingWebRequester();
  void OnProsessingAssetBundleAsyncLoader();
  void OnProsessingAssetAsyncLoader();

  Manifest manifest;
  AssetsPathMapping assetsPathMapping;
  std::unordered_set<std::string, Hash, std::equal_to<>> assetbundleResident;
  Map<std::shared_ptr<engine::AssetBundle>> assetbundlesCaching;
  Map<int> assetbundleRefCount;
  Map<std::string> assetbundleLoadedBy;
  Map<std::shared_ptr<engine::Asset>> assetsCaching;
  Map<ResourceWebRequester*> webRequesting;
  std::deque<ResourceWebRequester*> webRequesterQueue;
  std::vector<ResourceWebRequester*> prosessingWebRequester;
  std::vector<AssetBundleAsyncLoader*> prosessingAssetBundleAsyncLoader;
  std::vector<AssetAsyncLoader*> prosessingAssetAsyncLoader;
  std::vector<std::string> tmpStringList = std::vector<std::string>();
};

}  // namespace AssetBundles
