#include "framework/Update/UpdateStaging.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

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
std::string Area(std::string_view sub) { return Root() + "/" + UpdateStaging::FolderName + "/" + std::string(sub); }

// Waits until everything written below the persistent root is on disk, so that what a journal records
// survives a power cut and not only a kill.
void FlushToDisk() {
  if (!UpdateStaging::flushToDisk) return;
  const int fd = ::open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

bool WriteFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Writing back starts now, so the flush before the switch-over finds little left to do.
  if (UpdateStaging::flushToDisk) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (::close(fd) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

// Writes `target` whole: a temporary file in the holding area renamed over it (same file system).
bool Replace(const std::string& target, std::span<const std::uint8_t> bytes) {
  static std::atomic<unsigned> counter{0};
  const std::string temp = Area("tmp/") + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  std::error_code ec;
  fs::create_directories(fs::path(target).parent_path(), ec);
  if (!ec) fs::create_directories(fs::path(temp).parent_path(), ec);
  std::string error = ec.message();
  if (!ec && WriteFile(temp, bytes, error)) {
    if (::rename(temp.c_str(), target.c_str()) == 0) return true;
    error = std::strerror(errno);
  }
  ::unlink(temp.c_str());
  Logger::LogError("Update write failed : " + target + "\n err : " + error);
  return false;
}

bool Replace(const std::string& target, std::string_view text) {
  return Replace(target, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string JournalText(const std::vector<std::string>& names, const std::string& resVersion) {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  w.StartObject();
  w.Key("res_version");
  w.String(resVersion.data(), static_cast<rapidjson::SizeType>(resVersion.size()));
  w.Key("files");
  w.StartArray();
  for (const auto& n : names) w.String(n.data(), static_cast<rapidjson::SizeType>(n.size()));
  w.EndArray();
  w.EndObject();
  return std::string(out.GetString(), out.GetSize());
}

}  // namespace

bool UpdateStaging::IsAcceptableName(std::string_view name) {
  if (name.empty() || name.back() == '/' || !AssetBundleUtility::IsSafeRelativeName(name)) return false;
  const std::string_view first = name.substr(0, name.find('/'));
  return first != FolderName;
}

std::string UpdateStaging::StagedPath(std::string_view name) { return Area("files/") + std::string(name); }
std::string UpdateStaging::JournalPath() { return Area("journal"); }

bool UpdateStaging::IsStaged(std::string_view name, const engine::Hash128& hash) {
  const std::string path = StagedPath(name);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  const auto bytes = GameUtility::SafeReadAllBytes(path);
  return !bytes.isNull() && engine::Hash128::Compute(bytes.span()) == hash;
}

bool UpdateStaging::Stage(std::string_view name, std::span<const std::uint8_t> bytes) {
  return Replace(StagedPath(name), bytes);
}

bool UpdateStaging::SwitchOver(const std::vector<std::string>& names, const std::string& resVersion) {
  FlushToDisk();  // every staged file is on disk before the journal says they are complete
  if (!Replace(JournalPath(), JournalText(names, resVersion))) return false;
  FlushToDisk();  // and the journal before anything moves
  return Complete(names, resVersion);
}

bool UpdateStaging::HasInterrupted() {
  std::error_code ec;
  return fs::exists(JournalPath(), ec);
}

bool UpdateStaging::CompleteInterrupted() {
  if (!HasInterrupted()) return true;
  std::error_code ec;
  const auto size = fs::file_size(JournalPath(), ec);
  const auto text = !ec && size <= kMaxJournalBytes ? GameUtility::SafeReadAllText(JournalPath()) : std::nullopt;
  rapidjson::Document doc;
  bool ok = text && !doc.Parse(text->data(), text->size()).HasParseError() && doc.IsObject() &&
            doc.HasMember("res_version") && doc["res_version"].IsString() && doc.HasMember("files") &&
            doc["files"].IsArray();
  std::vector<std::string> names;
  if (ok) {
    for (const auto& v : doc["files"].GetArray()) {
      if (!v.IsString() || !IsAcceptableName(std::string_view(v.GetString(), v.GetStringLength()))) {
        ok = false;
        break;
      }
      names.emplace_back(v.GetString(), v.GetStringLength());
    }
  }
  if (!ok) {
    // A journal is written whole or not at all, so an unreadable one was not written by us; without it
    // nothing was moved, and the old version stands.
    Logger::LogError("Unreadable update journal discarded : " + JournalPath());
    GameUtility::SafeDeleteFile(JournalPath());
    return false;
  }
  return Complete(names, std::string(doc["res_version"].GetString(), doc["res_version"].GetStringLength()));
}

bool UpdateStaging::Complete(const std::vector<std::string>& names, const std::string& resVersion) {
  std::error_code ec;
  for (const auto& name : names) {
    const std::string from = StagedPath(name);
    if (!fs::exists(from, ec)) continue;  // moved by the run that was interrupted
    const std::string to = AssetBundleUtility::GetPersistentDataPath(name);
    fs::create_directories(fs::path(to).parent_path(), ec);
    if (::rename(from.c_str(), to.c_str()) != 0) {
      Logger::LogError("Move downloaded file failed : " + from + "\n to : " + to + "\n err : " + std::strerror(errno));
      return false;
    }
  }
  if (!Replace(AssetBundleUtility::GetPersistentDataPath(BuildUtils::ResVersionFileName), resVersion)) return false;
  FlushToDisk();  // the moves are on disk before the journal that would redo them goes
  if (!GameUtility::SafeDeleteFile(JournalPath())) return false;
  fs::remove_all(Area(""), ec);
  return true;
}
