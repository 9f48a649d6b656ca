// UpdateStaging: the holding area of a resource update under the persistent root, and the switch-over
// that moves a finished update into place so that a kill at any moment leaves one consistent version.
//
// Layout below the persistent root: ".update/files/<name>" holds each downloaded file under its final
// name, ".update/tmp/" the half-written ones, ".update/journal" the record of a switch-over in progress.
// Nothing outside ".update" changes until every file of the update is staged.
//
// Switch-over: the staged files are flushed to disk, the journal (resource version and the names to
// move, the manifest last) is written atomically, each staged file is renamed over its target, the
// resource version file is replaced, the folder is flushed, then the journal and the holding area go.
// A run that finds a journal (CompleteInterrupted, called before anything reads the persistent root)
// redoes the moves of the files still staged and the rest of the sequence; a staged file that is gone
// was moved already. Staged files without a journal are kept: a later update reuses the ones whose
// content hashes to what its manifest expects (IsStaged) instead of fetching them again.
//
// Names are bundle names relative to the persistent root; callers pass only names that stay inside it
// and are not reserved (IsAcceptableName). Failures are reported through Logger::LogError and answered
// false. Stateless apart from the files; main thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Hash128.h"

class UpdateStaging {
 public:
  static constexpr const char* FolderName = ".update";
  // Whether the switch-over waits for the disk before each recorded step (power-cut safety); without
  // it a kill of the process is still safe. On by default.
  static inline bool flushToDisk = true;

  // True when a bundle of this name can be written below the persistent root: not empty, no ".."
  // segment, no backslash, NUL or leading "/", not a folder name (trailing "/"), and outside ".update".
  static bool IsAcceptableName(std::string_view name);

  static std::string StagedPath(std::string_view name);
  static std::string JournalPath();

  // True when the staged copy of `name` exists and hashes to `hash`.
  static bool IsStaged(std::string_view name, const engine::Hash128& hash);
  // Writes the staged copy of `name` (a temporary file renamed into place). False when it cannot.
  static bool Stage(std::string_view name, std::span<const std::uint8_t> bytes);

  // Records and carries out the switch-over of the staged `names` (moved in this order) and the
  // resource version text. False when it did not complete; the journal then stays for the next run.
  static bool SwitchOver(const std::vector<std::string>& names, const std::string& resVersion);
  // Completes a switch-over an earlier run left unfinished. True when there was none or it completed.
  static bool CompleteInterrupted();
  static bool HasInterrupted();

 private:
  static bool Complete(const std::vector<std::string>& names, const std::string& resVersion);
};
