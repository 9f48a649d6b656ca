// AssetBundle: the engine's bundle container, a zip archive whose entries are assets under their assets
// path ("Assets/AssetsPackage/...") (format: doc/bundle.md).
// A bundle opens from a file or from bytes in memory. Opening never trusts the data: every entry is
// inflated and checked at once, and a truncated, non-zip, oversized (more than limits().maxEntries
// entries or more than limits().maxInflatedBytes in total) or malformed archive, prefab or manifest gives
// null and exactly one error line on engine::Console.
// The kind of an asset follows its name: "AssetBundleManifest" is the manifest, ".prefab" a Prefab,
// image files (".png", ".jpg", ".jpeg", ".tga", ".bmp") Sprites (which are Textures), everything else a
// TextAsset. LoadAsset answers the same object for repeated loads and null for a name the bundle lacks.
// Unload(false) drops the bundle's contents and keeps every object already loaded; Unload(true) also
// destroys those objects (IsDestroyed() turns true). After either, LoadAsset answers null.
// Main thread only (the limits are process settings set before use).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"

namespace engine {

class AssetBundle {
 public:
  struct Limits {
    std::uint64_t maxEntries = 65536;
    std::uint64_t maxInflatedBytes = 512ull << 20;
  };
  static Limits& limits();

  static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path);
  // `name` is what the bundle reports as name() (LoadFromFile uses the file path).
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::span<const std::uint8_t> bytes, std::string name = {});

  const std::string& name() const { return name_; }
  bool isUnloaded() const { return unloaded_; }

  // Asset names in archive order (sorted by name for bundles from the pack tool).
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(std::string_view assetName) const;

  std::shared_ptr<Asset> LoadAsset(std::string_view assetName);
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view assetName) {
    return std::dynamic_pointer_cast<T>(LoadAsset(assetName));
  }

  void Unload(bool unloadAllLoadedObjects);

 private:
  struct Entry {
    std::vector<std::uint8_t> bytes;
    std::shared_ptr<Asset> asset;  // made at open for prefabs and the manifest, else on first load
    bool loaded = false;           // handed out by LoadAsset
  };
  AssetBundle() = default;

  std::string name_;
  std::vector<std::string> order_;
  std::map<std::string, Entry, std::less<>> entries_;
  bool unloaded_ = false;
};

}  // namespace engine
