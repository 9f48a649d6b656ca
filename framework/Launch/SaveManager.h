// SaveManager: a keyed text store for the game scripts.
//
// One entry per identifier, each a small JSON file in the application's persistent data folder
// (format in doc/save-entries.md), named by SaveEntryName so that no identifier reaches outside that
// folder. LoadData never answers null: "" when nothing (or a null value) is stored, or the entry cannot
// be read. SaveData replaces the entry whole (written to a side file, then renamed over it); a write
// that fails is reported through Logger::LogError and leaves the earlier entry as it was.
// A MonoSingleton; main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "framework/Common/MonoSingleton.h"

class SaveManager : public MonoSingleton<SaveManager> {
 public:
  std::string LoadData(std::string_view path);
  void SaveData(std::string_view path, std::string_view data);
  // Asks the engine to quit the application.
  void QuitGame();

  // The file that holds the entry of `path`.
  static std::filesystem::path EntryPath(std::string_view path);
};
