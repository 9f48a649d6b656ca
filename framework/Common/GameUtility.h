// GameUtility: file-system helpers for the launcher, the hot-update driver, the manifest cache and the
// scripts. Path and folder helpers let file-system errors through; the "Safe" operations never throw
// and answer false or no result instead. No shared state: every operation is safe on any thread, though
// the framework calls them from the main thread.
//
// Every operation refuses a path holding a NUL byte (it would name a different, shorter path): the Safe
// ones log their failure message and answer false or nothing, the others throw std::invalid_argument.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/Common/CustomDataStruct/ByteArray.h"

class GameUtility {
 public:
  // First element of an asset path (FullPathToAssetPath).
  static constexpr const char* AssetsFolderName = "Assets";

  // Path and folder helpers: file-system errors come through as std::filesystem::filesystem_error.
  // The path with every "\\" turned into "/".
  static std::string FormatToEnginePath(std::string path);
  // The path with every "/" turned into "\\".
  static std::string FormatToSysFilePath(std::string path);
  // "Android" or "IOS" on those players (engine::Application::platform()), "Windows" on every other.
  static std::string GetPlatform();
  // The application's data folder in engine form: the folder that holds the packaged streaming-assets
  // folder (engine::Application::streamingAssetsPath()).
  static std::string DataPath();
  // When the engine-form path starts with the data folder: "Assets" followed by the path with every
  // occurrence of the data folder removed; no result otherwise.
  static std::optional<std::string> FullPathToAssetPath(const std::string& full_path);
  // Extension of the last path element including its dot, lower-cased ("" when none).
  static std::string GetFileExtension(const std::string& path);
  // Every file below `path` (all depths, sorted); with a list, only files whose extension is in it
  // (exclude false) or not in it (exclude true). No result for an empty path text.
  static std::optional<std::vector<std::string>> GetSpecifyFilesInFolder(
      const std::string& path, const std::optional<std::vector<std::string>>& extensions, bool exclude);
  // Every file below `path` whose name matches `pattern` ("*" any run, "?" one character).
  static std::optional<std::vector<std::string>> GetSpecifyFilesInFolder(const std::string& path,
                                                                         const std::string& pattern);
  // Every file below `path` (all depths, sorted); no result for an empty path text.
  static std::optional<std::vector<std::string>> GetAllFilesInFolder(const std::string& path);
  // Every folder below `path`, at any depth (sorted).
  static std::vector<std::string> GetAllDirsInFolder(const std::string& path);
  // Creates the folder that holds `filePath` (and its parents) when it is missing; "" does nothing.
  static void CheckFileAndCreateDirWhenNeeded(const std::string& filePath);
  // Creates the folder (and its parents) when it is missing; "" does nothing.
  static void CheckDirAndCreateWhenNeeded(const std::string& folderPath);
  // Files first (made writable, deleted), then each subfolder the same way, then the folder itself.
  // Symbolic links are removed, never followed.
  static void DeleteDirectory(const std::string& dirPath);

  // Safe operations: each failure is logged once through Logger::LogError with a fixed message naming
  // the operation and the path, and answers false or no result. Before writing or deleting an existing
  // file they make it writable for its owner, so a read-only flag never blocks; a read changes nothing
  // and needs no write access (it works in a read-only folder).
  //
  // Whole-file writes go to a temporary file beside the target that is flushed to disk and then renamed
  // over the target, so a crash or a full disk mid-write leaves the old file (or none) under the target
  // name, never a half-written one. A replaced file keeps its permission bits (writable for its owner).
  // The temporary is named ".vtmp-" + a hash of the target's file name + the writer's process id and a
  // counter (40 bytes, so it fits wherever the target's name fits). A write removes what interrupted
  // writes of the same target left (their process gone), and a process's first write into a folder
  // removes every such leftover there: a crash never leaves more than one temporary per target, and
  // that one only until the target or its folder is written again. The target's folder is created when
  // missing. Text is written as UTF-8 without a byte-order mark; lines with "\n" after each. False for
  // an empty path.

  static bool SafeWriteAllBytes(const std::string& outFile, std::span<const std::uint8_t> outBytes);
  static bool SafeWriteAllLines(const std::string& outFile, const std::vector<std::string>& outLines);
  static bool SafeWriteAllText(const std::string& outFile, const std::string& text);
  // Whole-file reads: null (no result) when the path is empty or the file is missing or cannot be read.
  // Text honours a UTF-8 or UTF-16 byte-order mark; lines are split at "\r\n", "\n" or "\r".
  static CustomDataStruct::ByteArray SafeReadAllBytes(const std::string& inFile);
  static std::optional<std::vector<std::string>> SafeReadAllLines(const std::string& inFile);
  static std::optional<std::string> SafeReadAllText(const std::string& inFile);
  // Deletes the folder's contents (DeleteDirectory) and leaves it empty, creating it when missing; true
  // for "".
  static bool SafeClearDir(const std::string& folderPath);
  // Deletes the folder tree (DeleteDirectory); true when it is missing or the path is "".
  static bool SafeDeleteDir(const std::string& folderPath);
  // Deletes the file; true when it is missing or the path is "".
  static bool SafeDeleteFile(const std::string& filePath);
  // Moves a file over the destination (replaced; copied and removed across file systems). True when the
  // source is missing (nothing to move) or is the destination by any spelling (left alone); false for
  // an empty source.
  static bool SafeRenameFile(const std::string& sourceFileName, const std::string& destFileName);
  // Copies a file over the destination, creating its folder. False when the source is missing or
  // empty-named; true, leaving it alone, when the destination is the source by any spelling.
  static bool SafeCopyFile(const std::string& fromFile, const std::string& toFile);
  // Copies what a URL (http(s), file://, or a plain path) answers into toFilePath through the engine's
  // web request, blocking until the request has finished and reporting its progress (0..1) on every
  // poll. When done, completeCallback runs; the answer is true when the request succeeded and its body
  // was written (whole-file write as above). A failed request writes nothing, is logged with the fixed
  // message and answers false.
  static bool SafeCopyFileMobile(const std::string& fromUrl, const std::string& toFilePath,
                                 const std::function<void(float)>& progressCallback,
                                 const std::function<void()>& completeCallback);
};
