// Release: publishes one resource version as a folder of its own, RELEASES/<res_version>/, that is never
// written again, so a cache in front of the server can never mix two versions' files under one name.
// The version is packed as Pack does into a hidden staging folder inside RELEASES and moved into place
// in one rename at the end: a failed or killed release leaves no version folder, and a version folder
// that exists (or appears meanwhile) is refused and left as it is. Bundles unchanged since the newest
// earlier release are hard links to its files where the file system allows, copies otherwise.
// Beside the packed files the folder holds:
//   release.json       the version, every bundle with size and hash, and per earlier release the
//                      changed, added and removed bundles and what a player on it downloads, by the
//                      client's own manifest comparison (format in doc/releases.md);
//   update_reply.json  the update query's reply naming this version and BASE-URL + "<version>/" as the
//                      resource address, for a static server to answer the query with.
// Versions (the new one, --previous ones, and folder names taken as releases) must be plain versions
// (BuildUtils::IsPlainVersion), and the new one newer than every release in RELEASES by the client's
// comparison; otherwise players on the newer one would never take it.
// Any thread; two releases into one RELEASES at once are safe (one of two equal versions is refused).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/veldrin-pack/Packer.h"

namespace veldrin::pack {

struct ReleaseOptions {
  std::string releases;               // folder of the releases, created when missing
  std::vector<std::string> previous;  // earlier releases to report on; empty: every one in `releases`
  std::string baseUrl;                // address at which `releases` is served; "/" added when missing
};

struct ReleaseBundle {
  std::string name;
  std::uint64_t size = 0;
  std::string hash;  // 32 lower-case hexadecimal digits, as the manifest holds it
};

// What a player on an earlier release fetches to reach the new one.
struct UpdateCost {
  std::string from;
  std::vector<std::string> changed;  // in both, with another hash (new manifest order)
  std::vector<std::string> added;    // only in the new release (new manifest order)
  std::vector<std::string> removed;  // only in the earlier release: listed, never downloaded
  std::uint64_t bytes = 0;           // the changed and added bundle files
  std::int64_t kilobytes = 0;        // their size-list entries summed: the client's download size
  bool prompt = false;               // kilobytes reach the client's traffic prompt limit
  std::uint64_t totalBytes = 0;      // all the client fetches from the folder: the manifest, the size
                                     // list when a bundle is to be fetched, and the bundles
};

struct ReleaseResult {
  bool ok = false;
  std::string error;   // one line when !ok
  std::string folder;  // RELEASES/<version>
  std::string version;
  std::string res;                     // the reply's resource address
  std::vector<ReleaseBundle> bundles;  // manifest order
  std::uint64_t manifestSize = 0;      // the manifest bundle file
  std::uint64_t sizeListSize = 0;      // the size list file
  std::vector<UpdateCost> updates;     // newest earlier release first
  std::string linkedFrom;              // newest earlier release, empty without one
  int linked = 0;                      // unchanged bundles hard-linked to it
  int copied = 0;                      // unchanged bundles copied because no link could be made
};

ReleaseResult Release(const PackOptions& pack, const ReleaseOptions& options);

// The report as a short table: one row per earlier release (changed, added, removed, bundles fetched,
// their bytes and kilobytes, everything fetched, the prompt), each line ending in "\n".
std::string ReleaseTable(const ReleaseResult& result);

}  // namespace veldrin::pack
