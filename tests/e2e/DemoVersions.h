// The demo's two resource versions for end-to-end runs: 1.0.0 packed as the client's packaged folder and
// 1.0.1 (demo/ with demo/update-1.0.1/ laid over it) packed as a server's resource folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "engine/assets/Hash128.h"

namespace e2e {

struct DemoVersions {
  std::filesystem::path streaming;   // the packaged folder: streaming/AssetBundles/ holds 1.0.0
  std::filesystem::path serverRoot;  // serverRoot/AssetBundles/ holds 1.0.1
  // Resource version -> hash of that version's manifest bundle file.
  std::map<std::string, engine::Hash128> manifests;
  std::string error;                 // empty when both versions were packed
};

// Packs both versions below `dir`.
DemoVersions PackDemoVersions(const std::filesystem::path& dir);

// The hash of a file's bytes; the zero hash when it cannot be read.
engine::Hash128 HashOfFile(const std::filesystem::path& file);

}  // namespace e2e
