/*
 * Answers the update query straight from disk and keeps no state between queries.
 * AddReleaseQuery's route calls ReleaseReply, which takes the given version or has NewestRelease
 * scan the folder, checks it and returns the reply file's bytes.
 */
#include "tools/veldrin-serve/ReleaseQuery.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/Update/BuildUtils.h"
#include "tools/veldrin-serve/UpdateQuery.h"

namespace veldrin::serve {

namespace {

namespace fs = std::filesystem;

// Larger files are not read; no update reply comes near this (the client refuses above 64 KiB).
constexpr std::uintmax_t kMaxReply = 1 << 20;

bool IsRelease(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / kReleaseReplyFile, ec);
}

}  // namespace

std::string NewestRelease(const std::string& releases) {
  std::string newest;
  std::error_code ec;
  for (auto it = fs::directory_iterator(releases, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!BuildUtils::IsPlainVersion(name) || !IsRelease(it->path())) continue;
    // When neither version counts as newer, the larger name wins, so the result does not depend on
    // directory order.
    if (newest.empty() || BuildUtils::CheckIsNewVersion(newest, name) ||
        (!BuildUtils::CheckIsNewVersion(name, newest) && name > newest))
      newest = name;
  }
  return newest;
}

DevServer::Reply ReleaseReply(const std::string& releases, const std::string& current) {
  const std::string version = current.empty() ? NewestRelease(releases) : current;
  if (version.empty()) return {503, "no release in " + releases, "text/plain"};
  // The name is checked before it is joined to the path, so a version that is not plain never
  // reaches the file system.
  if (!BuildUtils::IsPlainVersion(version) || !IsRelease(fs::path(releases) / version))
    return {503, "no release " + version + " in " + releases, "text/plain"};
  const fs::path file = fs::path(releases) / version / kReleaseReplyFile;
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  std::ifstream in(file, std::ios::binary);
  // 503 above means there is no such release, 500 here that its file is too large or cannot be
  // read.
  if (ec || size > kMaxReply || !in) return {500, "cannot read " + file.string(), "text/plain"};
  return {200, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "application/json"};
}

void AddReleaseQuery(DevServer& server, std::string releases, std::string current) {
  server.Route(kQueryPath, [releases = std::move(releases), current = std::move(current)](const auto&) {
    return ReleaseReply(releases, current);
  });
}

}  // namespace veldrin::serve
