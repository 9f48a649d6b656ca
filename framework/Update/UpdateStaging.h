// UpdateStaging: the holding area of a resource update under the persistent root, and the switch-over
// that moves a finished update into place so that a kill at any moment leaves one consistent version.
//
// Layout below the persistent root: ".update/files/<name>" holds each downloaded file under its final
// name, ".update/tmp/" the half-written ones, ".update/journal" the record of a switch-over in progress.
// Nothing outside ".update" changes until every file of the update is staged.
//
// Downloads are written into ".update/tmp/" as they arrive and renamed into "files/" once their hash
// is checked; a partial one stays there, with the server's validator, for the next attempt.
//
// Switch-over: with every staged file on disk (each file is flushed when complete, then the folders
// whose entries changed), the journal (resource version and the names to move with each one's content
// hash, the manifest last) is written atomically and flushed, each staged file is checked against its
// recorded hash and renamed over its target, the resource version file is replaced, the target folders
// are flushed, then the journal and the holding area go. A run that finds a journal
// (CompleteInterrupted, called before anything reads the persistent root) redoes the same from the
// checks on; a staged file that is gone counts as moved only when its target holds the recorded
// content. A journal that cannot be read, or a switch-over that cannot complete, is left in place and
// answered false: the caller must not use the folder's content (the next switch-over replaces it).
// Staged files without a journal are kept: a later update reuses the ones whose content hashes to what
// its manifest expects (IsStaged) instead of fetching them again.
//
// Names are bundle names relative to the persistent root in their normal form (NormalName): no empty
// or "." segment, no "..", no leading "/", no backslash or NUL. Callers pass only acceptable names
// (IsAcceptableName); a manifest is checked whole with ManifestNamesError. Failures are reported through
// Logger::LogError and answered false. Stateless apart from the files; main thread (a Verification
// works on a thread of its own).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/assets/Hash128.h"

class UpdateStaging {
 public:
  static constexpr const char* FolderName = ".update";
  // Whether each file written and the folders whose entries the switch-over changes are flushed to
  // disk before the next recorded step (power-cut safety); without it a kill of the process is still
  // safe. On by default.
  static inline bool flushToDisk = true;

  // One file of a switch-over: its name and the hash its content must have.
  struct Move {
    std::string name;
    engine::Hash128 hash;
  };

  // The normal form of a bundle name: the segments between "/" without empty and "." ones, joined by
  // one "/". No result for a name with a ".." segment, a backslash or a NUL, or with no segment left.
  static std::optional<std::string> NormalName(std::string_view name);
  // True when a bundle of this name can be written below the persistent root: in normal form, and
  // neither inside ".update" nor one of the client's own files there (the version files).
  static bool IsAcceptableName(std::string_view name);
  // Why the bundle names of a server manifest cannot be installed, or "" when they can: a name that is
  // not acceptable, two names with one normal form, the manifest's own name, or a name that is the
  // folder of another.
  static std::string ManifestNamesError(const std::vector<std::string>& names);

  static std::string StagedPath(std::string_view name);
  static std::string JournalPath();

  // True when the installed copy of `name` below the persistent root exists and hashes to `hash`.
  static bool IsInstalled(std::string_view name, const engine::Hash128& hash);
  // True when the staged copy of `name` exists and hashes to `hash`.
  static bool IsStaged(std::string_view name, const engine::Hash128& hash);
  // Files in the holding area, downloaded and not yet switched over: what a later update can reuse.
  static int StagedFileCount();
  // Writes the staged copy of `name` (a temporary file renamed into place). False when it cannot.
  static bool Stage(std::string_view name, std::span<const std::uint8_t> bytes);

  // Where the download of `name` is written as it arrives (in ".update/tmp/", with its validator
  // beside it): kept across a failure or a kill so that the next attempt can continue it.
  static std::string PartialPath(std::string_view name);
  // Makes the folder of the partial files; false (logged) when it cannot.
  static bool PreparePartials();
  // Stages the complete download of `name`: one rename of its partial file. False (logged) when
  // it cannot.
  static bool Commit(std::string_view name);
  // Removes the partial download of `name` (its content proved wrong).
  static void DiscardPartial(std::string_view name);

  // Which file was read: a file rewritten or replaced since has another identity.
  struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileIdentity& o) const;
  };

  // The reading and hashing of a switch-over, done ahead on a thread of its own so that the frame that
  // moves the files does not pay for it: waits until every downloaded file is flushed, then hashes each
  // staged file of `moves` (or its target where the staged one is gone). The switch-over takes a file's
  // hash from here only while the file is still the one that was read (same identity) and reads it
  // again otherwise, so its checks are as strict as without. Made and used on the main thread; the
  // destructor stops after the file being hashed and waits for the thread.
  class Verification {
   public:
    explicit Verification(const std::vector<Move>& moves);
    ~Verification();
    Verification(const Verification&) = delete;
    Verification& operator=(const Verification&) = delete;
    bool isDone() const { return done_.load(std::memory_order_acquire); }

   private:
    friend class UpdateStaging;
    struct Hashed {
      FileIdentity identity;
      engine::Hash128 hash;
    };
    void Run();
    std::vector<std::pair<std::string, std::string>> paths_;  // staged file, target
    // Written by the thread before it sets done_, read by the main thread only after.
    std::vector<std::string> flushErrors_;
    std::unordered_map<std::string, Hashed> hashed_;
    std::atomic<bool> done_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
  };

  // Records and carries out the switch-over of the staged files (moved in this order) and the
  // resource version text. False when it did not complete; the journal then stays for the next run.
  // With a finished `verification` of the same moves it neither waits for the flushes nor reads the
  // files that are unchanged since.
  static bool SwitchOver(const std::vector<Move>& moves, const std::string& resVersion,
                         const Verification* verification = nullptr);
  // Bytes the switch-over read and hashed on its caller's thread since the last reset (the frame's
  // share of the work).
  static inline std::atomic<std::uint64_t> bytesHashedInSwitchOver{0};
  // Completes a switch-over an earlier run left unfinished. True when there was none or it completed;
  // false when a journal is there that cannot be read or completed (it stays).
  static bool CompleteInterrupted();
  static bool HasInterrupted();

 private:
  static bool Complete(const std::vector<Move>& moves, const std::string& resVersion, const Verification* verification);
};
