/*
 * Saves and loads entries through the SaveManager singleton in a temporary folder and checks both
 * the returned text and the files on disk. The data path is switched before the singleton is
 * fetched and put back after each test. Loading yields an empty string for an entry that is absent
 * or unreadable, so callers cannot tell either from a stored empty value.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Player.h"
#include "framework/Launch/SaveManager.h"
#include "tests/common/TempDir.h"

namespace {

namespace fs = std::filesystem;

class SaveManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.path() / "persistent";
    fs::create_directories(folder);
    engine::Application::set_persistentDataPath(folder.string());
    saves = SaveManager::Instance();
  }
  void TearDown() override { engine::Application::set_persistentDataPath(previous); }

  // Read while the fixture is constructed, before SetUp changes the path.
  std::string previous = engine::Application::persistentDataPath();
  testing_support::TempDir dir;
  fs::path folder;
  engine::Player player;
  SaveManager* saves = nullptr;
};

TEST_F(SaveManagerTest, RoundTripAndNothingStored) {
  EXPECT_EQ(saves->LoadData("never-saved"), "");
  // The value with a NUL carries its length of 3, since a plain literal would end after the first
  // letter.
  const struct {
    std::string id;
    std::string value;
  } cases[] = {
      {"player_level", "12"},
      {"settings", R"({"music":true,"name":"a \"b\"\n"})"},
      {"名字", "勇者 ✓"},
      {"empty-value", ""},
      {"with-nul", std::string("a\0b", 3)},
  };
  // All are stored before any is read, so entries sharing a file would show up.
  for (const auto& c : cases) saves->SaveData(c.id, c.value);
  for (const auto& c : cases) EXPECT_EQ(saves->LoadData(c.id), c.value) << c.id;

  saves->SaveData("player_level", "13");
  EXPECT_EQ(saves->LoadData("player_level"), "13");
}

TEST_F(SaveManagerTest, HostileIdentifiersStayInsideTheFolderAndKeepApart) {
  // Some pairs catch a lossy file name: "a/b" and "a%2Fb" meet if the percent sign is not escaped,
  // and the two long ones meet if names are merely cut. Escaping 120 slashes as three characters
  // each would give 360, past the limit checked below.
  const std::vector<std::string> ids = {"../x",
                                        "/abs",
                                        "a\\b",
                                        "",
                                        ".",
                                        "..",
                                        "a/../../b",
                                        "a/b",
                                        "a%2Fb",
                                        "~",
                                        "x.json",
                                        "x.json.tmp",
                                        std::string("nul\0byte", 8),
                                        std::string(300, 'k'),
                                        std::string(300, 'k') + "2",
                                        std::string(120, '/')};
  for (std::size_t i = 0; i < ids.size(); ++i) saves->SaveData(ids[i], "value " + std::to_string(i));
  for (std::size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(saves->LoadData(ids[i]), "value " + std::to_string(i)) << "identifier #" << i;

  // Every entry is a plain file directly in the folder, and nothing was written next to it.
  std::size_t files = 0;
  // Walks the parent of the data folder, so a file written through "../x" would be found.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (entry.path() == folder) continue;
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    EXPECT_EQ(entry.path().parent_path(), folder) << entry.path();
    EXPECT_LE(entry.path().filename().string().size(), 255u);
    ++files;
  }
  // Fewer files would mean merged entries, more would mean leftovers such as temporary files.
  EXPECT_EQ(files, ids.size());
}

TEST_F(SaveManagerTest, AnEntryThatCannotBeReadGivesEmpty) {
  saves->SaveData("slot", "kept");
  // The last case is valid JSON, but its identifier is not the one asked for, so its value must
  // not be returned.
  const struct {
    const char* name;
    std::string bytes;
  } broken[] = {
      {"not json", "garbage{"},
      {"null value", R"({"identifier":"slot","value":null})"},
      {"someone else's entry", R"({"identifier":"other","value":"x"})"},
  };
  for (const auto& b : broken) {
    testing_support::WriteFile(SaveManager::EntryPath("slot"), b.bytes);
    EXPECT_EQ(saves->LoadData("slot"), "") << b.name;
  }
}

}  // namespace
