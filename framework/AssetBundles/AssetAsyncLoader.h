// AssetAsyncLoader: one asset by package path. Done at once when the asset was already cached; else it
// waits for its bundle loader, then takes the asset from the manager's asset cache and disposes the
// bundle loader. Pooled (Get / Dispose); the caller disposes it after use. Disposed while still waiting,
// it disposes its bundle loader too. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "framework/AssetBundles/BaseAssetAsyncLoader.h"
#include "framework/AssetBundles/BaseAssetBundleAsyncLoader.h"
#include "framework/AssetBundles/OperationPool.h"

namespace AssetBundles {

class AssetAsyncLoader : public BaseAssetAsyncLoader, public PooledOperation {
 public:
  static AssetAsyncLoader* Get() { return pool().Get(); }
  static void Recycle(AssetAsyncLoader* l) { pool().Recycle(l); }
  static OperationPool<AssetAsyncLoader>& pool();

  int Sequence() const { return sequence_; }
  const std::string& AssetName() const { return assetName_; }
  BaseAssetBundleAsyncLoader* assetbundleLoader() const { return assetbundleLoader_; }

  void Init(std::string assetName, std::shared_ptr<engine::Asset> cached);
  void Init(std::string assetName, BaseAssetBundleAsyncLoader* loader);

  void Update() override;
  bool IsDone() const override { return isOver; }
  float Progress() const override;
  void Dispose() override;

 private:
  friend class OperationPool<AssetAsyncLoader>;
  explicit AssetAsyncLoader(int sequence) : sequence_(sequence) {}

  bool isOver = false;
  BaseAssetBundleAsyncLoader* assetbundleLoader_ = nullptr;
  int sequence_;
  std::string assetName_;
};

}  // namespace AssetBundles
