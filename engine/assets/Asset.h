// Asset: the base of everything loaded out of an asset bundle (text assets, prefabs, textures, sprites,
// the bundle manifest).
// Assets are shared: the bundle that produced an asset and everybody who loaded it hold it through
// std::shared_ptr. Unloading a bundle with its loaded objects destroys them: their content is dropped and
// IsDestroyed() answers true from then on, while the objects themselves stay valid to query.
// Main thread only.
#pragma once

#include <string>

namespace engine {

class Asset {
 public:
  explicit Asset(std::string name) : name_(std::move(name)) {}
  virtual ~Asset() = default;
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;

  // The asset's name inside its bundle (its assets path, for example "Assets/AssetsPackage/a.txt").
  const std::string& name() const { return name_; }
  bool IsDestroyed() const { return destroyed_; }

  // Drops the content; later reads see an empty asset. Called by AssetBundle::Unload(true).
  void Destroy() {
    destroyed_ = true;
    ReleaseContent();
  }

 protected:
  virtual void ReleaseContent() = 0;

 private:
  std::string name_;
  bool destroyed_ = false;
};

// True when the asset is missing or destroyed: the test callers use in place of a plain null check.
inline bool IsNullAsset(const Asset* asset) { return asset == nullptr || asset->IsDestroyed(); }

}  // namespace engine
