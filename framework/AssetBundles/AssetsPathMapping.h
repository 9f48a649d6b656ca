// AssetsPathMapping: the asset path map (doc/assets-map.md), read once from the text of
// "AssetsMap.bytes" and then only queried: package path -> bundle, bundle -> its package paths.
// Lookups are exact and case-sensitive. A repeated package path keeps its first line; each repeat is
// reported once and skipped, so the three tables always agree. Bad lines are reported through
// Logger::LogError and skipped. Owned by the resource manager, which replaces it at each initialisation.
// Main thread only; not synchronised.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/AssetBundles/ResourcesMapItem.h"

namespace AssetBundles {

class AssetsPathMapping {
 public:
  static constexpr const char* PATTREN = ",";

  AssetsPathMapping();

  const std::string& AssetbundleName() const { return assetbundleName_; }
  const std::string& AssetName() const { return assetName_; }

  void Initialize(std::string_view content);
  // Both outputs are cleared first; true with the entry's bundle and package path when the map knows
  // assetPath.
  bool MapAssetPath(std::string_view assetPath, std::string& assetbundleName, std::string& assetName) const;
  // The stored list itself, or one shared empty list for a bundle the map does not list; never modify.
  const std::vector<std::string>& GetAllAssetNames(std::string_view assetbundleName) const;
  // The bundle of an asset, or an empty text when the map does not know it.
  std::string GetAssetBundleName(std::string_view assetName) const;

  std::size_t size() const { return pathLookup.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class V>
  using Map = std::unordered_map<std::string, V, Hash, std::equal_to<>>;

  Map<ResourcesMapItem> pathLookup;
  Map<std::vector<std::string>> assetsLookup;
  Map<std::string> assetbundleLookup;
  static const std::vector<std::string> emptyList;

  std::string assetbundleName_;
  std::string assetName_;
};

}  // namespace AssetBundles
