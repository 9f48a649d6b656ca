/*
 * Decides which resource version a persistent folder puts in force and whether its files belong
 * together. Every file is looked up in the persistent root first and in the package otherwise. The
 * checks build on each other: the version selects the expected manifest hash, and the manifest
 * that passes supplies the hash for each bundle. The first failure is described in the result's
 * problem text.
 */
#include "tests/e2e/PersistentFolder.h"

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "framework/Update/BuildUtils.h"
#include "framework/Update/UpdateStaging.h"
#include "tests/common/TempDir.h"
#include "tests/e2e/DemoVersions.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

// The error_code overload reports a failed lookup as false instead of throwing; a folder of that
// name does not count either.
bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// A version file holding "1.0.1" and a newline gives first 0 and last 4, so 5 characters are kept;
// blank text gives "".
std::string Trim(std::string s) {
  const std::size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

FolderState CheckPersistentFolder(const fs::path& persistentRoot, const fs::path& packagedRoot,
                                  const std::map<std::string, engine::Hash128>& manifests) {
  FolderState s;
  const fs::path staging = persistentRoot / UpdateStaging::FolderName;
  // The journal alone marks a pending switch-over, while the staging folder's mere existence sets
  // staged. Neither counts as a problem.
  s.switchOverPending = Exists(staging / "journal");
  s.staged = fs::exists(staging);
  auto inForce = [&](const std::string& name) { return Exists(persistentRoot / name) ? persistentRoot / name : packagedRoot / name; };

  s.version = Trim(testing_support::ReadFile(inForce(BuildUtils::ResVersionFileName)));
  const auto known = manifests.find(s.version);
  if (known == manifests.end()) {
    s.problem = "unknown resource version \"" + s.version + "\"";
    return s;
  }
  const fs::path manifestFile = inForce(BuildUtils::ManifestBundleName);
  if (HashOfFile(manifestFile) != known->second) {
    s.problem = "resource version " + s.version + " with another version's manifest (" + manifestFile.string() + ")";
    return s;
  }
  const auto bundle = engine::AssetBundle::LoadFromFile(manifestFile.string());
  const auto manifest = bundle ? bundle->LoadAsset<engine::AssetBundleManifest>(engine::AssetBundleManifest::kAssetName) : nullptr;
  if (!manifest) {
    s.problem = "unreadable manifest " + manifestFile.string();
    return s;
  }
  for (const std::string& name : manifest->GetAllAssetBundles()) {
    const fs::path file = inForce(name);
    if (HashOfFile(file) != manifest->GetAssetBundleHash(name)) {
      s.problem = name + " does not match the manifest of " + s.version + " (" + file.string() + ")";
      // Leaves the loop rather than the function, so that the bundle is unloaded after a mismatch
      // too.
      break;
    }
  }
  bundle->Unload(true);
  return s;
}

}  // namespace e2e
