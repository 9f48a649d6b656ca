// GameUtility: file-system helpers for the launcher, the hot-update driver, the manifest cache and the
// scripts.
// - Path and folder helpers let file-system errors through (std::filesystem::filesystem_error).
// - "Safe" operations never throw: each failure is logged once through Logger::LogError with a fixed
//   message naming the operation and the path, and answers false or no result. Before writing or
//   deleting an existing file they make it writable for its owner, so a read-only flag never blocks;
//   a read changes nothing and needs no write access (it works in a read-only folder).
// - Whole-file writes go to a temporary file beside the target that is flushed to disk and then renamed
//   over the target, so a crash or a full disk mid-write leaves the old file (or none) under the target
//   name, never a half-written one. A replaced file keeps its permission bits (writable for its owner).
//   The temporary is named ".vtmp-" + a hash of the target's file name + the writer's process id and a
//   counter (40 bytes, so it fits wherever the target's name fits). A write removes what interrupted
//   writes of the same target left (their process gone), and a process's first write into a folder
//   removes every such leftover there: a crash never leaves more than one temporary per target, and
//   that one only until the target or its folder is written again.
// - A path holding a NUL byte is refused (it would name a different, shorter path): the Safe
//   operations log their failure message and answer false or nothing, the others throw
//   std::invalid_argument.
// - Text is UTF-8 without a byte-order mark on writing; reading honours a UTF-8 or UTF-16 mark. Lines
//   are written with "\n" after each and read split at "\r\n", "\n" or "\r".
// - Folder trees are deleted without following symbolic links (a link is removed, not its target).
// - Renaming or copying a file onto itself (the same file by any spelling) answers true and leaves it
//   alone, instead of deleting the destination, which is the source.
// Main thread (no shared state; the operations themselves are safe on any thread).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/Common/CustomDataStruct/ByteArray.h"

class GameUtility {
 public:
  static constexpr const char* AssetsFolderName = "Assets";

  static std::string FormatToEnginePath(std::string path);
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
  static std::optional<std::vector<std::string>> GetAllFilesInFolder(const std::string& path);
  // Every folder below `path`, at any depth (sorted).
  static std::vector<std::string> GetAllDirsInFolder(const std::string& path);
  static void CheckFileAndCreateDirWhenNeeded(const std::string& filePath);
  static void CheckDirAndCreateWhenNeeded(const std::string& folderPath);
  // Files first (made writable, deleted), then each subfolder the same way, then the folder itself.
  static void DeleteDirectory(const std::string& dirPath);

  static bool SafeWriteAllBytes(const std::string& outFile, std::span<const std::uint8_t> outBytes);
  static bool SafeWriteAllLines(const std::string& outFile, const std::vector<std::string>& outLines);
  static bool SafeWriteAllText(const std::string& outFile, const std::string& text);
  // Null when the file is missing or cannot be read.
  static CustomDataStruct::ByteArray SafeReadAllBytes(const std::string& inFile);
  static std::optional<std::vector<std::string>> SafeReadAllLines(const std::string& inFile);
  static std::optional<std::string> SafeReadAllText(const std::string& inFile);
  static bool SafeClearDir(const std::string& folderPath);
  static bool SafeDeleteDir(const std::string& folderPath);
  static bool SafeDeleteFile(const std::string& filePath);
  static bool SafeRenameFile(const std::string& sourceFileName, const std::string& destFileName);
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
