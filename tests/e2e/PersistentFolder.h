// Checks that a client's persistent folder holds one consistent resource version, the way the client
// reads it: the resource version and the manifest from the persistent root when there, else from the
// packaged root; each bundle the manifest lists from the persistent root when there, else packaged.
// Consistent means: the version is a known one, the manifest in force is that version's manifest, and
// every bundle it lists is present and hashes to the manifest's hash for it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "engine/assets/Hash128.h"

namespace e2e {

struct FolderState {
  std::string version;             // the resource version in force
  bool switchOverPending = false;  // a switch-over journal waits for the next launch to finish it
  bool staged = false;             // downloads of an unfinished update are held apart
  std::string problem;             // empty when the folder holds one consistent version
};

// `persistentRoot` and `packagedRoot` are the folders holding the bundles (".../AssetBundles");
// `manifests` maps each known resource version to the hash of its manifest bundle file.
FolderState CheckPersistentFolder(const std::filesystem::path& persistentRoot, const std::filesystem::path& packagedRoot,
                                  const std::map<std::string, engine::Hash128>& manifests);

}  // namespace e2e
