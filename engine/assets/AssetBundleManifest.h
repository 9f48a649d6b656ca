// AssetBundleManifest: the catalogue of one resource version, stored as the asset
// "AssetBundleManifest" of the manifest bundle "AssetBundles" (format: doc/manifest.md).
// It lists every bundle in build order with its direct dependencies, its variant (empty for none) and
// its 128-bit hash. GetAllDependencies is the transitive closure: breadth first from the direct
// dependencies in their listed order, each name once, never the bundle itself.
// Parse answers null for malformed JSON, unknown or duplicate names, bad hashes or oversized input
// (more than kMaxBundles bundles, or dependency closures above kMaxClosureEntries names in total);
// the reason goes into `error`. Queries of unknown bundles answer empty lists and a zero hash.
// Immutable after Parse; main thread (reads are safe from any thread).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/Hash128.h"

namespace engine {

class AssetBundleManifest : public Asset {
 public:
  struct BundleInfo {
    std::string name;
    std::vector<std::string> dependencies;  // direct
    std::string variant;
    Hash128 hash;
  };

  static constexpr std::string_view kAssetName = "AssetBundleManifest";
  static constexpr std::size_t kMaxBundles = 100000;
  // The closures are stored: a long dependency chain costs the square of its length, so their summed
  // size is capped and a catalogue beyond it is refused like any other malformed one.
  static constexpr std::size_t kMaxClosureEntries = std::size_t{1} << 21;

  // Builds a manifest from bundle infos in build order (used by the pack tool); null with `error` set
  // when a dependency names no listed bundle or a name repeats.
  static std::shared_ptr<AssetBundleManifest> Create(std::vector<BundleInfo> bundles, std::string* error = nullptr);
  static std::shared_ptr<AssetBundleManifest> Parse(std::string_view json, std::string* error = nullptr);
  // Canonical JSON text (stable key order, one bundle per line).
  std::string ToJson() const;

  std::vector<std::string> GetAllAssetBundles() const;
  std::size_t bundleCount() const { return bundles_.size(); }
  std::vector<std::string> GetAllAssetBundlesWithVariant() const;
  std::vector<std::string> GetAllDependencies(std::string_view bundle) const;
  std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
  Hash128 GetAssetBundleHash(std::string_view bundle) const;

 protected:
  void ReleaseContent() override;

 private:
  AssetBundleManifest() : Asset(std::string(kAssetName)) {}
  const BundleInfo* Find(std::string_view bundle) const;

  std::vector<BundleInfo> bundles_;
  std::vector<std::vector<std::string>> closures_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace engine
