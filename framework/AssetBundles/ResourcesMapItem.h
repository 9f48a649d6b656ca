// ResourcesMapItem: one line of the asset path map (doc/assets-map.md): the bundle that holds an asset
// and the asset's package path. A plain value; any thread.
#pragma once

#include <string>

namespace AssetBundles {

struct ResourcesMapItem {
  std::string assetbundleName;
  std::string assetName;
};

}  // namespace AssetBundles
