// AssetBundleUtility: how the client names bundles and finds files.
// Vocabulary: a package path is relative to "Assets/AssetsPackage/" ("UI/Prefabs/View/UILaunch.prefab");
// an assets path has that prefix; a bundle name is the lower-case name of a bundle file
// ("ui/prefabs/view_prefab.assetbundle"); the persistent root is the application's persistent data
// folder joined with "AssetBundles" (downloads, plain file-system paths), the packaged root its
// streaming-assets folder joined with "AssetBundles" (read-only, used as the engine's web request
// accepts it).
// Texts stand for the C# null as empty strings: an empty answer means "none".
// Names joined to a root must stay inside it: a name with a ".." segment, a backslash, a NUL byte or a
// leading "/" is refused by GetPersistentDataPath and GetStreamingAssetsFilePath with one logged error
// and an empty answer, which names no file (GetPersistentFilePath and GetAssetBundleFileUrl then answer
// empty too). Bundle names with "/" inside are allowed.
// Stateless; main thread (the naming functions are pure and safe from any thread).
#pragma once

#include <string>
#include <string_view>

#include "engine/core/Application.h"

namespace AssetBundles {

class AssetBundleUtility {
 public:
  static constexpr int AndroidPlatform = 11;
  static constexpr int IPhonePlatform = 8;

  // "Android" (11) or "iOS" (8); any other identifier logs "Error platform!!!" and answers empty.
  static std::string GetPlatformName(int platform);
  static std::string GetPlatformName(engine::RuntimePlatform platform) {
    return GetPlatformName(static_cast<int>(platform));
  }

  static std::string GetStreamingAssetsFilePath(std::string_view assetPath = {});
  static std::string GetStreamingAssetsDataPath(std::string_view assetPath = {});
  static std::string GetPersistentDataPath(std::string_view assetPath = {});
  // The file:// address of GetPersistentDataPath(assetPath), percent-encoded (engine::FileUrlFromPath):
  // a folder or bundle name with spaces, "#", "?", "%" or non-ASCII letters names that very file.
  static std::string GetPersistentFilePath(std::string_view assetPath = {});
  static bool CheckPersistentFileExsits(std::string_view filePath);
  // The downloaded copy's "file://" URL when it exists (and the roots are not packaged-only,
  // AssetBundleRoots), else the packaged path.
  static std::string GetAssetBundleFileUrl(std::string_view filePath);

  // Bundle name of a path (spaces removed, "." -> "_", ".assetbundle" appended, lower-cased); empty for
  // an empty path.
  static std::string AssetBundlePathToAssetBundleName(std::string_view assetPath);
  static std::string PackagePathToAssetsPath(std::string_view assetPath);
  static bool IsPackagePath(std::string_view assetPath);
  // Strips "Assets/AssetsPackage/"; a path without it is reported as an error on the engine console
  // ("Asset path is not a package path!") and answered unchanged.
  static std::string AssetsPathToPackagePath(std::string_view assetPath);

  // Platform path join: one "/" between the parts, none added when the left part ends with "/".
  static std::string PathCombine(std::string_view left, std::string_view right);
  // True when `name` can be joined to a root without reaching outside it.
  static bool IsSafeRelativeName(std::string_view name);
};

}  // namespace AssetBundles
