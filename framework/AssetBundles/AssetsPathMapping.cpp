/*
 * Parses lines of the form "bundle,asset" into three tables and answers lookups from them.
 * Initialize fills all three together, one entry per accepted line, and the query methods then
 * only read. The constructor works out the asset and bundle names of the map file itself, before
 * any content is parsed.
 */
#include "framework/AssetBundles/AssetsPathMapping.h"

#include "framework/AssetBundles/AssetBundleConfig.h"
#include "framework/AssetBundles/AssetBundleUtility.h"
#include "framework/Common/Logger.h"

namespace AssetBundles {

const std::vector<std::string> AssetsPathMapping::emptyList;

AssetsPathMapping::AssetsPathMapping()
    : assetName_(AssetBundleUtility::PackagePathToAssetsPath(AssetBundleConfig::AssetsPathMapFileName)) {
  // Set in the body because assetbundleName_ is declared before assetName_: in the initializer
  // list it would be built from a string not yet constructed.
  assetbundleName_ = AssetBundleUtility::AssetBundlePathToAssetBundleName(assetName_);
}

// Nothing is cleared here, so a second call adds to the entries already held.
void AssetsPathMapping::Initialize(std::string_view content) {
  if (content.empty()) {
    Logger::LogError("ResourceNameMap empty!!");
    return;
  }
  std::size_t pos = 0;
  while (pos <= content.size()) {
    std::size_t end = content.find('\n', pos);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(pos, end - pos);
    pos = end + 1;
    // "\r\n" counts as one line end; a lone "\r" stays part of the line.
    if (!line.empty() && line.back() == '\r' && end < content.size()) line.remove_suffix(1);
    if (line.empty()) continue;

    std::size_t c1 = line.find(',');
    if (c1 == std::string_view::npos) {
      Logger::LogError("splitArr length < 2 : " + std::string(line));
      continue;
    }
    std::size_t c2 = line.find(',', c1 + 1);
    std::string_view bundle = line.substr(0, c1);
    // Fields after a second comma are ignored: in "b,UI/A,x" c1 is 1 and c2 is 6, giving the 4
    // characters "UI/A".
    std::string_view asset = line.substr(c1 + 1, c2 == std::string_view::npos ? std::string_view::npos : c2 - c1 - 1);

    // Tested before any table is touched, so a repeat cannot leave a stray name in the bundle's
    // list.
    if (pathLookup.find(asset) != pathLookup.end()) {
      Logger::LogError("ResourceNameMap repeated asset path : " + std::string(line));
      continue;
    }
    ResourcesMapItem item{std::string(bundle), std::string(asset)};
    auto& list = assetsLookup[item.assetbundleName];
    list.push_back(item.assetName);
    assetbundleLookup.emplace(item.assetName, item.assetbundleName);
    std::string key = item.assetName;
    // The move comes last because the other tables copy their strings from item.
    pathLookup.emplace(std::move(key), std::move(item));
  }
}

bool AssetsPathMapping::MapAssetPath(std::string_view assetPath, std::string& assetbundleName,
                                     std::string& assetName) const {
  // Cleared before the lookup, so assetPath must not view either output string.
  assetbundleName.clear();
  assetName.clear();
  auto it = pathLookup.find(assetPath);
  if (it == pathLookup.end()) return false;
  assetbundleName = it->second.assetbundleName;
  assetName = it->second.assetName;
  return true;
}

// The reference must not outlive this mapping unless it is the shared empty list.
const std::vector<std::string>& AssetsPathMapping::GetAllAssetNames(std::string_view assetbundleName) const {
  auto it = assetsLookup.find(assetbundleName);
  return it == assetsLookup.end() ? emptyList : it->second;
}

std::string AssetsPathMapping::GetAssetBundleName(std::string_view assetName) const {
  auto it = assetbundleLookup.find(assetName);
  return it == assetbundleLookup.end() ? std::string() : it->second;
}

}  // namespace AssetBundles
