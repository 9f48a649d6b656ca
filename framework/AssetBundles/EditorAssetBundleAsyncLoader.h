// EditorAssetBundleAsyncLoader: a bundle load that is complete from construction, for a mode without
// bundles; the client never creates one. Same interface as the real loader. Main thread only.
#pragma once

#include "framework/AssetBundles/BaseAssetBundleAsyncLoader.h"

namespace AssetBundles {

class EditorAssetBundleAsyncLoader : public BaseAssetBundleAsyncLoader {
 public:
  explicit EditorAssetBundleAsyncLoader(std::string name) { assetbundleName = std::move(name); }
  void Update() override {}
  bool IsDone() const override { return true; }
  float Progress() const override { return 1.0f; }
  void Dispose() override {}
};

}  // namespace AssetBundles
