/*
 * Forwards bundle queries to the loaded engine manifest and answers with an empty value while
 * there is none, so callers need no null check. LoadFromAssetbundle fills that shared pointer; the
 * queries and CompareTo read it. The raw downloaded bytes take a separate path: SaveBytes stores
 * them and SaveToDiskCahce writes them out, so loading and saving do not depend on each other.
 */
#include "framework/AssetBundles/Manifest.h"

#include <algorithm>

#include "framework/AssetBundles/AssetBundleConfig.h"
#include "framework/AssetBundles/AssetBundleUtility.h"
#include "framework/Common/GameUtility.h"
#include "framework/Common/Logger.h"

namespace AssetBundles {

Manifest::Manifest() : assetbundleName_(AssetBundleConfig::AssetBundlesFolderName) {}

int Manifest::Length() const { return manifest ? static_cast<int>(manifest->bundleCount()) : 0; }

void Manifest::LoadFromAssetbundle(const std::shared_ptr<engine::AssetBundle>& assetbundle) {
  if (!assetbundle) {
    Logger::LogError("Manifest LoadFromAssetbundle assetbundle null!");
    return;
  }
  // The old manifest is replaced even when the lookup yields null, after which the queries answer
  // as if nothing were loaded.
  manifest = assetbundle->LoadAsset<engine::AssetBundleManifest>(assetName);
}

void Manifest::SaveToDiskCahce() const {
  if (manifestBytes.isNull() || manifestBytes.empty()) return;
  GameUtility::SafeWriteAllBytes(AssetBundleUtility::GetPersistentDataPath(AssetbundleName()), manifestBytes.span());
}

engine::Hash128 Manifest::GetAssetBundleHash(std::string_view name) const {
  return manifest ? manifest->GetAssetBundleHash(name) : engine::Hash128{};
}

std::vector<std::string> Manifest::GetAllAssetBundleNames() const {
  return manifest ? manifest->GetAllAssetBundles() : std::vector<std::string>{};
}

std::vector<std::string> Manifest::GetAllAssetBundlesWithVariant() const {
  return manifest ? manifest->GetAllAssetBundlesWithVariant() : std::vector<std::string>{};
}

std::vector<std::string> Manifest::GetAllDependencies(std::string_view assetbundleName) const {
  return manifest ? manifest->GetAllDependencies(assetbundleName) : std::vector<std::string>{};
}

std::vector<std::string> Manifest::GetDirectDependencies(std::string_view assetbundleName) const {
  return manifest ? manifest->GetDirectDependencies(assetbundleName) : std::vector<std::string>{};
}

// Walks other's names, so a bundle that exists only here is not reported. With a:1, b:2 here and
// a:1, b:3, c:4 in other, the result is b, c. Without a manifest here, names is empty and other's
// whole list comes back.
std::vector<std::string> Manifest::CompareTo(const Manifest& other) const {
  std::vector<std::string> result;
  if (!other.manifest) return result;
  const std::vector<std::string> otherNames = other.GetAllAssetBundleNames();
  const std::vector<std::string> names = GetAllAssetBundleNames();
  for (const auto& name : otherNames) {
    // A linear search per name: the comparison runs once per update check.
    if (std::find(names.begin(), names.end(), name) == names.end() ||
        GetAssetBundleHash(name) != other.GetAssetBundleHash(name)) {
      result.push_back(name);
    }
  }
  return result;
}

}  // namespace AssetBundles
