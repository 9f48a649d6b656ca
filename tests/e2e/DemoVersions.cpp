/*
 * Packs the demo twice, once as it is and once from a copy with the update laid over it, and
 * records the hash of each pack's manifest file by version. Failure is reported through the error
 * field rather than by a throw from here, though the filesystem copies can throw.
 */
#include "tests/e2e/DemoVersions.h"

#include <cstdint>
#include <span>

#include "tests/common/TempDir.h"
#include "tools/veldrin-pack/Packer.h"

namespace e2e {

namespace fs = std::filesystem;

engine::Hash128 HashOfFile(const fs::path& file) {
  std::error_code ec;
  // A missing file or a folder gives the default hash instead of the hash of empty content.
  if (!fs::is_regular_file(file, ec)) return {};
  const std::string bytes = testing_support::ReadFile(file);
  return engine::Hash128::Compute(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

DemoVersions PackDemoVersions(const fs::path& dir) {
  DemoVersions v;
  const fs::path demo = testing_support::SourceDir() / "demo";
  const fs::path source101 = dir / "source-1.0.1";
  fs::copy(demo, source101, fs::copy_options::recursive);
  // overwrite_existing lets update files replace the demo files just copied; without it the copy
  // would fail on the first name they share.
  fs::copy(demo / "update-1.0.1", source101, fs::copy_options::recursive | fs::copy_options::overwrite_existing);

  v.streaming = dir / "streaming";
  v.serverRoot = dir / "server";
  const struct {
    fs::path source, out;
    const char* version;
  } packs[] = {{demo, v.streaming / "AssetBundles", "1.0.0"}, {source101, v.serverRoot / "AssetBundles", "1.0.1"}};
  for (const auto& p : packs) {
    veldrin::pack::PackOptions o;
    o.source = p.source.string();
    o.out = p.out.string();
    o.resVersion = p.version;
    const veldrin::pack::PackResult r = veldrin::pack::Pack(o);
    if (!r.ok) {
      v.error = std::string("packing ") + p.version + ": " + r.error;
      // Returns what is done so far: if 1.0.1 fails, manifests still holds 1.0.0.
      return v;
    }
    v.manifests[p.version] = HashOfFile(p.out / "AssetBundles");
  }
  return v;
}

}  // namespace e2e
