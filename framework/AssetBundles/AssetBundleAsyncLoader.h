// AssetBundleAsyncLoader: waits until a bundle and all its dependencies are in the manager's bundle
// cache, then has every asset of the bundle extracted into the asset cache. A loader whose bundles are
// all present at Init becomes done at its first Update, never inside Init.
// Progress while waiting: (bundles that have arrived + the progress of the running request of each
// bundle still waited for) / bundles waited for at Init; 0 when nothing was waited for; 1 when done.
// Pooled (Get / Dispose); owned by its caller, or by the asset loader that wraps it. Disposed before the
// manager has seen it finish, it keeps running and goes back to the pool when the manager lets go of it
// (PooledOperation). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "framework/AssetBundles/BaseAssetBundleAsyncLoader.h"
#include "framework/AssetBundles/OperationPool.h"

namespace AssetBundles {

class AssetBundleAsyncLoader : public BaseAssetBundleAsyncLoader, public PooledOperation {
 public:
  static AssetBundleAsyncLoader* Get() { return pool().Get(); }
  static void Recycle(AssetBundleAsyncLoader* l) { pool().Recycle(l); }
  static OperationPool<AssetBundleAsyncLoader>& pool();

  int Sequence() const { return sequence_; }
  int waitingCount() const { return waitingCount_; }
  const std::vector<std::string>& waitingList() const { return waitingList_; }

  // `dependencies` may be null.
  void Init(std::string name, const std::vector<std::string>* dependencies);

  void Update() override;
  bool IsDone() const override { return isOver; }
  float Progress() const override;
  void Dispose() override;

 private:
  friend class OperationPool<AssetBundleAsyncLoader>;
  explicit AssetBundleAsyncLoader(int sequence) : sequence_(sequence) { waitingList_.reserve(4); }

  std::vector<std::string> waitingList_;
  int waitingCount_ = 0;
  bool isOver = false;
  int sequence_;
};

}  // namespace AssetBundles
