/*
 * Writes, hashes and moves the files of an update with POSIX calls, each step finished before the
 * next relies on it. Content is staged in two ways: Stage writes bytes through Replace, while a
 * download grows at PartialPath until Commit renames it. SwitchOver writes the journal and calls
 * Complete; CompleteInterrupted parses that journal and calls the same Complete, which therefore
 * has to cope with a list that is already partly moved. A Verification can hash the files
 * beforehand, and Complete uses its results only for files that have not changed since.
 */
#include "framework/Update/UpdateStaging.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <unordered_set>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/web/WebRequest.h"
#include "framework/AssetBundles/AssetBundleConfig.h"
#include "framework/AssetBundles/AssetBundleUtility.h"
#include "framework/Common/GameUtility.h"
#include "framework/Common/Logger.h"
#include "framework/Update/BuildUtils.h"

namespace fs = std::filesystem;
using AssetBundles::AssetBundleUtility;

namespace {

// A journal lists at most every bundle of a manifest; anything larger is not ours.
constexpr std::uintmax_t kMaxJournalBytes = 64u << 20;

std::string Root() { return AssetBundleUtility::GetPersistentDataPath(); }
// Joins without checking: "tmp/" gives the root plus "/.update/tmp/", ready for a file name, and
// "" gives the area itself, which Complete removes.
std::string Area(std::string_view sub) { return Root() + "/" + UpdateStaging::FolderName + "/" + std::string(sub); }

// Waits until the entries of each folder (renames, new and removed files) are on disk, so that what a
// journal records survives a power cut and not only a kill. The files' contents are flushed when they
// are written.
void FlushFolders(const std::set<std::string>& folders) {
  if (!UpdateStaging::flushToDisk) return;
  for (const auto& folder : folders) {
    // fsync needs a descriptor, and a folder can only be opened for reading.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fsync(fd);
    ::close(fd);
  }
}

std::string Parent(const std::string& path) { return fs::path(path).parent_path().string(); }

bool WriteFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::generic_category().message(errno);
    return false;
  }
  std::size_t done = 0;
  // write may take fewer bytes than it was given, so the loop goes on from `done`: of 10 bytes
  // with 4 taken, the next call gets the 6 from offset 4. An empty span skips the loop and leaves
  // an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A signal interrupted the call before anything was written; the same range is tried again.
      if (errno == EINTR) continue;
      error = std::generic_category().message(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Must come before the rename in Replace: otherwise a power cut could leave the final name on a
  // file whose content never reached the disk.
  if (UpdateStaging::flushToDisk && ::fdatasync(fd) != 0) {
    error = std::generic_category().message(errno);
    ::close(fd);
    return false;
  }
  // Some file systems report a delayed write error only at close, so the file counts as written
  // only when this succeeds too.
  if (::close(fd) != 0) {
    error = std::generic_category().message(errno);
    return false;
  }
  return true;
}

// Writes `target` whole: a temporary file in the holding area renamed over it (same file system).
bool Replace(const std::string& target, std::span<const std::uint8_t> bytes) {
  static std::atomic<unsigned> counter{0};
  // The process id and a counter make the name unique, for example "1234_0" and then "1234_1", so
  // two writes never share a temporary file.
  const std::string temp = Area("tmp/") + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  std::error_code ec;
  fs::create_directories(fs::path(target).parent_path(), ec);
  // Skipped after a first failure, so that `ec` keeps the error that is logged below.
  if (!ec) fs::create_directories(fs::path(temp).parent_path(), ec);
  std::string error = ec.message();
  if (!ec && WriteFile(temp, bytes, error)) {
    // rename swaps the entry in one step: a reader of `target` finds the old file or the new one,
    // never a part. On failure the old target is untouched and the temporary file is removed.
    if (::rename(temp.c_str(), target.c_str()) == 0) return true;
    error = std::generic_category().message(errno);
  }
  ::unlink(temp.c_str());
  Logger::LogError("Update write failed : " + target + "\n err : " + error);
  return false;
}

bool Replace(const std::string& target, std::string_view text) {
  return Replace(target,
                 std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The array keeps the order of `moves`, because a resumed run moves the files in the order it
// reads them. CompleteInterrupted expects exactly these keys, with the hash in the text form that
// Hash128::Parse reads, so both must change together.
std::string JournalText(const std::vector<UpdateStaging::Move>& moves, const std::string& resVersion) {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  w.StartObject();
  w.Key("res_version");
  w.String(resVersion.data(), static_cast<rapidjson::SizeType>(resVersion.size()));
  w.Key("files");
  w.StartArray();
  for (const auto& m : moves) {
    w.StartObject();
    w.Key("name");
    w.String(m.name.data(), static_cast<rapidjson::SizeType>(m.name.size()));
    w.Key("hash");
    const std::string hash = m.hash.ToString();
    w.String(hash.data(), static_cast<rapidjson::SizeType>(hash.size()));
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return std::string(out.GetString(), out.GetSize());
}

// The values follow the declaration order of FileIdentity's fields; reordering the fields there
// would mix them up here.
UpdateStaging::FileIdentity IdentityOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The content hash of a file, read through a read-only mapping (no write access, no copy), and the
// identity of what was read; no result when it cannot be read (`error` says why).
std::optional<engine::Hash128> HashFile(const std::string& path, std::string& error,
                                        UpdateStaging::FileIdentity* identity = nullptr) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::generic_category().message(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::optional<engine::Hash128> hash;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISREG(st.st_mode) ? std::generic_category().message(errno) : "not a file";
  } else if (st.st_size == 0) {
    // mmap refuses a length of 0, so an empty file gets the hash of no bytes instead of an error.
    hash = engine::Hash128::Compute({});
  } else {
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
      error = std::generic_category().message(errno);
    } else {
      hash = engine::Hash128::Compute(std::span(static_cast<const std::uint8_t*>(map), size));
      ::munmap(map, size);
    }
  }
  // A file written while it was hashed has another identity afterwards: what was read is then not
  // known to be one version of it.
  if (hash && identity != nullptr) {
    struct stat after {};
    // Both calls ask the open descriptor, so this notices writes to the file that was read, not
    // another file renamed over its path. Complete covers that case by calling stat on the path.
    if (::fstat(fd, &after) == 0 && IdentityOf(after) == IdentityOf(st)) {
      *identity = IdentityOf(st);
    } else {
      error = "changed while it was read";
      hash.reset();
    }
  }
  ::close(fd);
  return hash;
}

// The client's own files below the persistent root, which no bundle may replace.
bool IsClientFile(std::string_view name) {
  for (const char* own : {BuildUtils::ResVersionFileName, BuildUtils::AppVersionFileName,
                          BuildUtils::NoticeVersionFileName, BuildUtils::UpdateNoticeFileName})
    if (name == own) return true;
  return false;
}

}  // namespace

std::optional<std::string> UpdateStaging::NormalName(std::string_view name) {
  if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string out;
  std::size_t pos = 0;
  // The bound is `<=` so that an empty name or a trailing "/" yields one last empty segment, which
  // is skipped. "a//./b/" gives the segments "a", "", ".", "b", "" and so the result "a/b".
  while (pos <= name.size()) {
    std::size_t end = name.find('/', pos);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view segment = name.substr(pos, end - pos);
    pos = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") return std::nullopt;
    if (!out.empty()) out += '/';
    out += segment;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

bool UpdateStaging::IsAcceptableName(std::string_view name) {
  const auto normal = NormalName(name);
  if (!normal || *normal != name || IsClientFile(name)) return false;
  // Compares the whole first segment only: ".update/x" is refused, while ".updates/x" and
  // "a/.update" pass.
  return name.substr(0, name.find('/')) != FolderName;
}

std::string UpdateStaging::ManifestNamesError(const std::vector<std::string>& names) {
  std::unordered_set<std::string> seen;
  for (const auto& name : names) {
    const auto normal = NormalName(name);
    if (!normal) return "the manifest names a bundle outside the resource folder: " + name;
    if (*normal != name) return "the manifest names a bundle not in normal form: " + name + " (" + *normal + ")";
    // The manifest's own name is refused here and not in IsAcceptableName, because the journal
    // lists the manifest as a file to move and CompleteInterrupted checks its names with that
    // method.
    if (!IsAcceptableName(name) || name == AssetBundles::AssetBundleConfig::AssetBundlesFolderName)
      return "the manifest names a bundle in the place of the client's own files: " + name;
    if (!seen.insert(name).second) return "the manifest names a bundle twice: " + name;
  }
  // A file cannot also be a folder: "a" and "a/b" cannot both be installed, nor "AssetBundles/x".
  for (const auto& name : names) {
    // Tests each leading folder, for "a/b/c" first "a" and then "a/b". This needs the complete
    // `seen`, hence a second loop: the clash is found whichever of the two names comes first.
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      const std::string folder = name.substr(0, slash);
      if (seen.count(folder) || IsClientFile(folder) ||
          folder == AssetBundles::AssetBundleConfig::AssetBundlesFolderName)
        return "the manifest names a bundle that is the folder of another: " + folder + " and " + name;
    }
  }
  return {};
}

std::string UpdateStaging::StagedPath(std::string_view name) { return Area("files/") + std::string(name); }

std::string UpdateStaging::PartialPath(std::string_view name) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  // Hashing the name gives one flat file name even for "a/b/c", so PreparePartials has a single
  // folder to make. The same name leads to the same path in a later run, which is how a partial
  // download is found again.
  return Area("tmp/") + engine::Hash128::Compute(std::span<const std::uint8_t>(bytes, name.size())).ToString();
}

bool UpdateStaging::PreparePartials() {
  std::error_code ec;
  fs::create_directories(Area("tmp"), ec);
  if (ec) Logger::LogError("Update write failed : " + Area("tmp") + "\n err : " + ec.message());
  return !ec;
}

// Does not look at the content: the caller must have checked the hash first. An older staged copy
// is replaced, and when the rename fails the partial file and its validator both stay.
bool UpdateStaging::Commit(std::string_view name) {
  const std::string from = PartialPath(name);
  const std::string to = StagedPath(name);
  std::error_code ec;
  fs::create_directories(fs::path(to).parent_path(), ec);
  if (ec || ::rename(from.c_str(), to.c_str()) != 0) {
    Logger::LogError("Update write failed : " + to +
                     "\n err : " + (ec ? ec.message() : std::generic_category().message(errno)));
    return false;
  }
  ::unlink((from + ".validator").c_str());
  return true;
}

void UpdateStaging::DiscardPartial(std::string_view name) {
  const std::string path = PartialPath(name);
  ::unlink(path.c_str());
  ::unlink((path + ".validator").c_str());
}
std::string UpdateStaging::JournalPath() { return Area("journal"); }

int UpdateStaging::StagedFileCount() {
  std::error_code ec;
  int count = 0;
  // A missing folder sets `ec` at once and the answer is 0; an error further on ends the walk with
  // the count reached so far.
  for (auto it = std::filesystem::recursive_directory_iterator(Area("files"), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) ++count;
  }
  return count;
}

bool UpdateStaging::IsInstalled(std::string_view name, const engine::Hash128& hash) {
  std::string error;
  // An unreadable or missing file gives an empty optional, which equals no hash, so it counts as
  // not installed.
  return HashFile(AssetBundleUtility::GetPersistentDataPath(name), error) == hash;
}

bool UpdateStaging::IsStaged(std::string_view name, const engine::Hash128& hash) {
  const std::string path = StagedPath(name);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::string error;
  return HashFile(path, error) == hash;
}

bool UpdateStaging::Stage(std::string_view name, std::span<const std::uint8_t> bytes) {
  return Replace(StagedPath(name), bytes);
}

bool UpdateStaging::FileIdentity::operator==(const FileIdentity& o) const {
  // timespec has no comparison of its own. The change time is compared as well because a program
  // can set the modification time back after a rewrite.
  const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  return device == o.device && inode == o.inode && size == o.size && same(modified, o.modified) &&
         same(changed, o.changed);
}

UpdateStaging::Verification::Verification(const std::vector<Move>& moves) {
  // The paths are worked out before the thread starts and not changed afterwards, so Run reads
  // them without a lock.
  for (const auto& move : moves)
    paths_.emplace_back(StagedPath(move.name), AssetBundleUtility::GetPersistentDataPath(move.name));
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    Run();  // no thread to be had: the work is done here, as the switch-over would
  }
}

UpdateStaging::Verification::~Verification() {
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

void UpdateStaging::Verification::Run() {
  if (flushToDisk) flushErrors_ = engine::WebRequest::WaitForFileFlushes();
  for (const auto& [staged, target] : paths_) {
    // A stop still ends in done_ being set, with fewer entries in hashed_.
    if (stop_.load(std::memory_order_relaxed)) break;
    std::error_code ec;
    std::string path = fs::exists(staged, ec) ? staged : target;
    std::string error;
    FileIdentity identity;
    // A file that cannot be hashed is just left out; Complete then reads it itself and reports the
    // error.
    if (const auto hash = HashFile(path, error, &identity)) hashed_.emplace(std::move(path), Hashed{identity, *hash});
  }
  // The release pairs with the acquire in isDone: whoever sees true also sees the finished
  // flushErrors_ and hashed_.
  done_.store(true, std::memory_order_release);
}

bool UpdateStaging::SwitchOver(const std::vector<Move>& moves, const std::string& resVersion,
                               const Verification* verification) {
  // While the thread runs it may still be writing its results, so an unfinished verification is
  // ignored and the work is done here.
  if (verification != nullptr && !verification->isDone()) verification = nullptr;
  // Every staged file is on disk (its content and its entry) before the journal says they are
  // complete, and the journal before anything moves.
  if (flushToDisk) {
    bool flushed = true;
    for (const auto& error :
         verification != nullptr ? verification->flushErrors_ : engine::WebRequest::WaitForFileFlushes()) {
      Logger::LogError(error);
      flushed = false;
    }
    // Nothing is recorded or moved yet, so the installed version stays as it was.
    if (!flushed) return false;
  }
  std::set<std::string> staged;
  // A set, so that "a/x" and "a/y" cause one flush of their common folder.
  for (const auto& move : moves) staged.insert(Parent(StagedPath(move.name)));
  FlushFolders(staged);
  if (!Replace(JournalPath(), JournalText(moves, resVersion))) return false;
  FlushFolders({Parent(JournalPath())});
  return Complete(moves, resVersion, verification);
}

bool UpdateStaging::HasInterrupted() {
  std::error_code ec;
  return fs::exists(JournalPath(), ec);
}

bool UpdateStaging::CompleteInterrupted() {
  if (!HasInterrupted()) return true;
  std::error_code ec;
  const auto size = fs::file_size(JournalPath(), ec);
  // The size is checked before reading, so an oversized file is never loaded into memory.
  const auto text = !ec && size <= kMaxJournalBytes ? GameUtility::SafeReadAllText(JournalPath()) : std::nullopt;
  rapidjson::Document doc;
  // The order matters: rapidjson's accessors require the right type, so each test guards the next.
  bool ok = text && !doc.Parse(text->data(), text->size()).HasParseError() && doc.IsObject() &&
            doc.HasMember("res_version") && doc["res_version"].IsString() && doc.HasMember("files") &&
            doc["files"].IsArray();
  std::vector<Move> moves;
  if (ok) {
    for (const auto& v : doc["files"].GetArray()) {
      const auto name =
          v.IsObject() && v.HasMember("name") && v["name"].IsString()
              ? std::optional<std::string>(std::in_place, v["name"].GetString(), v["name"].GetStringLength())
              : std::nullopt;
      const auto hash =
          v.IsObject() && v.HasMember("hash") && v["hash"].IsString()
              ? engine::Hash128::Parse(std::string_view(v["hash"].GetString(), v["hash"].GetStringLength()))
              : std::nullopt;
      // The names come from disk and become rename targets, so they are checked again; "../x"
      // would lead out of the root. One bad entry rejects the whole journal before anything moves.
      if (!name || !hash || !IsAcceptableName(*name)) {
        ok = false;
        break;
      }
      moves.push_back({*name, *hash});
    }
  }
  if (!ok) {
    // Which files an unreadable journal moved is unknown, so the folder's content cannot be trusted;
    // the journal stays until a switch-over replaces it.
    Logger::LogError("Update journal cannot be read : " + JournalPath());
    return false;
  }
  return Complete(moves, std::string(doc["res_version"].GetString(), doc["res_version"].GetStringLength()), nullptr);
}

bool UpdateStaging::Complete(const std::vector<Move>& moves, const std::string& resVersion,
                             const Verification* verification) {
  // The hash the verification found while the file is the one it read, else the file read now.
  const auto hashOf = [verification](const std::string& path, std::string& error) -> std::optional<engine::Hash128> {
    if (verification != nullptr) {
      struct stat st {};
      const auto it = verification->hashed_.find(path);
      if (it != verification->hashed_.end() && ::stat(path.c_str(), &st) == 0 && IdentityOf(st) == it->second.identity)
        return it->second.hash;
    }
    auto hash = HashFile(path, error);
    if (hash) {
      std::error_code sizeError;
      bytesHashedInSwitchOver += fs::file_size(path, sizeError);
    }
    return hash;
  };
  std::error_code ec;
  // The root is in the set from the start because the version file is replaced there, even when no
  // bundle lies directly in it.
  std::set<std::string> moved{Root()};
  for (const auto& move : moves) {
    const std::string from = StagedPath(move.name);
    const std::string to = AssetBundleUtility::GetPersistentDataPath(move.name);
    std::string error;
    if (!fs::exists(from, ec)) {
      // Moved by the run that was interrupted, if its target holds the recorded content.
      if (hashOf(to, error) == move.hash) continue;
      Logger::LogError("Staged file missing : " + from +
                       "\n and its target does not hold the recorded content : " + to);
      return false;
    }
    // An empty result differs from the recorded hash as well, so an unreadable file stops the run
    // here. Files moved earlier stay moved, and the journal lets a later run go on.
    if (const auto hash = hashOf(from, error); hash != move.hash) {
      Logger::LogError("Staged file does not match the update journal : " + from + "\n err : " +
                       (hash ? "content hash " + hash->ToString() + ", recorded " + move.hash.ToString() : error));
      return false;
    }
    // `ec` is not looked at: without the folder the rename below fails and is reported.
    fs::create_directories(fs::path(to).parent_path(), ec);
    moved.insert(Parent(to));
    if (::rename(from.c_str(), to.c_str()) != 0) {
      Logger::LogError("Move downloaded file failed : " + from + "\n to : " + to +
                       "\n err : " + std::generic_category().message(errno));
      return false;
    }
  }
  // Written after all the moves, so the new version text never stands beside bundles still waiting
  // to be moved.
  if (!Replace(AssetBundleUtility::GetPersistentDataPath(BuildUtils::ResVersionFileName), resVersion)) return false;
  FlushFolders(moved);  // the moves are on disk before the journal that would redo them goes
  if (!GameUtility::SafeDeleteFile(JournalPath())) return false;
  // Also drops partial downloads and staged files that were not in `moves`. A failure is ignored:
  // without a journal, leftovers do not count as an interrupted switch-over.
  fs::remove_all(Area(""), ec);
  return true;
}
