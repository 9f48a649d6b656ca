#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/Hash128.h"
#include "engine/core/Application.h"
#include "framework/Common/Logger.h"
#include "framework/Update/BuildUtils.h"
#include "framework/Update/UpdateStaging.h"
#include "tests/common/TempDir.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

int ReportsWith(const std::string& text) {
  int n = 0;
  for (const auto& line : Logger::PendingErrors()) n += line.find(text) != std::string::npos;
  return n;
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(CheckIsNewVersion, ComparesTheFirstThreeNumbers) {
  struct Case {
    const char* source;
    const char* target;
    bool newer;
  };
  const Case cases[] = {
      {"1.2.3", "1.2.4", true},   {"1.2.3", "1.3.0", true},    {"1.2.3", "2.0.0", true},
      {"1.2.3", "1.2.3", false},  {"1.2.3", "1.2.2", false},   {"1.2.3", "1.1.9", false},
      {"1.2.3", "0.9.9", false},  {"1.2.3", "1.2.3.1", false}, {"1.2.3", " 1.2.4", true},
      {"1.2.3", "1.2.+4", true},  {"1.2.3", "1.2.4 ", true},   {"1.2", "9.9.9", false},
      {"1.2.3", "2.0", false},    {"", "1.0.0", false},        {"1.0.9", "1.0.10", true},
      {"-1.0.0", "0.0.0", true},  {"1.2.3.9", "1.2.4.0", true},
  };
  Logger::ResetReportState();
  for (const auto& c : cases) {
    EXPECT_EQ(BuildUtils::CheckIsNewVersion(c.source, c.target), c.newer) << c.source << " -> " << c.target;
  }
  EXPECT_EQ(Logger::pendingErrorCount(), 0u) << "texts with fewer than three pieces are refused silently";
}

TEST(CheckIsNewVersion, APieceThatIsNoNumberIsReportedOnceWithBothTexts) {
  for (const char* target : {"1.2.x", "1.2.", "1.2.99999999999", "1.2.3-beta"}) {
    Logger::ResetReportState();
    EXPECT_FALSE(BuildUtils::CheckIsNewVersion("1.2.3", target));
    EXPECT_FALSE(BuildUtils::CheckIsNewVersion(target, "1.2.3"));
    ASSERT_EQ(Logger::pendingErrorCount(), 2u) << target;
    const std::string line = Logger::PendingErrors()[0];
    EXPECT_NE(line.find(std::string("parse version error. clientversion: 1.2.3 serverversion: ") + target + "\n "),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("CheckIsNewVersion"), std::string::npos) << "the stack of the failure: " << line;
  }
  Logger::ResetReportState();
}

TEST(IsPlainVersion, TakesOnlyDigitsAndDotsThatCompareWithoutError) {
  for (const char* good : {"1.0.0", "1.0.3", "10.20.30", "1.2.3.4", "0.0.2147483647"})
    EXPECT_TRUE(BuildUtils::IsPlainVersion(good)) << good;
  std::string tooLong = "1.0.0";
  while (tooLong.size() <= 64) tooLong += ".0";
  for (const std::string& bad : std::vector<std::string>{"", "1.0", "1..0", "1.0.", ".1.0.0", " 1.0.0", "1.0.0 ", "+1.0.0", "-1.0.0", "1.0.x",
                          "1.0.0/x", "../1.0.0", "1.0.0\\x", "1.0.2147483648", "1.0.٣", tooLong})
    EXPECT_FALSE(BuildUtils::IsPlainVersion(bad)) << bad;
}

TEST(UpdateStaging, AcceptsOnlyNamesThatStayInsideTheRoot) {
  for (const char* ok : {"lua.assetbundle", "ui/prefabs/view_prefab.assetbundle", "AssetBundles", "a..b", ".updates"})
    EXPECT_TRUE(UpdateStaging::IsAcceptableName(ok)) << ok;
  for (const char* bad : {"", "../x", "a/../../x", "/etc/passwd", "a\\b", "dir/", ".update", ".update/journal", ".."})
    EXPECT_FALSE(UpdateStaging::IsAcceptableName(bad)) << bad;
  EXPECT_FALSE(UpdateStaging::IsAcceptableName(std::string_view("a\0b", 3)));
}

struct StagingTest : testing::Test {
  TempDir dir;
  fs::path root() const { return dir / "AssetBundles"; }
  void SetUp() override {
    engine::Application::set_persistentDataPath(dir.str());
    Logger::ResetReportState();
  }
  void TearDown() override { Logger::ResetReportState(); }
};

TEST_F(StagingTest, StagedFilesAreInvisibleUntilTheSwitchOverMovesThemInOrder) {
  WriteFile(root() / "a.assetbundle", "old a");
  WriteFile(root() / "res_version.bytes", "1.0.0");
  ASSERT_TRUE(UpdateStaging::Stage("a.assetbundle", Bytes("new a")));
  ASSERT_TRUE(UpdateStaging::Stage("sub/b.assetbundle", Bytes("new b")));
  ASSERT_TRUE(UpdateStaging::Stage("AssetBundles", Bytes("manifest")));
  EXPECT_EQ(ReadFile(root() / "a.assetbundle"), "old a");
  EXPECT_FALSE(fs::exists(root() / "sub/b.assetbundle"));

  EXPECT_TRUE(UpdateStaging::IsStaged("a.assetbundle", engine::Hash128::Compute(Bytes("new a"))));
  EXPECT_FALSE(UpdateStaging::IsStaged("a.assetbundle", engine::Hash128::Compute(Bytes("old a"))));
  EXPECT_FALSE(UpdateStaging::IsStaged("c.assetbundle", engine::Hash128::Compute(Bytes(""))));

  ASSERT_TRUE(UpdateStaging::SwitchOver({"a.assetbundle", "sub/b.assetbundle", "AssetBundles"}, "1.0.1"));
  EXPECT_EQ(ReadFile(root() / "a.assetbundle"), "new a");
  EXPECT_EQ(ReadFile(root() / "sub/b.assetbundle"), "new b");
  EXPECT_EQ(ReadFile(root() / "AssetBundles"), "manifest");
  EXPECT_EQ(ReadFile(root() / "res_version.bytes"), "1.0.1");
  EXPECT_FALSE(fs::exists(root() / UpdateStaging::FolderName)) << "nothing of the update is left behind";
  EXPECT_EQ(Logger::pendingErrorCount(), 0u);
}

TEST_F(StagingTest, AnInterruptedSwitchOverIsCompletedByTheNextRun) {
  WriteFile(root() / "res_version.bytes", "1.0.0");
  WriteFile(root() / "AssetBundles", "old manifest");
  ASSERT_TRUE(UpdateStaging::Stage("a.assetbundle", Bytes("new a")));
  ASSERT_TRUE(UpdateStaging::Stage("b.assetbundle", Bytes("new b")));
  ASSERT_TRUE(UpdateStaging::Stage("AssetBundles", Bytes("new manifest")));
  // A folder in the way of the second move stops the switch-over half done, as a kill would.
  fs::create_directories(root() / "b.assetbundle/in-the-way");
  EXPECT_FALSE(UpdateStaging::SwitchOver({"a.assetbundle", "b.assetbundle", "AssetBundles"}, "1.0.1"));
  EXPECT_EQ(ReadFile(root() / "a.assetbundle"), "new a");
  EXPECT_EQ(ReadFile(root() / "AssetBundles"), "old manifest") << "the manifest moves after every bundle";
  EXPECT_EQ(ReadFile(root() / "res_version.bytes"), "1.0.0") << "the version is written last";
  EXPECT_TRUE(UpdateStaging::HasInterrupted());
  EXPECT_EQ(ReportsWith("Move downloaded file failed"), 1);

  fs::remove_all(root() / "b.assetbundle");
  EXPECT_TRUE(UpdateStaging::CompleteInterrupted());
  EXPECT_EQ(ReadFile(root() / "a.assetbundle"), "new a");
  EXPECT_EQ(ReadFile(root() / "b.assetbundle"), "new b");
  EXPECT_EQ(ReadFile(root() / "AssetBundles"), "new manifest");
  EXPECT_EQ(ReadFile(root() / "res_version.bytes"), "1.0.1");
  EXPECT_FALSE(UpdateStaging::HasInterrupted());
  EXPECT_TRUE(UpdateStaging::CompleteInterrupted()) << "nothing left to do";
}

TEST_F(StagingTest, AJournalThatIsNotOursIsDiscardedAndChangesNothing) {
  WriteFile(root() / "res_version.bytes", "1.0.0");
  for (const std::string journal : {"not json", R"({"res_version":"9.9.9","files":["../../etc/x"]})",
                                    R"({"files":[]})"}) {
    WriteFile(UpdateStaging::JournalPath(), journal);
    EXPECT_FALSE(UpdateStaging::CompleteInterrupted()) << journal;
    EXPECT_FALSE(UpdateStaging::HasInterrupted());
    EXPECT_EQ(ReadFile(root() / "res_version.bytes"), "1.0.0");
  }
  EXPECT_EQ(ReportsWith("Unreadable update journal discarded"), 3);
}

TEST_F(StagingTest, AFileThatCannotBeStagedIsReportedAndLeavesNoTemporary) {
  fs::create_directories(fs::path(UpdateStaging::StagedPath("x.assetbundle")) / "in-the-way");
  EXPECT_FALSE(UpdateStaging::Stage("x.assetbundle", Bytes("x")));
  EXPECT_EQ(ReportsWith("Update write failed"), 1);
  EXPECT_TRUE(fs::is_empty(root() / UpdateStaging::FolderName / "tmp"));
}

}  // namespace
