/*
 * Publishes one packed resource version as a new folder among earlier releases. Release checks its
 * input, packs into a staging folder, hard-links bundles that did not change, works out what an
 * update from earlier releases costs, and writes two JSON files beside the bundles. Renaming the
 * staging folder comes last, so the final name appears with its contents complete. A failure at
 * any step ends up in the result's error text, and the staging folder is cleared away.
 * ReleaseTable turns the same result into text for a console.
 */
#include "tools/veldrin-pack/Release.h"

#include <fcntl.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <system_error>

#include "engine/assets/AssetBundle.h"
#include "framework/AssetBundles/Manifest.h"
#include "framework/Update/AssetbundleUpdater.h"
#include "framework/Update/BuildUtils.h"

namespace fs = std::filesystem;

namespace veldrin::pack {

namespace {

// Both files are written into the staging folder and so arrive together with the bundles they
// describe.
constexpr const char* kReleaseFile = "release.json";
constexpr const char* kReplyFile = "update_reply.json";

struct Failure {
  std::string text;
};

struct Found {
  std::string version;
  fs::path folder;
};

// Subfolders of `releases` named by a plain version and holding a manifest bundle, newest first.
std::vector<Found> FindReleases(const fs::path& releases) {
  std::vector<Found> found;
  for (const auto& entry : fs::directory_iterator(releases)) {
    const std::string name = entry.path().filename().string();
    std::error_code ec;
    // An entry that cannot be examined is skipped like one with an unsuitable name, since the
    // error code is not looked at.
    if (!BuildUtils::IsPlainVersion(name) || !entry.is_directory(ec) ||
        !fs::is_regular_file(entry.path() / BuildUtils::ManifestBundleName, ec))
      continue;
    found.push_back({name, entry.path()});
  }
  // CheckIsNewVersion takes the older version first, so the first test puts `a` ahead when it is
  // newer than `b`. If neither counts as newer, the text decides, which keeps the order definite.
  // Release relies on the newest being in front.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (BuildUtils::CheckIsNewVersion(b.version, a.version)) return true;
    if (BuildUtils::CheckIsNewVersion(a.version, b.version)) return false;
    return a.version > b.version;
  });
  return found;
}

AssetBundles::Manifest LoadManifest(const fs::path& folder) {
  const fs::path file = folder / BuildUtils::ManifestBundleName;
  AssetBundles::Manifest manifest;
  // A file that does not load leaves the manifest empty and ends in the same Failure as a bundle
  // without a manifest. The manifest is returned after the bundle has been unloaded.
  auto bundle = engine::AssetBundle::LoadFromFile(file.string());
  if (bundle) {
    manifest.LoadFromAssetbundle(bundle);
    bundle->Unload(false);
  }
  if (!manifest.assetbundleManifest()) throw Failure{file.string() + " holds no bundle manifest"};
  return manifest;
}

std::uint64_t FileSize(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) throw Failure{"cannot read " + file.string() + ": " + ec.message()};
  return size;
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // On an error file_size answers the largest possible value. One unreadable file therefore shows
  // up as unequal sizes, and the error code catches the case where both fail and the values agree.
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  while (fa && fb) {
    // The last read comes up short and sets eof, but gcount still tells how much to compare. A
    // file of 70000 bytes takes one read of 65536 and one of 4464.
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
  }
  // Leaving the loop without eof on both sides means a read error, which counts as different.
  return fa.eof() && fb.eof();
}

// Replaces `file` by a hard link to `target`; false, with `file` as it was, when no link can be made
// (another file system, or one without hard links).
bool LinkInPlace(const fs::path& target, const fs::path& file) {
  // A hard link cannot be created over an existing name, so it is made beside the file and renamed
  // over it. The staged file keeps its name throughout.
  fs::path temporary = file;
  temporary += ".vlink";
  std::error_code ec;
  fs::create_hard_link(target, temporary, ec);
  if (ec) return false;
  fs::rename(temporary, file, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

// Moves the staging folder to its final name unless that name exists; false when it does.
bool MoveIntoPlace(const fs::path& staging, const fs::path& folder) {
  // Reads errno at the moment it is called, so nothing that could change errno may come between
  // the failed rename and this.
  auto failed = [&] {
    return Failure{"cannot move " + staging.string() + " to " + folder.string() + ": " +
                   std::generic_category().message(errno)};
  };
  // The kernel tests for the name and moves the folder in one step, so of two runs publishing the
  // same version just one can succeed.
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) throw failed();
  // A file system without the exclusive rename: a plain rename still refuses a folder holding files.
  std::error_code ec;
  // A plain rename would silently replace an empty folder, so existence is tested first.
  // symlink_status does not follow links, which makes a dangling link count as existing.
  if (fs::exists(fs::symlink_status(folder, ec))) return false;
  if (::rename(staging.c_str(), folder.c_str()) == 0) return true;
  if (errno == EEXIST || errno == ENOTEMPTY) return false;
  throw failed();
}

// The size list as the client reads it: name -> kilobytes.
std::map<std::string, std::int64_t> ReadSizeList(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Failure{"cannot read " + file.string()};
  std::map<std::string, std::int64_t> sizes;
  std::string line;
  while (std::getline(in, line)) {
    const auto comma = line.find(',');
    // Lines without a comma are skipped. A figure that does not parse counts as 0, and a repeated
    // name keeps its last figure.
    if (comma == std::string::npos) continue;
    sizes[line.substr(0, comma)] = BuildUtils::ParseInt32(line.substr(comma + 1)).value_or(0);
  }
  return sizes;
}

std::string CheckedBaseUrl(std::string url) {
  if (!url.starts_with("http://") && !url.starts_with("https://") && !url.starts_with("file://"))
    throw Failure{"--base-url must be an http://, https:// or file:// address, not \"" + url + "\""};
  // The bytes are taken as unsigned so that those of non-ASCII characters lie above 0x7f and pass.
  // As signed values they would be negative and look like control characters.
  for (unsigned char c : url) {
    if (c <= ' ' || c == 0x7f) throw Failure{"--base-url holds a space or control character; percent-encode it"};
  }
  // Release appends the version directly, so the slash has to be there; a base given with or
  // without it leads to the same address.
  if (!url.ends_with("/")) url += "/";
  return url;
}

// Works out what a client on the `earlier` release would download. The bundles and both file sizes
// in `r` must be filled in beforehand, because the byte figures come from there.
UpdateCost CostFrom(const Found& earlier, const AssetBundles::Manifest& next, const ReleaseResult& r,
                    const std::map<std::string, std::int64_t>& kilobytes) {
  const AssetBundles::Manifest before = LoadManifest(earlier.folder);
  UpdateCost cost;
  cost.from = earlier.version;
  const auto beforeNames = before.GetAllAssetBundleNames();
  const auto nextNames = next.GetAllAssetBundleNames();
  std::map<std::string, std::uint64_t> sizes;
  for (const auto& b : r.bundles) sizes[b.name] = b.size;
  // The same comparison the client runs, with its manifest as the local one.
  for (const auto& name : before.CompareTo(next)) {
    // The comparison yields changed and new names alike; whether the earlier manifest knows the
    // name tells them apart.
    const bool known = std::find(beforeNames.begin(), beforeNames.end(), name) != beforeNames.end();
    (known ? cost.changed : cost.added).push_back(name);
    cost.bytes += sizes[name];
    // Adds figures that were rounded up per bundle, so the sum can exceed the byte total: two
    // bundles of 1 byte make 2 bytes but 2 kilobytes.
    if (auto kb = kilobytes.find(name); kb != kilobytes.end()) cost.kilobytes += kb->second;
  }
  // Removed bundles are reported for information and add nothing to the download.
  for (const auto& name : beforeNames) {
    if (std::find(nextNames.begin(), nextNames.end(), name) == nextNames.end()) cost.removed.push_back(name);
  }
  const bool fetches = !cost.changed.empty() || !cost.added.empty();
  // The limit itself already prompts, and it is compared with the kilobytes of the size list, not
  // with the exact bytes.
  cost.prompt = cost.kilobytes >= AssetbundleUpdater::UPDATE_SIZE_LIMIT;
  // The manifest counts even when nothing changed, the size list just when a bundle is fetched.
  // With a manifest of 500 bytes, a list of 200 and bundles of 3000 the total is 3700; without
  // changes it is 500.
  cost.totalBytes = r.manifestSize + (fetches ? r.sizeListSize : 0) + cost.bytes;
  return cost;
}

template <class Writer>
void WriteNames(Writer& w, const char* key, const std::vector<std::string>& names) {
  w.Key(key);
  w.StartArray();
  for (const auto& n : names) w.String(n.c_str(), static_cast<rapidjson::SizeType>(n.size()));
  w.EndArray();
}

// The record of the release, indented for reading. Fields appear in the order of the calls below,
// and the explicit lengths spare the writer from looking for a terminating null.
std::string ReleaseJson(const ReleaseResult& r, const std::string& appVersion) {
  rapidjson::StringBuffer out;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(out);
  w.SetIndent(' ', 2);
  auto text = [&](const char* key, const std::string& value) {
    w.Key(key);
    w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
  };
  w.StartObject();
  w.Key("format");
  w.Int(1);
  text("res_version", r.version);
  text("app_version", appVersion);
  text("res", r.res);
  w.Key("manifest_size");
  w.Uint64(r.manifestSize);
  w.Key("size_list_size");
  w.Uint64(r.sizeListSize);
  w.Key("prompt_kilobytes");
  w.Int(AssetbundleUpdater::UPDATE_SIZE_LIMIT);
  w.Key("bundles");
  w.StartArray();
  for (const auto& b : r.bundles) {
    w.StartObject();
    text("name", b.name);
    w.Key("size");
    w.Uint64(b.size);
    text("hash", b.hash);
    w.EndObject();
  }
  w.EndArray();
  w.Key("updates");
  w.StartArray();
  for (const auto& u : r.updates) {
    w.StartObject();
    text("from", u.from);
    WriteNames(w, "changed", u.changed);
    WriteNames(w, "added", u.added);
    WriteNames(w, "removed", u.removed);
    w.Key("download");
    w.StartObject();
    w.Key("bundles");
    // Changed and added bundles together are what gets fetched, the same sum that ReleaseTable
    // prints as "fetched".
    w.Uint64(u.changed.size() + u.added.size());
    w.Key("bytes");
    w.Uint64(u.bytes);
    w.Key("kilobytes");
    w.Int64(u.kilobytes);
    w.Key("prompt");
    w.Bool(u.prompt);
    w.Key("total_bytes");
    w.Uint64(u.totalBytes);
    w.EndObject();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return std::string(out.GetString(), out.GetSize()) + "\n";
}

// Built with the compact writer, so the reply is a single line. Its version and address are the
// same values ReleaseJson records.
std::string UpdateReplyJson(const ReleaseResult& r, const std::string& appVersion) {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  auto text = [&](const char* key, const std::string& value) {
    w.Key(key);
    w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
  };
  w.StartObject();
  text("app_version", appVersion);
  text("res_version", r.version);
  text("res", r.res);
  w.Key("is_open");
  w.Int(1);
  w.EndObject();
  return std::string(out.GetString(), out.GetSize()) + "\n";
}

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  // Pushes buffered bytes out before the stream is tested, so that a full disk shows up as an
  // error here.
  out.flush();
  if (!out) throw Failure{"cannot write " + file.string()};
}

// Together with the process id this gives concurrent calls, in one process or several, staging
// folders of their own. It is atomic because the calls may come from different threads.
std::atomic<int> stagingCounter{0};

}  // namespace

ReleaseResult Release(const PackOptions& pack, const ReleaseOptions& options) {
  ReleaseResult r;
  fs::path staging;
  try {
    r.version = pack.resVersion;
    // The version becomes a folder name and part of the address, so its form is checked before any
    // path is built from it.
    if (!BuildUtils::IsPlainVersion(r.version))
      throw Failure{"the resource version \"" + r.version +
                    "\" names the release folder: three or more numbers of digits joined by \".\""};
    for (const auto& v : options.previous) {
      if (!BuildUtils::IsPlainVersion(v)) throw Failure{"--previous \"" + v + "\" is no plain version"};
    }
    if (options.releases.empty()) throw Failure{"no releases folder"};
    const std::string base = CheckedBaseUrl(options.baseUrl);
    r.res = base + r.version + "/";
    const fs::path releases(options.releases);
    fs::create_directories(releases);
    const fs::path folder = releases / r.version;
    r.folder = folder.string();
    std::error_code ec;
    // Saves packing for nothing when the version is already there. The check that decides is the
    // one in MoveIntoPlace, as the folder may appear in the meantime.
    if (fs::exists(fs::symlink_status(folder, ec)))
      throw Failure{r.folder + " exists: a published version is never rewritten; release a newer version"};

    const std::vector<Found> found = FindReleases(releases);
    // The new version has to be newer than all releases found, not just the latest one.
    for (const auto& f : found) {
      if (!BuildUtils::CheckIsNewVersion(f.version, r.version))
        throw Failure{r.version + " is not newer than the release " + f.version + " in " + releases.string() +
                      ": players on " + f.version + " would never take it"};
    }
    for (const auto& v : options.previous) {
      if (std::none_of(found.begin(), found.end(), [&](const Found& f) { return f.version == v; }))
        throw Failure{"--previous " + v + ": no release " + v + " in " + releases.string()};
    }
    std::vector<Found> reported;
    // Without --previous all earlier releases are reported. The result keeps the newest-first
    // order of `found`, whatever order the options were given in.
    for (const auto& f : found) {
      if (options.previous.empty() ||
          std::find(options.previous.begin(), options.previous.end(), f.version) != options.previous.end())
        reported.push_back(f);
    }

    // Staging lies inside the releases folder so that the final rename stays on one file system.
    staging = releases /
              (".staging-" + r.version + "-" + std::to_string(::getpid()) + "-" + std::to_string(stagingCounter++));
    // Clears a leftover from an earlier process that happened to have the same id and count.
    fs::remove_all(staging);
    PackOptions into = pack;
    into.out = staging.string();
    const PackResult packed = Pack(into);
    if (!packed.ok) throw Failure{packed.error};

    // Read back from the packed files, so the hashes reported and compared are those the release
    // will carry.
    const AssetBundles::Manifest next = LoadManifest(staging);
    for (const auto& name : packed.bundles) {
      r.bundles.push_back({name, FileSize(staging / name), next.GetAssetBundleHash(name).ToString()});
    }
    r.manifestSize = FileSize(staging / BuildUtils::ManifestBundleName);
    r.sizeListSize = FileSize(staging / BuildUtils::AssetBundlesSizeFileName);

    // Linking looks at the newest release alone, while the update costs further down cover all
    // reported ones.
    if (!found.empty()) {
      const Found& newest = found.front();
      r.linkedFrom = newest.version;
      const AssetBundles::Manifest before = LoadManifest(newest.folder);
      for (const auto& b : r.bundles) {
        // The hashes pick the candidates (a name the earlier release lacks has none); the bytes decide.
        const fs::path earlier = newest.folder / b.name;
        if (before.GetAssetBundleHash(b.name) != next.GetAssetBundleHash(b.name) ||
            !SameBytes(earlier, staging / b.name))
          continue;
        if (LinkInPlace(earlier, staging / b.name)) {
          ++r.linked;
        } else {
          // Nothing is copied here: the freshly packed file simply stays in place and takes its
          // own disk space.
          ++r.copied;
        }
      }
    }

    const auto kilobytes = ReadSizeList(staging / BuildUtils::AssetBundlesSizeFileName);
    for (const auto& f : reported) r.updates.push_back(CostFrom(f, next, r, kilobytes));

    WriteText(staging / kReleaseFile, ReleaseJson(r, pack.appVersion));
    WriteText(staging / kReplyFile, UpdateReplyJson(r, pack.appVersion));
    if (!MoveIntoPlace(staging, folder))
      throw Failure{r.folder + " exists: a published version is never rewritten; release a newer version"};
    // After the move the path no longer belongs to this run, and an empty one turns off the
    // cleanup below.
    staging.clear();
    r.ok = true;
  } catch (const Failure& f) {
    r.error = f.text;
  } catch (const std::exception& e) {
    r.error = e.what();
  }
  if (!staging.empty()) {
    std::error_code ec;
    // Uses the error code form so that trouble while cleaning up neither throws nor hides the
    // error already recorded.
    fs::remove_all(staging, ec);
  }
  return r;
}

std::string ReleaseTable(const ReleaseResult& r) {
  std::uint64_t bytes = 0;
  for (const auto& b : r.bundles) bytes += b.size;
  std::ostringstream out;
  out << "release " << r.version << ": " << r.bundles.size() << " bundles, " << bytes << " bytes, at " << r.res << "\n";
  if (!r.linkedFrom.empty()) {
    out << "  unchanged since " << r.linkedFrom << ": " << r.linked << " hard-linked";
    if (r.copied > 0) out << ", " << r.copied << " copied (no hard link possible)";
    out << "\n";
  }
  // The first release has nothing to compare with, so the table and the closing line about the
  // prompt are left out.
  if (r.updates.empty()) {
    out << "  no earlier release to compare with\n";
    return out.str();
  }
  const char* heads[] = {"from", "changed", "added", "removed", "fetched", "bytes", "kilobytes", "total", "prompt"};
  std::vector<std::vector<std::string>> rows;
  rows.emplace_back(std::begin(heads), std::end(heads));
  for (const auto& u : r.updates) {
    rows.push_back({u.from, std::to_string(u.changed.size()), std::to_string(u.added.size()),
                    std::to_string(u.removed.size()), std::to_string(u.changed.size() + u.added.size()),
                    std::to_string(u.bytes), std::to_string(u.kilobytes), std::to_string(u.totalBytes),
                    u.prompt ? "yes" : "no"});
  }
  std::vector<std::size_t> width(rows[0].size(), 0);
  for (const auto& row : rows) {
    // The heading row takes part, so a column is at least as wide as its title: "bytes" alone
    // needs 5, a value of 1234567 widens it to 7.
    for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  }
  for (const auto& row : rows) {
    out << " ";
    for (std::size_t i = 0; i < row.size(); ++i) {
      // The version is read from the left, the figures from the right.
      out << " " << (i == 0 ? std::left : std::right) << std::setw(static_cast<int>(width[i])) << row[i];
    }
    out << "\n";
  }
  out << "  prompt: the player is asked first from " << AssetbundleUpdater::UPDATE_SIZE_LIMIT
      << " kilobytes on; names in " << (fs::path(r.folder) / kReleaseFile).string() << "\n";
  return out.str();
}

}  // namespace veldrin::pack
