/*
 * Turns asset paths into bundle names and judges which names may be joined to a root, working on
 * text alone without touching the file system. Joining and judging are separate steps: PathCombine
 * accepts "..", so code that joins a name from elsewhere has to call IsSafeRelativeName first.
 */
#include "framework/AssetBundles/AssetBundleUtility.h"

#include "engine/core/Console.h"
#include "framework/AssetBundles/AssetBundleConfig.h"
#include "framework/Common/Logger.h"
#include "framework/Common/Utf8.h"

namespace AssetBundles {

namespace {

constexpr std::string_view kPackagePrefix = "Assets/AssetsPackage/";

}  // namespace

std::string AssetBundleUtility::GetPlatformName(int platform) {
  switch (platform) {
    case AndroidPlatform:
      return "Android";
    case IPhonePlatform:
      return "iOS";
    default:
      Logger::LogError("Error platform!!!");
      return {};
  }
}

// "Assets/AssetsPackage/UI/My View.prefab" loses its prefix, then its space, and its dot becomes
// "_", giving "ui/myview_prefab.assetbundle". Different paths can share a name: "a b.png" and
// "ab_png" do.
std::string AssetBundleUtility::AssetBundlePathToAssetBundleName(std::string_view assetPath) {
  if (assetPath.empty()) return {};
  std::string path(assetPath);
  if (path.starts_with("Assets/")) path = AssetsPathToPackagePath(path);
  std::string out;
  out.reserve(path.size() + 12);
  for (char c : path) {
    if (c == ' ') continue;
    out.push_back(c == '.' ? '_' : c);
  }
  // Appended after the loop so that the suffix keeps its own dot.
  out += AssetBundleConfig::AssetBundleSuffix;
  return veldrin::ToLowerUtf8(out);
}

std::string AssetBundleUtility::PackagePathToAssetsPath(std::string_view assetPath) {
  return std::string(kPackagePrefix) + std::string(assetPath);
}

bool AssetBundleUtility::IsPackagePath(std::string_view assetPath) { return assetPath.starts_with(kPackagePrefix); }

std::string AssetBundleUtility::AssetsPathToPackagePath(std::string_view assetPath) {
  if (IsPackagePath(assetPath)) return std::string(assetPath.substr(kPackagePrefix.size()));
  engine::Console::Write(engine::LogType::Error, "Asset path is not a package path!");
  return std::string(assetPath);
}

// Only the end of the left part is examined, so "a/" and "/b" give "a//b".
std::string AssetBundleUtility::PathCombine(std::string_view left, std::string_view right) {
  if (left.empty()) return std::string(right);
  if (right.empty()) return std::string(left);
  std::string out(left);
  if (out.back() != '/') out.push_back('/');
  out += right;
  return out;
}

bool AssetBundleUtility::IsSafeRelativeName(std::string_view name) {
  if (name.empty()) return true;
  if (name.front() == '/') return false;
  if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  std::size_t pos = 0;
  // Compares whole segments: "a/../b" fails at its second one, while "a..b" passes. The <= also
  // visits the empty segment after a trailing "/".
  while (pos <= name.size()) {
    std::size_t end = name.find('/', pos);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(pos, end - pos) == "..") return false;
    pos = end + 1;
  }
  return true;
}

}  // namespace AssetBundles
