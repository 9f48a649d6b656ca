// BaseAssetBundleAsyncLoader: what callers see of a bundle load: the bundle name and, once done, the
// bundle (null when it failed to load). Dispose clears both. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/assets/AssetBundle.h"
#include "framework/AssetBundles/ResourceAsyncOperation.h"

namespace AssetBundles {

class BaseAssetBundleAsyncLoader : public ResourceAsyncOperation {
 public:
  void Dispose() override {
    assetbundleName.clear();
    assetbundle.reset();
  }

  std::string assetbundleName;
  std::shared_ptr<engine::AssetBundle> assetbundle;
};

}  // namespace AssetBundles
