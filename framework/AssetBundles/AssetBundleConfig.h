// AssetBundleConfig: the naming constants of the resource pipeline, shared by the client and the pack
// tool. Constants only; any thread.
#pragma once

namespace AssetBundles {

struct AssetBundleConfig {
  static constexpr const char* AssetBundlesFolderName = "AssetBundles";
  static constexpr const char* AssetBundleSuffix = ".assetbundle";
  static constexpr const char* AssetsFolderName = "AssetsPackage";
  static constexpr const char* AssetsPathMapFileName = "AssetsMap.bytes";
  static constexpr const char* CommonMapPattren = ",";
  // Used only on the build side.
  static constexpr const char* ChannelFolderName = "Channel";
  static constexpr const char* VariantsMapFileName = "VariantsMap.bytes";
  static constexpr const char* VariantMapParttren = "Variant";
  static constexpr const char* AssetBundleServerUrlFileName = "AssetBundleServerUrl.txt";
  static constexpr const char* localSvrAppPath = "Editor/AssetBundle/LocalServer/AssetBundleServer.exe";
};

}  // namespace AssetBundles
