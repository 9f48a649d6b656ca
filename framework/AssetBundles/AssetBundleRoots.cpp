// The root-based lookups of AssetBundleUtility live beside the roots they join to.
#include "framework/AssetBundles/AssetBundleRoots.h"

#include <filesystem>

#include "engine/core/Application.h"
#include "engine/web/FileUrl.h"
#include "framework/AssetBundles/AssetBundleConfig.h"
#include "framework/AssetBundles/AssetBundleUtility.h"
#include "framework/Common/Logger.h"

namespace AssetBundles {

// When the application's folder is empty, PathCombine returns the bare folder name, which is a
// relative path.
std::string AssetBundleRoots::PersistentRoot() {
  return AssetBundleUtility::PathCombine(engine::Application::persistentDataPath(),
                                         AssetBundleConfig::AssetBundlesFolderName);
}

std::string AssetBundleRoots::PackagedRoot() {
  return AssetBundleUtility::PathCombine(engine::Application::streamingAssetsPath(),
                                         AssetBundleConfig::AssetBundlesFolderName);
}

namespace {

// Of the lookups here only GetAssetBundleFileUrl heeds this; the direct persistent lookups answer
// the same whether it is on or off. It is a plain bool without locking.
bool g_packagedOnly = false;

// A name that could reach outside the root is refused: one report, and an answer that names no file.
std::string JoinedUnderRoot(const std::string& root, std::string_view assetPath) {
  // An empty name asks for the root folder itself, which leaves the empty answer free to mean a
  // refused name.
  if (assetPath.empty()) return root;
  if (!AssetBundleUtility::IsSafeRelativeName(assetPath)) {
    Logger::LogError("Unsafe asset path refused : " + std::string(assetPath));
    return {};
  }
  return AssetBundleUtility::PathCombine(root, assetPath);
}

}  // namespace

bool AssetBundleRoots::packagedOnly() { return g_packagedOnly; }
void AssetBundleRoots::set_packagedOnly(bool on) { g_packagedOnly = on; }

std::string AssetBundleUtility::GetStreamingAssetsFilePath(std::string_view assetPath) {
  return JoinedUnderRoot(AssetBundleRoots::PackagedRoot(), assetPath);
}

std::string AssetBundleUtility::GetStreamingAssetsDataPath(std::string_view assetPath) {
  return GetStreamingAssetsFilePath(assetPath);
}

std::string AssetBundleUtility::GetPersistentDataPath(std::string_view assetPath) {
  return JoinedUnderRoot(AssetBundleRoots::PersistentRoot(), assetPath);
}

std::string AssetBundleUtility::GetPersistentFilePath(std::string_view assetPath) {
  std::string path = GetPersistentDataPath(assetPath);
  // A refused name stays empty here, so callers can test for it instead of receiving a URL that
  // points nowhere.
  return path.empty() ? std::string() : engine::FileUrlFromPath(path);
}

// An empty name resolves to the root, which is a folder and not a regular file, so the answer is
// false. The error_code overload turns a failing file-system query into false instead of an
// exception.
bool AssetBundleUtility::CheckPersistentFileExsits(std::string_view filePath) {
  std::string path = GetPersistentDataPath(filePath);
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Prefers the persistent copy and falls back to the packaged path without checking that a packaged
// file exists. The name test must come before CheckPersistentFileExsits, which would log the
// refusal a first time before the packaged lookup logs it again.
std::string AssetBundleUtility::GetAssetBundleFileUrl(std::string_view filePath) {
  // An unsafe name is refused (and reported) once, by the packaged lookup.
  if (!AssetBundleRoots::packagedOnly() && AssetBundleUtility::IsSafeRelativeName(filePath) &&
      CheckPersistentFileExsits(filePath)) {
    return GetPersistentFilePath(filePath);
  }
  return GetStreamingAssetsFilePath(filePath);
}

}  // namespace AssetBundles
