#include "framework/Common/AtomicFileWrite.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace veldrin {

namespace {

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

[[noreturn]] void ThrowErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// Temporaries of whole-file writes: ".vtmp-" + 16 hex digits (a hash of the target's file name) + "-" +
// the writer's process id + "-" + a counter, all in hex, beside the target. The name is short whatever
// the target's, so it fits wherever the target's name fits, and the hash lets a later write of the
// same target find what an interrupted one left. A writer holds an exclusive lock on its temporary
// for as long as it writes.
constexpr std::string_view kTempPrefix = ".vtmp-";

std::string Hex(std::uint64_t v, int digits) {
  static const char* hex = "0123456789abcdef";
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = hex[v & 15];
  return out;
}

std::string TempStem(const std::string& fileName) {
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (unsigned char c : fileName) h = (h ^ c) * 0x100000001b3ull;
  return std::string(kTempPrefix) + Hex(h, 16) + "-";
}

// Removes the temporaries in `folder` whose name starts with `stem` and whose writer is gone: another
// process that no longer runs, or whose lock can be taken (a process id reused since). This process's
// own temporaries may belong to a write in progress on another thread and are left alone.
void RemoveStaleTemporaries(const fs::path& folder, std::string_view stem) {
  std::error_code ec;
  const std::string mine = Hex(static_cast<std::uint64_t>(::getpid()), 8);
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, stem.size(), stem) != 0) continue;
    // stem, 16 hex digits and '-' when the stem is only the prefix, then the process id.
    const std::size_t pidAt = stem.size() == kTempPrefix.size() ? stem.size() + 17 : stem.size();
    if (name.size() < pidAt + 8) continue;
    const std::string pid = name.substr(pidAt, 8);
    if (pid == mine) continue;
    bool gone = ::kill(static_cast<pid_t>(std::stoul(pid, nullptr, 16)), 0) != 0 && errno == ESRCH;
    if (!gone) {
      const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) continue;
      gone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      ::close(fd);
    }
    if (gone) ::unlink(it->path().c_str());
  }
}

// The first write of this process into a folder removes the stale temporaries of every target there,
// so what a crash left behind goes with the next run that writes into the folder again.
void SweepFolderOnce(const fs::path& folder) {
  static std::mutex lock;
  static std::set<std::string> swept;
  std::error_code ec;
  const std::string key = fs::absolute(folder.empty() ? fs::path(".") : folder, ec).lexically_normal().string();
  {
    std::lock_guard g(lock);
    if (!swept.insert(key).second) return;
  }
  RemoveStaleTemporaries(folder, kTempPrefix);
}

}  // namespace

void WriteFileAtomically(const std::string& target, std::span<const std::uint8_t> bytes) {
  static std::atomic<unsigned> counter{0};
  const fs::path path(target);
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  const std::string stem = TempStem(path.filename().string());
  SweepFolderOnce(path.parent_path());
  RemoveStaleTemporaries(path.parent_path(), stem);
  struct stat old {};
  const bool replacing = IsFile(path) && ::stat(target.c_str(), &old) == 0;
  // Writable for its owner, as an in-place write would need.
  if (replacing) fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  const fs::path tempPath =
      path.parent_path() / (stem + Hex(static_cast<std::uint64_t>(::getpid()), 8) + "-" + Hex(counter++, 8));
  const std::string temp = tempPath.string();
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    // Left by an earlier process that had this process id: no write of this process uses the name.
    ::unlink(temp.c_str());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) ThrowErrno("cannot create " + temp);
  try {
    if (::flock(fd, LOCK_EX) != 0) ThrowErrno("cannot lock " + temp);
    if (replacing && ::fchmod(fd, (old.st_mode & 07777) | S_IRUSR | S_IWUSR) != 0)
      ThrowErrno("cannot set mode of " + temp);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowErrno("cannot write " + temp);
      }
      done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) ThrowErrno("cannot flush " + temp);
    // close() releases the descriptor even when it fails, so it must not be closed a second time.
    const int rc = ::close(fd);
    fd = -1;
    if (rc != 0) ThrowErrno("cannot close " + temp);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    errno = err;
    ThrowErrno("cannot replace " + target);
  }
}

}  // namespace veldrin
