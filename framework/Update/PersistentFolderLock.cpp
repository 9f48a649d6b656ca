/*
 * Takes a non-blocking exclusive flock on one lock file and remembers it in process-wide state:
 * the descriptor, the path it belongs to, and a flag for a folder used without a lock. The path is
 * worked out anew at each call, so after a change of the data folder the old lock no longer counts
 * as held, and the next attempt drops it first.
 */
#include "framework/Update/PersistentFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "framework/AssetBundles/AssetBundleUtility.h"

namespace {

int g_fd = -1;
bool g_unlocked = false;  // held "without a lock": the folder cannot carry a lock file
std::string g_path;       // the lock file the state above is for

void Drop() {
  if (g_fd >= 0) ::close(g_fd);  // closing the last descriptor releases the flock
  g_fd = -1;
  g_unlocked = false;
  g_path.clear();
}

}  // namespace

std::string PersistentFolderLock::LockPath() {
  return AssetBundles::AssetBundleUtility::PathCombine(engine::Application::persistentDataPath(), LockFileName);
}

bool PersistentFolderLock::IsHeld() { return (g_fd >= 0 || g_unlocked) && g_path == LockPath(); }

bool PersistentFolderLock::TryAcquire() {
  const std::string path = LockPath();
  if (IsHeld()) return true;
  Drop();
  std::error_code ec;
  std::filesystem::create_directories(engine::Application::persistentDataPath(), ec);
  const auto unlocked = [&path](const char* what) {
    engine::Console::LogWarning("The persistent folder cannot carry a lock (" + path + ": " + what + ": " +
                                std::generic_category().message(errno) + "); it is used without one");
    g_unlocked = true;
    g_path = path;
    return true;
  };
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // flock needs no write access
  if (fd < 0) return unlocked("open");
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // EWOULDBLOCK alone means that another holder has the lock; any other error means this file
    // cannot be locked, and the folder is then used without one. errno has to be read before
    // close, which can change it.
    const bool busy = errno == EWOULDBLOCK;
    if (!busy) unlocked("flock");
    ::close(fd);
    return !busy;
  }
  g_fd = fd;
  g_path = path;
  return true;
}

void PersistentFolderLock::Release() { Drop(); }
