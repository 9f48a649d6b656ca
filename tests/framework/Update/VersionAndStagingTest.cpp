/*
 * Checks how the update code compares version texts, which file names an update may use, and how
 * downloaded files reach the resource folder without being seen half done. A staging test works in
 * a data folder of its own: Stage puts content aside, then SwitchOver moves it into place and
 * writes the version text last. When a switch-over stops early its journal stays on disk, and
 * CompleteInterrupted carries on from that journal without being told the moves again. The pending
 * error log is shared state, so it is cleared before reports are counted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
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

// The comparison adds 1 for a line that holds the text and 0 otherwise, so a line holding it twice
// still counts once.
int ReportsWith(const std::string& text) {
  int n = 0;
  for (const auto& line : Logger::PendingErrors()) n += line.find(text) != std::string::npos;
  return n;
}

// Returns a view into the string, not a copy, so the string must outlive the use. A literal given
// as in Stage(name, Bytes("new a")) becomes a temporary that lives until the full expression ends,
// which covers the call.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The hash is that of the content a test expects, not of what is staged, so a test can ask for
// "new a" while "other a" lies in the staging folder.
UpdateStaging::Move Move(const std::string& name, const std::string& content) {
  return {name, engine::Hash128::Compute(Bytes(content))};
}

TEST(CheckIsNewVersion, ComparesTheFirstThreeNumbers) {
  struct Case {
    const char* source;
    const char* target;
    bool newer;
  };
  const Case cases[] = {
      {"1.2.3", "1.2.4", true},     {"1.2.3", "1.3.0", true},  {"1.2.3", "2.0.0", true},  {"1.2.3", "1.2.3", false},
      {"1.2.3", "1.2.2", false},    {"1.2.3", "1.1.9", false}, {"1.2.3", "0.9.9", false}, {"1.2.3", "1.2.3.1", false},
      {"1.2.3", " 1.2.4", true},    {"1.2.3", "1.2.+4", true}, {"1.2.3", "1.2.4 ", true}, {"1.2", "9.9.9", false},
      {"1.2.3", "2.0", false},      {"", "1.0.0", false},      {"1.0.9", "1.0.10", true}, {"-1.0.0", "0.0.0", true},
      {"1.2.3.9", "1.2.4.0", true},
  };
  // Reports left over from earlier code would spoil the zero count after the loop.
  Logger::ResetReportState();
  for (const auto& c : cases) {
    EXPECT_EQ(BuildUtils::CheckIsNewVersion(c.source, c.target), c.newer) << c.source << " -> " << c.target;
  }
  EXPECT_EQ(Logger::pendingErrorCount(), 0u) << "texts with fewer than three pieces are refused silently";
}

TEST(CheckIsNewVersion, APieceThatIsNoNumberIsReportedOnceWithBothTexts) {
  // In these texts the third piece is at fault: a letter, nothing at all, a number beyond 32 bits,
  // and a number followed by other text. The last shows that a valid start such as "3" does not
  // save the piece.
  for (const char* target : {"1.2.x", "1.2.", "1.2.99999999999", "1.2.3-beta"}) {
    Logger::ResetReportState();
    EXPECT_FALSE(BuildUtils::CheckIsNewVersion("1.2.3", target));
    // The same pair the other way round fails too and adds a report of its own, which gives the
    // two counted next.
    EXPECT_FALSE(BuildUtils::CheckIsNewVersion(target, "1.2.3"));
    ASSERT_EQ(Logger::pendingErrorCount(), 2u) << target;
    // The first report belongs to the first call, where 1.2.3 was the client's text; the swapped
    // call would print the two versions in the other order.
    const std::string line = Logger::PendingErrors()[0];
    EXPECT_NE(line.find(std::string("parse version error. clientversion: 1.2.3 serverversion: ") + target + "\n "),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("CheckIsNewVersion"), std::string::npos) << "the stack of the failure: " << line;
  }
  Logger::ResetReportState();
}

TEST(IsPlainVersion, TakesOnlyDigitsAndDotsThatCompareWithoutError) {
  // 2147483647 is the largest signed 32-bit value, so the last text sits on the upper edge of what
  // a piece may hold.
  for (const char* good : {"1.0.0", "1.0.3", "10.20.30", "1.2.3.4", "0.0.2147483647"})
    EXPECT_TRUE(BuildUtils::IsPlainVersion(good)) << good;
  // Starts at 5 characters and grows by 2, so the loop ends at 65, the first length above 64. The
  // text is still made of digits and dots alone.
  std::string tooLong = "1.0.0";
  while (tooLong.size() <= 64) tooLong += ".0";
  // This check is stricter than CheckIsNewVersion, which accepts " 1.2.4" and "1.2.+4" as targets.
  // 2147483648 is one past the 32-bit limit, and the text before the long one ends in a digit
  // outside ASCII.
  for (const std::string& bad :
       std::vector<std::string>{"", "1.0", "1..0", "1.0.", ".1.0.0", " 1.0.0", "1.0.0 ", "+1.0.0", "-1.0.0", "1.0.x",
                                "1.0.0/x", "../1.0.0", "1.0.0\\x", "1.0.2147483648", "1.0.٣", tooLong})
    EXPECT_FALSE(BuildUtils::IsPlainVersion(bad)) << bad;
}

TEST(UpdateStaging, AcceptsOnlyNamesInNormalFormThatStayInsideTheRoot) {
  // Two dots matter only as a whole path segment, so "a..b" passes. ".updates" merely begins like
  // the reserved ".update", and "%2e%2e" is taken literally, without percent decoding.
  for (const char* ok :
       {"lua.assetbundle", "ui/prefabs/view_prefab.assetbundle", "AssetBundles", "a..b", ".updates", "%2e%2e/x"})
    EXPECT_TRUE(UpdateStaging::IsAcceptableName(ok)) << ok;
  // Besides paths that climb out of the root, these are second spellings of a valid path, such as
  // "./x" for "x", and names the update keeps for itself: its ".update" folder and the version
  // file.
  for (const char* bad : {"", "../x", "a/../../x", "/etc/passwd", "a\\b", "dir/", ".update", ".update/journal", "..",
                          "./.update/journal", "dd//x.assetbundle", "./x", "a/./b", "x/.", "res_version.bytes"})
    EXPECT_FALSE(UpdateStaging::IsAcceptableName(bad)) << bad;
  // The explicit length keeps the zero byte and the "b" in the name; built from the bare literal,
  // the view would end at the zero byte and test "a" instead.
  EXPECT_FALSE(UpdateStaging::IsAcceptableName(std::string_view("a\0b", 3)));
  // Empty and "." segments are dropped, but ".." is not resolved: "a/../b" gives no name at all
  // rather than "b".
  EXPECT_EQ(UpdateStaging::NormalName("./a//b/./c/"), "a/b/c");
  EXPECT_EQ(UpdateStaging::NormalName("a/../b"), std::nullopt);
}

TEST(UpdateStaging, AManifestIsRefusedForAnyNameThatAliasesAnother) {
  struct Case {
    std::vector<std::string> names;
    std::string error;  // "" when the manifest is accepted
  };
  // "AssetBundles" passes IsAcceptableName but is refused as a manifest entry, because the
  // manifest file itself is stored under that name. For the same reason
  // "AssetBundles/x.assetbundle" clashes without a second entry: one path cannot be both a file
  // and a folder.
  const Case cases[] = {
      {{"dd/x.assetbundle", "dd/y.assetbundle", "%2e%2e/x"}, ""},
      {{"dd/x.assetbundle", "dd//x.assetbundle"}, "not in normal form: dd//x.assetbundle (dd/x.assetbundle)"},
      {{"./.update/journal"}, "not in normal form: ./.update/journal (.update/journal)"},
      {{".update/journal"}, "in the place of the client's own files: .update/journal"},
      {{"AssetBundles"}, "in the place of the client's own files: AssetBundles"},
      {{"a.assetbundle", "a.assetbundle"}, "twice: a.assetbundle"},
      {{"a", "a/b.assetbundle"}, "the folder of another: a and a/b.assetbundle"},
      {{"AssetBundles/x.assetbundle"}, "the folder of another: AssetBundles and AssetBundles/x.assetbundle"},
      {{"../../escape.assetbundle"}, "outside the resource folder: ../../escape.assetbundle"},
  };
  for (const Case& c : cases) {
    const std::string error = UpdateStaging::ManifestNamesError(c.names);
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.names[0];
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

struct StagingTest : testing::Test {
  TempDir dir;
  fs::path root() const { return dir / "AssetBundles"; }
  // The staging paths follow from the persistent data path, so it must point at this test's folder
  // before the first staging call.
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
  // Staging has written new content, yet the live file is unchanged and the new sub folder has not
  // appeared.
  EXPECT_EQ(ReadFile(root() / "a.assetbundle"), "old a");
  EXPECT_FALSE(fs::exists(root() / "sub/b.assetbundle"));

  EXPECT_TRUE(UpdateStaging::IsStaged("a.assetbundle", engine::Hash128::Compute(Bytes("new a"))));
  // IsStaged compares content, not mere presence: the file is staged, but under another hash.
  EXPECT_FALSE(UpdateStaging::IsStaged("a.assetbundle", engine::Hash128::Compute(Bytes("old a"))));
  EXPECT_FALSE(UpdateStaging::IsStaged("c.assetbundle", engine::Hash128::Compute(Bytes(""))));

  // The manifest stands last in the list because moves run in list order; it must not describe
  // bundles that are not in place yet.
  ASSERT_TRUE(UpdateStaging::SwitchOver(
      {Move("a.assetbundle", "new a"), Move("sub/b.assetbundle", "new b"), Move("AssetBundles", "manifest")}, "1.0.1"));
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
  // The first move succeeds and the second fails, as a file cannot replace a folder. The
  // switch-over stops there, so neither the manifest nor the version is touched.
  EXPECT_FALSE(UpdateStaging::SwitchOver(
      {Move("a.assetbundle", "new a"), Move("b.assetbundle", "new b"), Move("AssetBundles", "new manifest")}, "1.0.1"));
  EXPECT_EQ(ReadFile(root() / "a.assetbundle"), "new a");
  EXPECT_EQ(ReadFile(root() / "AssetBundles"), "old manifest") << "the manifest moves after every bundle";
  EXPECT_EQ(ReadFile(root() / "res_version.bytes"), "1.0.0") << "the version is written last";
  EXPECT_TRUE(UpdateStaging::HasInterrupted());
  EXPECT_EQ(ReportsWith("Move downloaded file failed"), 1);

  fs::remove_all(root() / "b.assetbundle");
  // Takes no list: names, hashes and version come from the journal. "a.assetbundle" is no longer
  // staged, but its target already holds the recorded content, so it counts as done and the run
  // goes on to the other two.
  EXPECT_TRUE(UpdateStaging::CompleteInterrupted());
  EXPECT_EQ(ReadFile(root() / "a.assetbundle"), "new a");
  EXPECT_EQ(ReadFile(root() / "b.assetbundle"), "new b");
  EXPECT_EQ(ReadFile(root() / "AssetBundles"), "new manifest");
  EXPECT_EQ(ReadFile(root() / "res_version.bytes"), "1.0.1");
  EXPECT_FALSE(UpdateStaging::HasInterrupted());
  EXPECT_TRUE(UpdateStaging::CompleteInterrupted()) << "nothing left to do";
}

TEST_F(StagingTest, AJournalThatCannotBeReadIsKeptAndNeverTakenAsNothingMoved) {
  WriteFile(root() / "res_version.bytes", "1.0.0");
  // Four ways to be unreadable: no JSON, a name that leaves the root, no version, and a file named
  // without the hash its content must have.
  const std::string journals[] = {"not json", R"({"res_version":"9.9.9","files":["../../etc/x"]})", R"({"files":[]})",
                                  R"({"res_version":"1.0.1","files":["a.assetbundle"]})"};
  for (const std::string& journal : journals) {
    WriteFile(UpdateStaging::JournalPath(), journal);
    EXPECT_FALSE(UpdateStaging::CompleteInterrupted()) << journal;
    EXPECT_TRUE(UpdateStaging::HasInterrupted()) << "it stays until a switch-over replaces it";
    EXPECT_EQ(ReadFile(root() / "res_version.bytes"), "1.0.0");
  }
  // One report for each of the four journals; the log is not cleared between them.
  EXPECT_EQ(ReportsWith("Update journal cannot be read : " + UpdateStaging::JournalPath()), 4);
  // A new switch-over replaces it.
  ASSERT_TRUE(UpdateStaging::Stage("a.assetbundle", Bytes("new a")));
  EXPECT_TRUE(UpdateStaging::SwitchOver({Move("a.assetbundle", "new a")}, "1.0.1"));
  EXPECT_FALSE(UpdateStaging::HasInterrupted());
}

TEST_F(StagingTest, TheSwitchOverMovesOnlyWhatTheJournalRecords) {
  WriteFile(root() / "res_version.bytes", "1.0.0");
  WriteFile(root() / "a.assetbundle", "old a");
  // Another writer replaced a staged file after it was checked: it is not moved.
  ASSERT_TRUE(UpdateStaging::Stage("a.assetbundle", Bytes("other a")));
  // Fails on the content, but leaves its journal behind. The CompleteInterrupted calls below take
  // the hash of "new a" and the version 1.0.1 from it.
  EXPECT_FALSE(UpdateStaging::SwitchOver({Move("a.assetbundle", "new a")}, "1.0.1"));
  EXPECT_EQ(ReadFile(root() / "a.assetbundle"), "old a");
  EXPECT_EQ(
      ReportsWith("Staged file does not match the update journal : " + UpdateStaging::StagedPath("a.assetbundle")), 1);
  // A staged file that is gone counts as moved only when its target holds the recorded content.
  fs::remove(UpdateStaging::StagedPath("a.assetbundle"));
  // The target still holds "old a", so the missing staged file cannot have been moved there and
  // the version must stay.
  EXPECT_FALSE(UpdateStaging::CompleteInterrupted());
  EXPECT_EQ(ReportsWith("Staged file missing : " + UpdateStaging::StagedPath("a.assetbundle")), 1);
  EXPECT_EQ(ReadFile(root() / "res_version.bytes"), "1.0.0");
  WriteFile(root() / "a.assetbundle", "new a");
  EXPECT_TRUE(UpdateStaging::CompleteInterrupted());
  EXPECT_EQ(ReadFile(root() / "res_version.bytes"), "1.0.1");
}

// Waits for a verification's thread; the frame loop of the client does the same one frame at a time.
void Finish(const UpdateStaging::Verification& verification) {
  while (!verification.isDone()) std::this_thread::yield();
}

TEST_F(StagingTest, AVerifiedSwitchOverReadsNoFileUnlessItChangedSinceItWasHashed) {
  WriteFile(root() / "res_version.bytes", "1.0.0");
  WriteFile(root() / "a.assetbundle", "old a");
  ASSERT_TRUE(UpdateStaging::Stage("a.assetbundle", Bytes("new a")));
  ASSERT_TRUE(UpdateStaging::Stage("sub/b.assetbundle", Bytes("new b")));
  const std::vector<UpdateStaging::Move> moves = {Move("a.assetbundle", "new a"), Move("sub/b.assetbundle", "new b")};
  {
    // Replaced by another writer after it was hashed: read again, found wrong, and nothing moves.
    const UpdateStaging::Verification verification(moves);
    // The hashing must be over before the file is replaced, otherwise the verification might
    // already see the new content.
    Finish(verification);
    ASSERT_TRUE(UpdateStaging::Stage("a.assetbundle", Bytes("other a")));
    UpdateStaging::bytesHashedInSwitchOver = 0;
    EXPECT_FALSE(UpdateStaging::SwitchOver(moves, "1.0.1", &verification));
    // Only "other a", 7 bytes, was read again. The unchanged "sub/b.assetbundle" adds nothing, as
    // its hash from the verification still holds.
    EXPECT_EQ(UpdateStaging::bytesHashedInSwitchOver, 7u);
    EXPECT_EQ(
        ReportsWith("Staged file does not match the update journal : " + UpdateStaging::StagedPath("a.assetbundle")),
        1);
    EXPECT_EQ(ReadFile(root() / "a.assetbundle"), "old a");
  }
  ASSERT_TRUE(UpdateStaging::Stage("a.assetbundle", Bytes("new a")));
  // A new verification is needed because the file was staged again after the first one had hashed
  // it.
  const UpdateStaging::Verification verification(moves);
  Finish(verification);
  UpdateStaging::bytesHashedInSwitchOver = 0;
  EXPECT_TRUE(UpdateStaging::SwitchOver(moves, "1.0.1", &verification));
  EXPECT_EQ(UpdateStaging::bytesHashedInSwitchOver, 0u) << "every file was hashed by the verification";
  EXPECT_EQ(ReadFile(root() / "a.assetbundle"), "new a");
  EXPECT_EQ(ReadFile(root() / "sub/b.assetbundle"), "new b");
  EXPECT_EQ(ReadFile(root() / "res_version.bytes"), "1.0.1");
}

TEST_F(StagingTest, AFileThatCannotBeStagedIsReportedAndLeavesNoTemporary) {
  // A folder that is not empty sits at the staged path, so the finished temporary cannot take its
  // place.
  fs::create_directories(fs::path(UpdateStaging::StagedPath("x.assetbundle")) / "in-the-way");
  EXPECT_FALSE(UpdateStaging::Stage("x.assetbundle", Bytes("x")));
  EXPECT_EQ(ReportsWith("Update write failed"), 1);
  // is_empty throws for a path that does not exist, so this also requires that the tmp folder
  // itself is there.
  EXPECT_TRUE(fs::is_empty(root() / UpdateStaging::FolderName / "tmp"));
}

}  // namespace
