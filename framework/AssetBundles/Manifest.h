// Manifest: the bundle catalogue of one resource version (bundle names, dependencies, 128-bit hashes),
// taken from the asset "AssetBundleManifest" of the manifest bundle "AssetBundles".
// While no manifest is loaded every query answers as for an empty catalogue: no names, no dependencies,
// zero hashes, Length() 0. Query results are fresh lists owned by the caller (an empty list does not
// allocate). CompareTo(other) lists the bundles to fetch to go from this version to `other`, in other's
// order: names this one lacks or holds with a different hash; empty when `other` has no manifest.
// manifestBytes holds the downloaded bundle file, kept only for SaveToDiskCahce.
// Owned by its creator (the manager owns the installed one). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/Hash128.h"
#include "framework/Common/CustomDataStruct/ByteArray.h"

namespace AssetBundles {

class Manifest {
 public:
  static constexpr const char* assetName = "AssetBundleManifest";

  Manifest();

  const std::shared_ptr<engine::AssetBundleManifest>& assetbundleManifest() const { return manifest; }
  int Length() const;
  const std::string& AssetbundleName() const { return assetbundleName_; }

  // Takes the manifest object out of `assetbundle` (replacing any earlier one); a null bundle logs
  // "Manifest LoadFromAssetbundle assetbundle null!" and changes nothing. The caller unloads the bundle.
  void LoadFromAssetbundle(const std::shared_ptr<engine::AssetBundle>& assetbundle);
  void SaveBytes(CustomDataStruct::ByteArray bytes) { manifestBytes = std::move(bytes); }
  // Writes non-empty manifestBytes to GetPersistentDataPath("AssetBundles") with the safe whole-file
  // write; does nothing without bytes.
  void SaveToDiskCahce() const;

  engine::Hash128 GetAssetBundleHash(std::string_view name) const;
  std::vector<std::string> GetAllAssetBundleNames() const;
  std::vector<std::string> GetAllAssetBundlesWithVariant() const;
  std::vector<std::string> GetAllDependencies(std::string_view assetbundleName) const;
  std::vector<std::string> GetDirectDependencies(std::string_view assetbundleName) const;

  std::vector<std::string> CompareTo(const Manifest& other) const;

  CustomDataStruct::ByteArray manifestBytes;

 private:
  std::shared_ptr<engine::AssetBundleManifest> manifest;
  std::string assetbundleName_;
};

}  // namespace AssetBundles
