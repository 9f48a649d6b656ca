/*
 * Tracks the bundles one load still needs by polling the manager's cache: Init lists the absent
 * ones, each Update strikes off those that have arrived, and the Update that empties the list has
 * the bundle's assets extracted. Init queues no request itself; its caller has to, or the wait
 * never ends.
 */
#include "framework/AssetBundles/AssetBundleAsyncLoader.h"

#include "framework/AssetBundles/AssetBundleManager.h"

namespace AssetBundles {

OperationPool<AssetBundleAsyncLoader>& AssetBundleAsyncLoader::pool() {
  static OperationPool<AssetBundleAsyncLoader> p;
  return p;
}

void AssetBundleAsyncLoader::Init(std::string name, const std::vector<std::string>* dependencies) {
  AssetBundleManager* manager = AssetBundleManager::Instance();
  assetbundleName = std::move(name);
  isOver = false;
  Revive();
  waitingList_.clear();
  assetbundle = manager->GetAssetBundleCache(assetbundleName);
  // A failed bundle is cached as null, so it is listed here as well; the next Update finds its
  // name in the cache and strikes it off.
  if (!assetbundle) waitingList_.push_back(assetbundleName);
  if (dependencies) {
    for (const auto& dep : *dependencies) {
      if (!manager->IsAssetBundleLoaded(dep)) waitingList_.push_back(dep);
    }
  }
  waitingCount_ = static_cast<int>(waitingList_.size());
}

void AssetBundleAsyncLoader::Update() {
  if (isOver) return;
  AssetBundleManager* manager = AssetBundleManager::Instance();
  for (std::size_t i = waitingList_.size(); i-- > 0;) {
    const std::string& name = waitingList_[i];
    if (!manager->IsAssetBundleLoaded(name)) continue;
    if (name == assetbundleName) assetbundle = manager->GetAssetBundleCache(name);
    waitingList_.erase(waitingList_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  isOver = waitingList_.empty();
  if (isOver) manager->AddAssetbundleAssetsCache(assetbundleName);
}

float AssetBundleAsyncLoader::Progress() const {
  if (isOver) return 1.0f;
  if (waitingCount_ <= 0) return 0.0f;
  AssetBundleManager* manager = AssetBundleManager::Instance();
  float done = static_cast<float>(waitingCount_) - static_cast<float>(waitingList_.size());
  for (const auto& name : waitingList_) {
    if (manager->IsAssetBundleLoaded(name)) {
      done += 1.0f;
    } else if (ResourceWebRequester* r = manager->GetAssetBundleAsyncCreater(name)) {
      done += r->progress();
    }
  }
  // Of 4 bundles listed, 2 struck off, one half fetched and one not begun give (2 + 0.5 + 0) / 4 =
  // 0.625.
  float p = done / static_cast<float>(waitingCount_);
  return p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
}

void AssetBundleAsyncLoader::Dispose() {
  if (DeferDispose()) return;  // it runs on until the manager lets go of it
  waitingList_.clear();
  waitingCount_ = 0;
  BaseAssetBundleAsyncLoader::Dispose();
  // Must come last: from here on the pool may hand this object out again.
  Recycle(this);
}

}  // namespace AssetBundles
