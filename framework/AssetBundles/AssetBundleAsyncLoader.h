// AssetBundleAsyncLoader: waits until a bundle and all its dependencies are in the manager's bundle
// cache, then has every asset of the bundle extracted into the asset cache. A loader whose bundles are
// all present at Init becomes done at its first Update, never inside Init.
// Progress while waiting: (bundles that have arrived + the progress of the running request of each
// bundle still waited for) / bundles waited for at Init; 0 when nothing was waited for; 1 when done.
// Pooled (Get / Dispose); owned by its caller, or by the asset loader that wraps it. Disposed before the
// manager has seen it finish, it keeps running and goes back to the pool when the manager lets go of it,
// so its references are released under its own name and it is never handed out twice. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "framework/AssetBundles/BaseAssetBundleAsyncLoader.h"
#include "framework/AssetBundles/OperationPool.h"

namespace AssetBundles {

class AssetBundleAsyncLoader : public BaseAssetBundleAsyncLoader {
 public:
  static AssetBundleAsyncLoader* Get() { return pool().Get(); }
  static void Recycle(AssetBundleAsyncLoader* l) { pool().Recycle(l); }
  static OperationPool<AssetBundleAsyncLoader>& pool();

  int Sequence() const { return sequence_; }
  int waitingCount() const { return waitingCount_; }
  const std::vector<std::string>& waitingList() const { return waitingList_; }

  // `dependances` may be null.
  void Init(std::string name, const std::vector<std::string>* dependances);

  void Update() override;
  bool IsDone() const override { return isOver; }
  float Progress() const override;
  void Dispose() override;
  // True from Dispose until the pool hands the loader out again: it must not be used meanwhile.
  bool isDisposed() const { return pooled_ || disposeWhenReleased_; }

 private:
  friend class OperationPool<AssetBundleAsyncLoader>;
  friend class AssetBundleManager;
  explicit AssetBundleAsyncLoader(int sequence) : sequence_(sequence) { waitingList_.reserve(4); }

  std::vector<std::string> waitingList_;
  int waitingCount_ = 0;
  bool isOver = false;
  bool pooled_ = false;
  bool tracked_ = false;  // in the manager's list of running bundle loaders
  bool disposeWhenReleased_ = false;
  int sequence_;
};

}  // namespace AssetBundles
