// BaseAssetAsyncLoader: what callers see of an asset load: the asset once done (null when the map or the
// bundle did not have it). Dispose clears it. Main thread only.
#pragma once

#include <memory>

#include "engine/assets/Asset.h"
#include "framework/AssetBundles/ResourceAsyncOperation.h"

namespace AssetBundles {

class BaseAssetAsyncLoader : public ResourceAsyncOperation {
 public:
  void Dispose() override { asset.reset(); }

  std::shared_ptr<engine::Asset> asset;
};

}  // namespace AssetBundles
