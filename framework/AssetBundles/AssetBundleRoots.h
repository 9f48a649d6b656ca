// AssetBundleRoots: the two folders every bundle and data file is looked up in: the persistent root
// (the application's persistent data folder + "/AssetBundles", writable, plain file-system paths) and
// the packaged root (its streaming-assets folder + "/AssetBundles", read-only, in the form the engine's
// web request accepts). Read from the engine's Application folders on every call, so a change of the
// folders (tests, the runner's command line) takes effect at once. Main thread only.
#pragma once

#include <string>

namespace AssetBundles {

struct AssetBundleRoots {
  static std::string PersistentRoot();
  static std::string PackagedRoot();

  // Packaged-only: every lookup (GetAssetBundleFileUrl) answers the packaged root, so the resource
  // manager works from the package's own content alone. Set by the launch when the persistent folder's
  // content cannot be trusted (an unfinished update that cannot be completed); cleared once a
  // switch-over has made the folder consistent again. Off by default.
  static bool packagedOnly();
  static void set_packagedOnly(bool on);
};

}  // namespace AssetBundles
