// FileFlusher: puts completed download files on disk (fdatasync, then close) on a few threads of its
// own, so that neither the transfers nor the frame wait for the disk, and flushes that run at once are
// committed together by the file system. Whoever needs the files on disk before its next step (a
// journal that records them) waits with WaitForAll. Engine internal; any thread; lives until the
// process ends (files queued at exit are closed unflushed by the exit).
#pragma once

#include <string>
#include <vector>

namespace engine {

class FileFlusher {
 public:
  static FileFlusher& Instance();

  // Takes the open descriptor `fd` of the file at `path` (named in errors) and flushes and closes it.
  // Without a flusher thread (none could be started) it does so at once.
  void Submit(int fd, std::string path);
  // Waits until every file submitted before the call is flushed and closed. Answers one text per file
  // that could not be flushed since the last call ("Write failed : PATH\n err : flushing: TEXT");
  // empty when all are on disk.
  std::vector<std::string> WaitForAll();

  FileFlusher(const FileFlusher&) = delete;
  FileFlusher& operator=(const FileFlusher&) = delete;

 private:
  FileFlusher();
  struct Impl;
  Impl* impl_;
};

}  // namespace engine
