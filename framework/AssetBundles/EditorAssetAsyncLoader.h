// EditorAssetAsyncLoader: an asset load that is complete from construction, for a mode without bundles;
// the client never creates one. Dispose clears the asset. Main thread only.
#pragma once

#include "framework/AssetBundles/BaseAssetAsyncLoader.h"

namespace AssetBundles {

class EditorAssetAsyncLoader : public BaseAssetAsyncLoader {
 public:
  explicit EditorAssetAsyncLoader(std::shared_ptr<engine::Asset> a) { asset = std::move(a); }
  void Update() override {}
  bool IsDone() const override { return true; }
  float Progress() const override { return 1.0f; }
  void Dispose() override { asset.reset(); }
};

}  // namespace AssetBundles
