/*
 * Turns asset paths into loaded objects by way of bundle requests. LoadAssetAsync maps the path,
 * queues requests for the bundle and its dependencies and returns a loader; the work itself
 * advances only in Update. A request stays in webRequesting from queueing to completion, which is
 * how duplicates are found, while its pointer moves from webRequesterQueue to
 * processingWebRequester. A finished bundle enters assetbundlesCaching, its loader copies the
 * assets into assetsCaching, and dropping the last reference unloads it. Until Initialize has run,
 * no path is mapped and no dependency is known.
 */
#include "framework/AssetBundles/AssetBundleManager.h"

#include <algorithm>
#include <stdexcept>

#include "engine/assets/TextAsset.h"
#include "framework/AssetBundles/AssetBundleUtility.h"
#include "framework/Common/GameManager.h"
#include "framework/Common/Logger.h"
#include "framework/Common/URLSetting.h"

namespace AssetBundles {

std::string AssetBundleManager::DownloadUrl() { return URLSetting::SERVER_RESOURCE_URL; }

bool AssetBundleManager::IsProsessRunning() const {
  return !processingWebRequester.empty() || !processingAssetBundleAsyncLoader.empty() ||
         !processingAssetAsyncLoader.empty();
}

// Both requests are queued before the first wait, so they can run side by side. They are plain
// requests that bypass the bundle cache, so this routine has to unload their bundles and Dispose
// them itself.
engine::Routine AssetBundleManager::Initialize() {
  manifest = Manifest();
  assetsPathMapping = AssetsPathMapping();
  ResourceWebRequester* manifestRequest = RequestAssetBundleAsync(manifest.AssetbundleName());
  ResourceWebRequester* mapRequest = RequestAssetBundleAsync(assetsPathMapping.AssetbundleName());

  co_await manifestRequest;
  {
    auto bundle = manifestRequest->assetbundle();
    manifest.LoadFromAssetbundle(bundle);
    // Passing false keeps the manifest object alive for later dependency lookups. The map bundle
    // below goes together with its objects, its text having been handed over by then.
    if (bundle) bundle->Unload(false);
    if (!manifest.assetbundleManifest()) {
      Logger::LogError("AssetBundleManager Initialize: no manifest in " + manifestRequest->url() +
                       ", going on without bundles");
    }
    manifestRequest->Dispose();
  }

  co_await mapRequest;
  {
    auto bundle = mapRequest->assetbundle();
    auto text = bundle ? bundle->LoadAsset<engine::TextAsset>(assetsPathMapping.AssetName()) : nullptr;
    if (text) {
      assetsPathMapping.Initialize(text->text());
    } else {
      Logger::LogError("AssetBundleManager Initialize: no asset path map in " + mapRequest->url() +
                       ", going on without mapped assets");
    }
    if (bundle) bundle->Unload(true);
    mapRequest->Dispose();
  }

  // Every bundle that another bundle depends on, directly or not, is resident. One pass over each
  // bundle's dependencies gives the same set as asking, for every name, whether another bundle needs it.
  for (const auto& other : manifest.GetAllAssetBundleNames()) {
    if (other.empty()) continue;
    // If A depends on B and C, then B and C are marked, and A is not unless another bundle needs
    // it. The marks make the automatic unload after a load refuse B and C, so shared bundles stay
    // cached.
    for (const auto& name : manifest.GetAllDependencies(other)) {
      if (!name.empty() && name != other) SetAssetBundleResident(name, true);
    }
  }
}

// The wait comes first because loaders in progress still read the caches and counts cleared here.
// The manifest and the path map are kept, but the residency marks set by Initialize are lost.
engine::Routine AssetBundleManager::Cleanup() {
  while (IsProsessRunning()) co_await engine::NextFrame{};
  ClearAssetsCache();
  for (auto& [name, bundle] : assetbundlesCaching) {
    if (bundle) bundle->Unload(false);
  }
  assetbundlesCaching.clear();
  assetbundleRefCount.clear();
  assetbundleResident.clear();
  assetbundleLoadedBy.clear();
}

void AssetBundleManager::SetAssetBundleResident(const std::string& assetbundleName, bool resident) {
  if (resident) {
    assetbundleResident.insert(assetbundleName);
  } else {
    auto it = assetbundleResident.find(assetbundleName);
    if (it != assetbundleResident.end()) assetbundleResident.erase(it);
  }
}

bool AssetBundleManager::IsAssetBundleResident(std::string_view name) const {
  return assetbundleResident.find(name) != assetbundleResident.end();
}

// Tests for the key, not the pointer. A failed bundle therefore counts as loaded, which lets the
// loaders waiting for it finish and stops QueueBundleRequest from fetching it again.
bool AssetBundleManager::IsAssetBundleLoaded(std::string_view name) const {
  return assetbundlesCaching.find(name) != assetbundlesCaching.end();
}

std::shared_ptr<engine::AssetBundle> AssetBundleManager::GetAssetBundleCache(std::string_view name) const {
  auto it = assetbundlesCaching.find(name);
  return it == assetbundlesCaching.end() ? nullptr : it->second;
}

void AssetBundleManager::AddAssetBundleCache(const std::string& name, std::shared_ptr<engine::AssetBundle> bundle) {
  assetbundlesCaching[name] = std::move(bundle);
}

void AssetBundleManager::RemoveAssetBundleCache(std::string_view name) {
  auto it = assetbundlesCaching.find(name);
  if (it != assetbundlesCaching.end()) assetbundlesCaching.erase(it);
  if (auto by = assetbundleLoadedBy.find(name); by != assetbundleLoadedBy.end()) assetbundleLoadedBy.erase(by);
}

bool AssetBundleManager::IsAssetLoaded(std::string_view assetName) const {
  return assetsCaching.find(assetName) != assetsCaching.end();
}

std::shared_ptr<engine::Asset> AssetBundleManager::GetAssetCache(std::string_view assetName) const {
  auto it = assetsCaching.find(assetName);
  return it == assetsCaching.end() ? nullptr : it->second;
}

void AssetBundleManager::AddAssetCache(const std::string& assetName, std::shared_ptr<engine::Asset> asset) {
  assetsCaching[assetName] = std::move(asset);
}

void AssetBundleManager::ClearAssetsCache() { assetsCaching.clear(); }

// Assets already cached are skipped, null ones included, so an asset that failed to load stays
// null until its entry is replaced or the asset cache is cleared. The bundle must still be cached
// at this point, which is why a loader calls this before its reference is dropped.
void AssetBundleManager::AddAssetbundleAssetsCache(const std::string& assetbundleName, std::string_view postfix) {
  auto it = assetbundlesCaching.find(assetbundleName);
  if (it == assetbundlesCaching.end()) {
    Logger::LogError("Try to add assets cache from unloaded assetbundle : " + assetbundleName);
    return;
  }
  const std::shared_ptr<engine::AssetBundle>& bundle = it->second;
  for (const auto& path : assetsPathMapping.GetAllAssetNames(assetbundleName)) {
    if (IsAssetLoaded(path)) continue;
    if (!postfix.empty() && !std::string_view(path).ends_with(postfix)) continue;
    std::shared_ptr<engine::Asset> asset =
        bundle ? bundle->LoadAsset(AssetBundleUtility::PackagePathToAssetsPath(path)) : nullptr;
    assetsCaching[path] = std::move(asset);
  }
}

std::vector<std::string> AssetBundleManager::CachedBundleNames() const {
  std::vector<std::string> names;
  names.reserve(assetbundlesCaching.size());
  for (const auto& entry : assetbundlesCaching) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  return names;
}

// The view points into the stored string, so it must not be kept past the next change to the
// bundle's entry.
std::string_view AssetBundleManager::LoadedBy(std::string_view assetbundleName) const {
  auto it = assetbundleLoadedBy.find(assetbundleName);
  return it == assetbundleLoadedBy.end() ? std::string_view() : std::string_view(it->second);
}

int AssetBundleManager::GetReferenceCount(std::string_view name) const {
  auto it = assetbundleRefCount.find(name);
  return it == assetbundleRefCount.end() ? 0 : it->second;
}

int AssetBundleManager::IncreaseReferenceCount(const std::string& name) { return ++assetbundleRefCount[name]; }

int AssetBundleManager::DecreaseReferenceCount(const std::string& name) {
  auto it = assetbundleRefCount.find(name);
  // A stored 2 becomes 1 and is written back; a stored 1 gives 0 and the entry goes; an absent
  // entry gives -1. The count is thus above 0 only when the iterator is valid, so the write below
  // cannot touch end().
  int count = (it == assetbundleRefCount.end() ? 0 : it->second) - 1;
  if (count > 0) {
    it->second = count;
  } else if (it != assetbundleRefCount.end()) {
    assetbundleRefCount.erase(it);
  }
  return count;
}

bool AssetBundleManager::CreateAssetBundleAsync(const std::string& assetbundleName) {
  return QueueBundleRequest(assetbundleName, "request", {});
}

// The webRequesting test covers queued and running requests alike, so several loaders that need
// one bundle share a single fetch, and only the first asker is recorded. The reference taken here
// belongs to the request and is dropped in OnProcessingWebRequester; callers that need the bundle
// for longer add their own.
bool AssetBundleManager::QueueBundleRequest(const std::string& assetbundleName, std::string_view by,
                                            std::string_view subject) {
  if (IsAssetBundleLoaded(assetbundleName) || webRequesting.find(assetbundleName) != webRequesting.end()) {
    return false;
  }
  std::string& loadedBy = assetbundleLoadedBy[assetbundleName];
  loadedBy.assign(by);
  loadedBy.append(subject);
  ResourceWebRequester* creator = ResourceWebRequester::Get();
  creator->Init(assetbundleName, AssetBundleUtility::GetAssetBundleFileUrl(assetbundleName), false);
  creator->Track();
  webRequesting.emplace(assetbundleName, creator);
  webRequesterQueue.push_back(creator);
  IncreaseReferenceCount(assetbundleName);
  return true;
}

BaseAssetBundleAsyncLoader* AssetBundleManager::LoadAssetBundleAsync(const std::string& assetbundleName) {
  return LoadAssetBundleFor(assetbundleName, "bundle loader", {});
}

// Take A depending on a resident B, neither cached nor referenced. Each gets one reference for its
// request and one for this loader, so both stand at 2. The finished requests bring both to 1,
// which keeps them cached while the loader extracts A's assets. The finished loader brings A to 0
// and A is unloaded, which drops B to 0 as well; B stays cached because it is resident.
BaseAssetBundleAsyncLoader* AssetBundleManager::LoadAssetBundleFor(const std::string& assetbundleName,
                                                                   std::string_view by, std::string_view subject) {
  AssetBundleAsyncLoader* loader = AssetBundleAsyncLoader::Get();
  loader->Track();
  processingAssetBundleAsyncLoader.push_back(loader);
  if (manifest.assetbundleManifest()) {
    std::vector<std::string> dependencies = manifest.GetAllDependencies(assetbundleName);
    for (const auto& dep : dependencies) {
      if (dep.empty() || dep == assetbundleName) continue;
      QueueBundleRequest(dep, "dependency of ", assetbundleName);
      IncreaseReferenceCount(dep);
    }
    // The list may die with this block, since Init copies the names it waits for.
    loader->Init(assetbundleName, &dependencies);
  } else {
    loader->Init(assetbundleName, nullptr);
  }
  QueueBundleRequest(assetbundleName, by, subject);
  IncreaseReferenceCount(assetbundleName);
  return loader;
}

BaseAssetAsyncLoader* AssetBundleManager::LoadAssetAsync(const std::string& assetPath, const std::type_info*) {
  std::string assetbundleName, assetName;
  if (!MapAssetPath(assetPath, assetbundleName, assetName)) {
    Logger::LogError("No assetbundle at asset path :" + assetPath);
    return nullptr;
  }
  AssetAsyncLoader* loader = AssetAsyncLoader::Get();
  processingAssetAsyncLoader.push_back(loader);
  auto cached = assetsCaching.find(assetName);
  // An asset cached as null is a hit too. A hit starts no bundle load and takes no reference.
  if (cached != assetsCaching.end()) {
    loader->Init(assetName, cached->second);
  } else {
    loader->Init(assetName, LoadAssetBundleFor(assetbundleName, "asset ", assetPath));
  }
  return loader;
}

bool AssetBundleManager::MapAssetPath(std::string_view assetPath, std::string& assetbundleName,
                                      std::string& assetName) const {
  return assetsPathMapping.MapAssetPath(assetPath, assetbundleName, assetName);
}

// Plain keys share webRequesting with bundle names, so a plain request for a bundle that is
// already being fetched throws as well. The check precedes Get, so a refused call takes nothing
// from the pool. No reference is counted, because the result never enters the bundle cache.
ResourceWebRequester* AssetBundleManager::QueuePlainRequest(const std::string& key, std::string url) {
  if (webRequesting.find(key) != webRequesting.end()) {
    throw std::invalid_argument("A request is already queued or in progress for the key : " + key);
  }
  ResourceWebRequester* creator = ResourceWebRequester::Get();
  creator->Init(key, std::move(url), true);
  creator->Track();
  webRequesting.emplace(key, creator);
  webRequesterQueue.push_back(creator);
  return creator;
}

ResourceWebRequester* AssetBundleManager::DownloadWebResourceAsync(const std::string& url) {
  return QueuePlainRequest(url, url);
}

ResourceWebRequester* AssetBundleManager::DownloadAssetFileAsync(const std::string& filePath) {
  const std::string base = DownloadUrl();
  if (base.empty()) {
    // Without the update check nothing sets the address: a missing one is then no fault to report.
    if (GameManager::Instance()->NeedHotUpdate) {
      Logger::LogError("You should set download url first!!!");
    } else {
      VELDRIN_LOG("No download address without the update check: " + filePath + " is not downloaded");
    }
    return nullptr;
  }
  // The two parts are joined as they are, with no separator added.
  return QueuePlainRequest(filePath, base + filePath);
}

ResourceWebRequester* AssetBundleManager::DownloadAssetBundleAsync(const std::string& filePath) {
  return DownloadAssetFileAsync(filePath);
}

// The key is the path alone, so the packaged and the persistent copy of one file cannot be
// requested at the same time; the second call throws.
ResourceWebRequester* AssetBundleManager::RequestAssetFileAsync(const std::string& filePath, bool streamingAssetsOnly) {
  return QueuePlainRequest(filePath, streamingAssetsOnly ? AssetBundleUtility::GetStreamingAssetsFilePath(filePath)
                                                         : AssetBundleUtility::GetAssetBundleFileUrl(filePath));
}

ResourceWebRequester* AssetBundleManager::RequestAssetBundleAsync(const std::string& assetbundleName) {
  return QueuePlainRequest(assetbundleName, AssetBundleUtility::GetAssetBundleFileUrl(assetbundleName));
}

// The pointer is borrowed. A bundle request is Disposed in the same Update that finds it finished,
// so look it up anew each frame, as AssetBundleAsyncLoader::Progress does.
ResourceWebRequester* AssetBundleManager::GetAssetBundleAsyncCreater(std::string_view assetbundleName) const {
  auto it = webRequesting.find(assetbundleName);
  return it == webRequesting.end() ? nullptr : it->second;
}

bool AssetBundleManager::UnloadAssetBundle(const std::string& assetbundleName, bool unloadResident,
                                           bool unloadAllLoadedObjects, bool unloadDependencies) {
  // Both refusals come before any change, so a false answer leaves the cache and the dependency
  // counts as they were.
  if (GetReferenceCount(assetbundleName) > 0) return false;
  if (IsAssetBundleResident(assetbundleName) && !unloadResident) return false;
  auto it = assetbundlesCaching.find(assetbundleName);
  if (it != assetbundlesCaching.end()) {
    if (it->second) it->second->Unload(unloadAllLoadedObjects);
    assetbundlesCaching.erase(it);
  }
  if (auto by = assetbundleLoadedBy.find(assetbundleName); by != assetbundleLoadedBy.end())
    assetbundleLoadedBy.erase(by);
  if (unloadDependencies && manifest.assetbundleManifest()) {
    for (const auto& dep : manifest.GetAllDependencies(assetbundleName)) {
      if (dep.empty() || dep == assetbundleName) continue;
      // The dependency list already holds indirect dependencies, so the nested call passes false;
      // walking on from there would drop their references twice. A resident dependency refuses the
      // unload unless unloadResident is set, and then merely loses its reference.
      if (DecreaseReferenceCount(dep) <= 0) UnloadAssetBundle(dep, unloadResident, unloadAllLoadedObjects, false);
    }
  }
  return true;
}

bool AssetBundleManager::UnloadUnusedAssetBundle(const std::string& assetbundleName, bool unloadAllLoadedObjects,
                                                 bool unloadDependencies) {
  if (GetReferenceCount(assetbundleName) > 0) return false;
  return UnloadAssetBundle(assetbundleName, true, unloadAllLoadedObjects, unloadDependencies);
}

int AssetBundleManager::UnloadAllUnusedResidentAssetBundles(bool unloadAllLoadedObjects, bool unloadDependencies) {
  int unloaded = 0;
  bool again = true;
  while (again) {
    tmpStringList.clear();
    // The names are copied out first because UnloadAssetBundle erases from the map being walked
    // here.
    for (const auto& [name, bundle] : assetbundlesCaching) {
      if (GetReferenceCount(name) <= 0) tmpStringList.push_back(name);
    }
    std::sort(tmpStringList.begin(), tmpStringList.end());
    int pass = 0;
    for (const auto& name : tmpStringList) {
      // A name collected above may be gone by now, unloaded as a dependency of an earlier one.
      // Every unload counted here removes a cache entry, so the passes come to an end.
      if (IsAssetBundleLoaded(name) && UnloadAssetBundle(name, true, unloadAllLoadedObjects, unloadDependencies)) {
        ++pass;
      }
    }
    unloaded += pass;
    again = pass > 0;
  }
  tmpStringList.clear();
  return unloaded;
}

// The order lets a bundle that arrives now finish its bundle loader, and then the asset loader
// behind it, within the same frame. Any other order would add frames of delay.
void AssetBundleManager::Update() {
  OnProcessingWebRequester();
  OnProcessingAssetBundleAsyncLoader();
  OnProcessingAssetAsyncLoader();
}

void AssetBundleManager::OnProcessingWebRequester() {
  // Walking backwards keeps the indices still to be visited valid when an entry is erased.
  for (std::size_t i = processingWebRequester.size(); i-- > 0;) {
    ResourceWebRequester* creator = processingWebRequester[i];
    creator->Update();
    if (!creator->IsDone()) continue;
    processingWebRequester.erase(processingWebRequester.begin() + static_cast<std::ptrdiff_t>(i));
    // Frees the key, so the same name can be requested again even while a plain request's caller
    // still holds the finished one.
    webRequesting.erase(creator->assetbundleName());
    const bool givenUp = creator->Untrack();
    if (creator->noCache()) {
      if (givenUp) creator->Dispose();  // its caller gave it up early
      continue;
    }
    const std::string name = creator->assetbundleName();
    // The bundle is cached before the request's reference is dropped. If a loader still holds a
    // reference it stays; if the count reaches 0, the unload below finds it in the cache and
    // removes it unless it is resident.
    AddAssetBundleCache(name, creator->assetbundle());
    if (DecreaseReferenceCount(name) <= 0) UnloadAssetBundle(name, false, false, true);
    creator->Dispose();
  }
  // Slots freed above are refilled in the same frame: with 5 running and 2 just finished, up to 2
  // queued requests start. Their first Update comes next frame.
  while (processingWebRequester.size() < static_cast<std::size_t>(MAX_ASSETBUNDLE_CREATE_NUM) &&
         !webRequesterQueue.empty()) {
    ResourceWebRequester* creator = webRequesterQueue.front();
    webRequesterQueue.pop_front();
    creator->Start();
    processingWebRequester.push_back(creator);
  }
}

void AssetBundleManager::OnProcessingAssetBundleAsyncLoader() {
  for (std::size_t i = processingAssetBundleAsyncLoader.size(); i-- > 0;) {
    AssetBundleAsyncLoader* loader = processingAssetBundleAsyncLoader[i];
    loader->Update();
    if (!loader->IsDone()) continue;
    const std::string name = loader->assetbundleName;
    // The loader's Update has extracted the assets by now, so the bundle can go while its objects
    // are kept.
    if (DecreaseReferenceCount(name) <= 0) UnloadAssetBundle(name, false, false, true);
    processingAssetBundleAsyncLoader.erase(processingAssetBundleAsyncLoader.begin() + static_cast<std::ptrdiff_t>(i));
    // The loader has to be off the list before it returns to the pool, or a reused object would be
    // processed under its old entry.
    if (loader->Untrack()) loader->Dispose();  // its owner gave it up early
  }
}

// Finished loaders only leave the list here; Disposing them is up to the caller, who still has to
// read the asset.
void AssetBundleManager::OnProcessingAssetAsyncLoader() {
  for (std::size_t i = processingAssetAsyncLoader.size(); i-- > 0;) {
    AssetAsyncLoader* loader = processingAssetAsyncLoader[i];
    loader->Update();
    if (loader->IsDone()) {
      processingAssetAsyncLoader.erase(processingAssetAsyncLoader.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace AssetBundles
