/*
 * Finishes an asset load along one of two paths picked by the Init overload: a cached asset ends
 * it at once, otherwise each Update polls the bundle loader and ends with a lookup in the
 * manager's asset cache.
 */
#include "framework/AssetBundles/AssetAsyncLoader.h"

#include "framework/AssetBundles/AssetBundleManager.h"

namespace AssetBundles {

OperationPool<AssetAsyncLoader>& AssetAsyncLoader::pool() {
  static OperationPool<AssetAsyncLoader> p;
  return p;
}

void AssetAsyncLoader::Init(std::string assetName, std::shared_ptr<engine::Asset> cached) {
  assetName_ = std::move(assetName);
  asset = std::move(cached);
  assetbundleLoader_ = nullptr;
  isOver = true;
}

void AssetAsyncLoader::Init(std::string assetName, BaseAssetBundleAsyncLoader* loader) {
  assetName_ = std::move(assetName);
  asset.reset();
  assetbundleLoader_ = loader;
  isOver = false;
}

void AssetAsyncLoader::Update() {
  if (isOver) return;
  isOver = !assetbundleLoader_ || assetbundleLoader_->isDone();
  if (!isOver) return;
  // A finished bundle loader has already filled the asset cache. The result is null when the
  // bundle failed or did not contain the asset.
  asset = AssetBundleManager::Instance()->GetAssetCache(assetName_);
  if (assetbundleLoader_) {
    assetbundleLoader_->Dispose();
    assetbundleLoader_ = nullptr;
  }
}

float AssetAsyncLoader::Progress() const {
  if (isOver) return 1.0f;
  return assetbundleLoader_ ? assetbundleLoader_->progress() : 0.0f;
}

void AssetAsyncLoader::Dispose() {
  isOver = true;
  assetName_.clear();
  BaseAssetAsyncLoader::Dispose();
  if (assetbundleLoader_) {
    assetbundleLoader_->Dispose();
    assetbundleLoader_ = nullptr;
  }
  // Last, because the pool may hand this object out again.
  Recycle(this);
}

}  // namespace AssetBundles
