/*
 * Runs the GameUtility file helpers on real temporary folders, against a local HTTP server and
 * with child processes that get killed, then checks both the disk and the lines that reached
 * Logger. The pattern throughout is that a failed operation answers with false or a null result,
 * logs one line and leaves an existing target as it was. Logger's pending lines, the engine's
 * platform and data path, and the file size limit belong to the whole process, so the tests reset
 * or restore them around their checks.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <span>
#include <thread>

#include "engine/core/Application.h"
#include "framework/Common/GameUtility.h"
#include "framework/Common/Logger.h"
#include "framework/Common/TimeUtils.h"
#include "tests/common/HostileHttp.h"
#include "tests/common/HttpTestServer.h"
#include "tests/common/TempDir.h"

namespace fs = std::filesystem;
using testing_support::HttpTestServer;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The span only views the characters of s, which must outlive it. Passing a temporary, as in
// Bytes("new"), works because the temporary lives until the end of the full expression that
// contains the call.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Takes away the three write bits and leaves the others alone. On a folder this stops an ordinary
// user from adding, renaming or deleting entries in it.
void MakeReadOnly(const fs::path& p) {
  fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// An operation that must fail, and the text its one logged line holds.
struct Failing {
  // Has to answer false on failure, so a read is wrapped to turn its empty or null result into a
  // bool.
  std::function<bool()> run;
  // Matched as a part of the line, because the error text that follows it comes from the system or
  // library.
  std::string message;
};

// Logger is reset before each case, so a pending line can only come from that case. The ASSERT on
// the count guards lines[0], and it may be used here because the function returns void; it ends
// this helper, not the calling test.
void ExpectEachFailsWithOneLine(std::span<const Failing> cases) {
  for (const Failing& c : cases) {
    Logger::ResetReportState();
    EXPECT_FALSE(c.run()) << c.message;
    const auto lines = Logger::PendingErrors();
    ASSERT_EQ(lines.size(), 1u) << c.message;
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
  }
}

// Keeps the order of paths, so comparing the result with a fixed list also checks how the listing
// is sorted.
std::vector<std::string> Names(const std::vector<std::string>& paths, const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(fs::relative(p, root).generic_string());
  return out;
}

}  // namespace

TEST(GameUtility, PathHelpers) {
  EXPECT_EQ(GameUtility::FormatToEnginePath("a\\b\\c.txt"), "a/b/c.txt");
  EXPECT_EQ(GameUtility::FormatToSysFilePath("a/b/c.txt"), "a\\b\\c.txt");
  // The Linux player has no name of its own and is expected to answer "Windows".
  const std::pair<engine::RuntimePlatform, const char*> platforms[] = {
      {engine::RuntimePlatform::Android, "Android"},
      {engine::RuntimePlatform::IPhonePlayer, "IOS"},
      {engine::RuntimePlatform::WindowsEditor, "Windows"},
      {engine::RuntimePlatform::LinuxPlayer, "Windows"}};
  const engine::RuntimePlatform before = engine::Application::platform();
  for (const auto& [platform, name] : platforms) {
    engine::Application::set_platform(platform);
    EXPECT_EQ(GameUtility::GetPlatform(), name);
  }
  engine::Application::set_platform(before);
  // The extension keeps its dot, is lower-cased and comes from the last path part alone: "a.b/c"
  // has none because its dot is in the folder name, and "x.tar.GZ" gives ".gz". A backslash
  // separates parts as well.
  const std::pair<const char*, const char*> ext[] = {
      {"dir/File.LUA", ".lua"}, {"a.b/c", ""}, {"x.tar.GZ", ".gz"}, {"dir\\n.Txt", ".txt"}, {"noext", ""}};
  for (const auto& [path, e] : ext) EXPECT_EQ(GameUtility::GetFileExtension(path), e) << path;
}

TEST(GameUtility, FullPathToAssetPathStripsTheDataFolder) {
  const std::string before = engine::Application::streamingAssetsPath();
  // The data path is derived from this setting as its parent folder, which is why the test sets no
  // separate data path. The old value is put back at the end for the tests that follow.
  engine::Application::set_streamingAssetsPath("/games/veldrin/Data/StreamingAssets");
  EXPECT_EQ(GameUtility::DataPath(), "/games/veldrin/Data");
  EXPECT_EQ(GameUtility::FullPathToAssetPath("/games/veldrin/Data/UI/icon.png"), "Assets/UI/icon.png");
  EXPECT_EQ(GameUtility::FullPathToAssetPath("\\games\\veldrin\\Data\\a.txt"), "Assets/a.txt");
  // A path outside the data folder has no asset path; the answer is nullopt, not the unchanged
  // input.
  EXPECT_EQ(GameUtility::FullPathToAssetPath("/other/place/a.txt"), std::nullopt);
  engine::Application::set_streamingAssetsPath("C:\\Game\\Data\\StreamingAssets");
  EXPECT_EQ(GameUtility::FullPathToAssetPath("C:\\Game\\Data\\Lua\\main.lua"), "Assets/Lua/main.lua");
  engine::Application::set_streamingAssetsPath(before);
}

TEST(GameUtility, WritesCreateFoldersAndReadBack) {
  TempDir dir;
  const std::string text = (dir / "one/two/file.txt").string();
  // The folders one and two do not exist yet, so the write has to create them. The file must then
  // match the string byte for byte, which also shows that no byte order mark is added.
  ASSERT_TRUE(GameUtility::SafeWriteAllText(text, "h\xC3\xA9llo"));
  EXPECT_EQ(ReadFile(text), "h\xC3\xA9llo");
  EXPECT_EQ(GameUtility::SafeReadAllText(text), "h\xC3\xA9llo");

  const std::string lines = (dir / "lines.txt").string();
  // Each line is closed with a newline, the last one included, so three entries give three
  // newlines.
  ASSERT_TRUE(GameUtility::SafeWriteAllLines(lines, {"a", "", "c"}));
  EXPECT_EQ(ReadFile(lines), "a\n\nc\n");
  // A byte order mark is dropped, and CRLF, a lone CR and a lone LF each end one line. The two
  // newlines after z therefore give an empty line, and w counts although nothing ends it. Reading
  // the same file as text drops the mark too but keeps the line ends as they are.
  WriteFile(lines, "\xEF\xBB\xBFx\r\ny\rz\n\nw");
  EXPECT_EQ(GameUtility::SafeReadAllLines(lines), (std::vector<std::string>{"x", "y", "z", "", "w"}));
  EXPECT_EQ(GameUtility::SafeReadAllText(lines), "x\r\ny\rz\n\nw");
  // The length is passed because the literal contains NUL bytes, at which the string would
  // otherwise end. The last four bytes are the surrogate pair D83D DE00, which has to become one
  // four-byte UTF-8 sequence.
  WriteFile(lines, std::string("\xFF\xFEh\0i\0\x3D\xD8\x00\xDE", 10));  // UTF-16LE "hi" and U+1F600
  EXPECT_EQ(GameUtility::SafeReadAllText(lines), "hi\xF0\x9F\x98\x80");

  const std::string bin = (dir / "bin").string();
  const std::string raw("\0\x01\xFF", 3);
  ASSERT_TRUE(GameUtility::SafeWriteAllBytes(bin, Bytes(raw)));
  EXPECT_EQ(GameUtility::SafeReadAllBytes(bin).str(), raw);
  // An empty span still replaces the content. Reading then gives an empty result that is not null,
  // since null stands for a file that could not be read.
  ASSERT_TRUE(GameUtility::SafeWriteAllBytes(bin, {}));
  EXPECT_TRUE(GameUtility::SafeReadAllBytes(bin).empty());
  EXPECT_FALSE(GameUtility::SafeReadAllBytes(bin).isNull());
  // Only the targets are left: no temporary files.
  EXPECT_EQ(Names(*GameUtility::GetAllFilesInFolder(dir.str()), dir.path()),
            (std::vector<std::string>{"bin", "lines.txt", "one/two/file.txt"}));
}

TEST(GameUtility, MissingAndEmptyPathsAnswerWithoutErrors) {
  TempDir dir;
  const std::string missing = (dir / "missing").string();
  EXPECT_FALSE(GameUtility::SafeReadAllText(missing));
  EXPECT_FALSE(GameUtility::SafeReadAllLines(missing));
  EXPECT_TRUE(GameUtility::SafeReadAllBytes(missing).isNull());
  EXPECT_TRUE(GameUtility::SafeReadAllBytes(dir.str()).isNull());  // a folder is no file
  EXPECT_FALSE(GameUtility::SafeCopyFile(missing, (dir / "to").string()));
  // Renaming or deleting something that is not there counts as done and answers true, whereas
  // copying a missing source answers false. Neither may create the destination.
  EXPECT_TRUE(GameUtility::SafeRenameFile(missing, (dir / "to").string()));
  EXPECT_FALSE(fs::exists(dir / "to"));
  EXPECT_TRUE(GameUtility::SafeDeleteFile(missing));
  EXPECT_TRUE(GameUtility::SafeDeleteDir(missing));

  // With an empty path, reads, writes, copies and renames answer false, while clearing and
  // deleting have nothing to do and answer true.
  EXPECT_FALSE(GameUtility::SafeWriteAllBytes("", {}));
  EXPECT_FALSE(GameUtility::SafeWriteAllLines("", {}));
  EXPECT_FALSE(GameUtility::SafeWriteAllText("", "x"));
  EXPECT_FALSE(GameUtility::SafeReadAllText(""));
  EXPECT_TRUE(GameUtility::SafeClearDir(""));
  EXPECT_TRUE(GameUtility::SafeDeleteDir(""));
  EXPECT_TRUE(GameUtility::SafeDeleteFile(""));
  EXPECT_FALSE(GameUtility::SafeRenameFile("", "x"));
  EXPECT_FALSE(GameUtility::SafeCopyFile("", "x"));
  EXPECT_FALSE(GameUtility::GetAllFilesInFolder(""));
}

TEST(GameUtility, EachFailureLogsOneLineWithItsFixedMessage) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  // A regular file cannot act as a folder, so paths below it fail whatever rights the test runs
  // with, which permission bits would not ensure for root.
  const std::string underFile = (dir / "file/child").string();
  const std::string src = (dir / "file").string();
  // The lambdas capture by reference and run while the strings above still exist. The texts are
  // compared literally, so details such as "err: " in the rename message, where the others have
  // "err = ", matter. The rename fails because it does not create the missing folder "none",
  // unlike the writes and SafeCopyFile.
  const Failing cases[] = {
      {[&] { return GameUtility::SafeWriteAllBytes(underFile, {}); },
       "SafeWriteAllBytes failed! path = " + underFile + " with err = "},
      {[&] { return GameUtility::SafeWriteAllLines(underFile, {"a"}); },
       "SafeWriteAllLines failed! path = " + underFile + " with err = "},
      {[&] { return GameUtility::SafeWriteAllText(underFile, "a"); },
       "SafeWriteAllText failed! path = " + underFile + " with err = "},
      {[&] { return GameUtility::SafeClearDir(src); }, "SafeClearDir failed! path = " + src + " with err = "},
      {[&] { return GameUtility::SafeRenameFile(src, (dir / "none/x").string()); },
       "SafeRenameFile failed! path = " + src + " with err: "},
      {[&] { return GameUtility::SafeCopyFile(src, underFile + "/y"); },
       "SafeCopyFile failed! formFile = " + src + ", toFile = " + underFile + "/y, with err = "},
      {[&] { return GameUtility::SafeCopyFileMobile((dir / "none").string(), underFile, nullptr, nullptr); },
       "SafeCopyFileMobile failed! fromUrl = " + (dir / "none").string() + ", toFilePath = " + underFile +
           ", with err = "},
  };
  ExpectEachFailsWithOneLine(cases);
  // Missing sources are answers, not errors.
  Logger::ResetReportState();
  EXPECT_FALSE(GameUtility::SafeReadAllText((dir / "missing").string()));
  EXPECT_FALSE(GameUtility::SafeCopyFile((dir / "missing").string(), (dir / "to").string()));
  EXPECT_TRUE(GameUtility::SafeDeleteFile((dir / "missing").string()));
  EXPECT_TRUE(Logger::PendingErrors().empty());
}

TEST(GameUtility, ReadOnlyFilesAreOverwrittenAndDeleted) {
  TempDir dir;
  const fs::path file = dir / "ro.bin";
  WriteFile(file, "old");
  MakeReadOnly(file);
  ASSERT_TRUE(GameUtility::SafeWriteAllBytes(file.string(), Bytes("new")));
  EXPECT_EQ(ReadFile(file), "new");
  // The overwritten file has regained its owner's write bit, so it is made read-only again to test
  // the delete.
  MakeReadOnly(file);
  ASSERT_TRUE(GameUtility::SafeDeleteFile(file.string()));
  EXPECT_FALSE(fs::exists(file));
}

TEST(GameUtility, ReadsChangeNothingAndNeedNoWriteAccess) {
  TempDir dir;
  const fs::path file = dir / "ro/journal";
  WriteFile(file, "line one\nline two");
  MakeReadOnly(file);
  // With the folder locked as well, an ordinary user's read would fail if it tried to put a
  // temporary or lock file beside the journal.
  MakeReadOnly(file.parent_path());
  const auto mode = fs::status(file).permissions();
  Logger::ResetReportState();
  EXPECT_EQ(GameUtility::SafeReadAllText(file.string()), "line one\nline two");
  EXPECT_EQ(GameUtility::SafeReadAllLines(file.string())->size(), 2u);
  // Two lines of eight characters and one newline make 17 bytes.
  EXPECT_EQ(GameUtility::SafeReadAllBytes(file.string()).size(), 17u);
  EXPECT_EQ(fs::status(file).permissions(), mode) << "the file is not made writable";
  EXPECT_EQ(Logger::pendingErrorCount(), 0u);
  // Deleting the file needs write access to its folder, so the bit is restored before the
  // temporary folder is cleaned up.
  fs::permissions(file.parent_path(), fs::perms::owner_write, fs::perm_options::add);
}

TEST(GameUtility, ReplacedFilesKeepTheirPermissions) {
  TempDir dir;
  // Each pair is the mode before and after the write. A replacement file takes over the old mode,
  // and the owner's write bit is added if it was absent: 0600 and 0750 stay, 0440 becomes 0640.
  const std::pair<fs::perms, fs::perms> cases[] = {
      {fs::perms::owner_read | fs::perms::owner_write, fs::perms::owner_read | fs::perms::owner_write},
      {fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
       fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec},
      {fs::perms::owner_read | fs::perms::group_read,
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
  };
  for (const auto& [before, after] : cases) {
    const fs::path file = dir / "f";
    WriteFile(file, "old");
    fs::permissions(file, before);
    ASSERT_TRUE(GameUtility::SafeWriteAllText(file.string(), "new"));
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), after) << static_cast<int>(before);
    // The next case starts from a new file, because WriteFile could not be relied on to open one
    // left with other permissions.
    fs::remove(file);
  }
}

TEST(GameUtility, FailedWriteLeavesTheOldFileIntact) {
  TempDir dir;
  const fs::path file = dir / "save.dat";
  WriteFile(file, "old content");
  // The process may not grow any file beyond 4 KiB: the write below fails after its first 4 KiB.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write beyond the limit returns an error instead of killing the test
  // process. Only the soft limit is lowered, because an ordinary process cannot raise a hard limit
  // again.
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(64 * 1024, 'x');
  // The results are stored and checked after the limit is lifted, so that the test's own output,
  // which may go to a file, is not cut off by it.
  const bool bytes = GameUtility::SafeWriteAllBytes(file.string(), Bytes(big));
  const bool text = GameUtility::SafeWriteAllText(file.string(), big);
  const bool lines = GameUtility::SafeWriteAllLines(file.string(), {big});
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(bytes);
  EXPECT_FALSE(text);
  EXPECT_FALSE(lines);
  EXPECT_EQ(ReadFile(file), "old content");
  // One file means that the partly written temporaries of all three attempts were removed.
  EXPECT_EQ(GameUtility::GetAllFilesInFolder(dir.str())->size(), 1u);
  // A target that cannot be replaced (a folder) fails the same way.
  fs::create_directories(dir / "folder/inner");
  EXPECT_FALSE(GameUtility::SafeWriteAllText((dir / "folder").string(), "x"));
  EXPECT_TRUE(fs::is_directory(dir / "folder/inner"));
  // A parent that is a file.
  EXPECT_FALSE(GameUtility::SafeWriteAllText((dir / "save.dat/child").string(), "x"));
}

TEST(GameUtility, RenameAndCopyReplaceTheDestination) {
  TempDir dir;
  WriteFile(dir / "src", "source");
  WriteFile(dir / "dst", "destination");
  // The rename has to succeed although the destination exists and is read-only.
  MakeReadOnly(dir / "dst");
  ASSERT_TRUE(GameUtility::SafeRenameFile((dir / "src").string(), (dir / "dst").string()));
  EXPECT_FALSE(fs::exists(dir / "src"));
  EXPECT_EQ(ReadFile(dir / "dst"), "source");
  ASSERT_TRUE(GameUtility::SafeCopyFile((dir / "dst").string(), (dir / "deep/er/copy").string()));
  EXPECT_EQ(ReadFile(dir / "deep/er/copy"), "source");
  // The second copy meets an existing destination, so this checks replacement, where the first one
  // checked the creation of folders.
  WriteFile(dir / "dst", "changed");
  ASSERT_TRUE(GameUtility::SafeCopyFile((dir / "dst").string(), (dir / "deep/er/copy").string()));
  EXPECT_EQ(ReadFile(dir / "deep/er/copy"), "changed");
}

TEST(GameUtility, RenameOrCopyOntoItselfKeepsTheFile) {
  TempDir dir;
  fs::create_directories(dir / "sub");
  fs::create_directory_symlink(dir / "sub", dir / "linked");
  const std::string file = (dir / "sub/f").string();
  // Three spellings of one file: the same text, a path with a dot part and a path through a linked
  // folder. Comparing strings would miss the last two, and clearing the destination before copying
  // would then destroy the source.
  const std::string spellings[] = {file, (dir / "sub/./f").string(), (dir / "linked/f").string()};
  Logger::ResetReportState();
  for (const std::string& same : spellings) {
    WriteFile(file, "keep");
    EXPECT_TRUE(GameUtility::SafeCopyFile(file, same)) << same;
    EXPECT_TRUE(GameUtility::SafeRenameFile(file, same)) << same;
    EXPECT_EQ(ReadFile(file), "keep") << same;
  }
  EXPECT_TRUE(Logger::PendingErrors().empty());
  // A link as the destination is a name of its own: it is replaced, the source stays.
  fs::create_symlink(file, dir / "alias");
  EXPECT_TRUE(GameUtility::SafeCopyFile(file, (dir / "alias").string()));
  // Writing through the link would have left it a link; a regular file here proves that the name
  // itself was replaced.
  EXPECT_FALSE(fs::is_symlink(dir / "alias"));
  EXPECT_EQ(ReadFile(dir / "alias"), "keep");
  EXPECT_EQ(ReadFile(file), "keep");
}

TEST(GameUtility, FolderListingsAndExtensionFilters) {
  TempDir dir;
  for (const char* f : {"a.lua", "b.LUA", "sub/c.Lua", "sub/d.txt", "sub/deeper/e.bytes", "f"}) WriteFile(dir / f, "");
  // The last argument inverts the filter: false keeps files with a listed extension, true keeps
  // the rest. Case is ignored, so "b.LUA" matches ".lua", and "f", having no extension, falls into
  // the rest.
  const auto lua = GameUtility::GetSpecifyFilesInFolder(dir.str(), std::vector<std::string>{".lua"}, false);
  EXPECT_EQ(Names(*lua, dir.path()), (std::vector<std::string>{"a.lua", "b.LUA", "sub/c.Lua"}));
  const auto other = GameUtility::GetSpecifyFilesInFolder(dir.str(), std::vector<std::string>{".lua"}, true);
  EXPECT_EQ(Names(*other, dir.path()), (std::vector<std::string>{"f", "sub/d.txt", "sub/deeper/e.bytes"}));
  EXPECT_EQ(GameUtility::GetAllFilesInFolder(dir.str())->size(), 6u);
  // The pattern is held against the file name, not the path: the question mark takes the single
  // "e" and the star takes "ytes".
  EXPECT_EQ(Names(*GameUtility::GetSpecifyFilesInFolder(dir.str(), "?.b*"), dir.path()),
            (std::vector<std::string>{"sub/deeper/e.bytes"}));
  // As in Windows wildcards, "*.*" also matches "f", which has no dot.
  EXPECT_EQ(GameUtility::GetSpecifyFilesInFolder(dir.str(), "*.*")->size(), 6u);
  EXPECT_EQ(Names(GameUtility::GetAllDirsInFolder(dir.str()), dir.path()),
            (std::vector<std::string>{"sub", "sub/deeper"}));
  // A folder that does not exist throws, unlike the empty path, which answers nullopt. Callers
  // have to handle both.
  EXPECT_THROW(GameUtility::GetAllFilesInFolder((dir / "nope").string()), fs::filesystem_error);
}

TEST(GameUtility, ClearingAFolderRemovesReadOnlyFilesButNotLinkTargets) {
  TempDir dir;
  WriteFile(dir / "outside/keep.txt", "keep");
  WriteFile(dir / "tree/a/b/ro.txt", "x");
  MakeReadOnly(dir / "tree/a/b/ro.txt");
  // Clearing has to remove this link itself. Following it would delete keep.txt, which lies
  // outside the tree.
  fs::create_directory_symlink(dir / "outside", dir / "tree/a/link");
  ASSERT_TRUE(GameUtility::SafeClearDir((dir / "tree").string()));
  EXPECT_TRUE(fs::is_directory(dir / "tree"));
  EXPECT_TRUE(fs::is_empty(dir / "tree"));
  EXPECT_EQ(ReadFile(dir / "outside/keep.txt"), "keep");
  // SafeClearDir empties the folder and keeps it; SafeDeleteDir removes the folder too.
  ASSERT_TRUE(GameUtility::SafeDeleteDir((dir / "tree").string()));
  EXPECT_FALSE(fs::exists(dir / "tree"));
  // This helper takes a file path and creates its parent folders but not the file, while the next
  // one creates the very path it is given.
  GameUtility::CheckFileAndCreateDirWhenNeeded((dir / "made/for/file.txt").string());
  EXPECT_TRUE(fs::is_directory(dir / "made/for"));
  GameUtility::CheckDirAndCreateWhenNeeded((dir / "made/dir").string());
  EXPECT_TRUE(fs::is_directory(dir / "made/dir"));
}

TEST(GameUtility, CopyFileMobileFetchesByUrlReportingProgressPerPoll) {
  TempDir dir;
  testing_support::HttpTestServer server;
  const std::string body(300000, 'z');
  server.Serve("/pkg/data.bin", body);
  std::vector<float> progress;
  int completed = 0;
  const std::string target = (dir / "out/data.bin").string();
  // How often progress is reported depends on timing, so the checks below ask for no fixed count:
  // at least one value, never falling, ending at 1. The completion callback must run once.
  ASSERT_TRUE(GameUtility::SafeCopyFileMobile(
      server.url("/pkg/data.bin"), target, [&](float p) { progress.push_back(p); }, [&] { ++completed; }));
  EXPECT_EQ(ReadFile(target), body);
  ASSERT_FALSE(progress.empty());
  EXPECT_FLOAT_EQ(progress.back(), 1.0f);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(completed, 1);
  // A plain local path works the same way, without callbacks.
  ASSERT_TRUE(GameUtility::SafeCopyFileMobile(target, (dir / "copy.bin").string(), nullptr, nullptr));
  EXPECT_EQ(ReadFile(dir / "copy.bin"), body);

  // A failed request writes nothing under the target name and answers false.
  WriteFile(dir / "keep.bin", "old");
  const std::string failures[] = {server.url("/missing"), (dir / "no-such-file").string()};
  for (const std::string& url : failures) {
    EXPECT_FALSE(GameUtility::SafeCopyFileMobile(url, (dir / "keep.bin").string(), nullptr, [&] { ++completed; }));
    EXPECT_EQ(ReadFile(dir / "keep.bin"), "old");
  }
  // One completion from the first copy and one from each of the two failures make 3. The callback
  // runs after a failure as well, so only the return value tells whether the file was copied.
  EXPECT_EQ(completed, 3);
}

TEST(GameUtility, CopyFileMobileEndsWhenTheServerStalls) {
  TempDir dir;
  testing_support::ScopedWebLimits limits;
  testing_support::HttpTestServer server;
  server.Serve("/stuck.bin", std::string(5000, 's'));
  const HttpTestServer::Mode modes[] = {HttpTestServer::Mode::SilentAfterHeaders, HttpTestServer::Mode::Drip,
                                        HttpTestServer::Mode::EndlessBody};
  // Each mode keeps the transfer from completing properly. The call still has to come back with
  // false, leave nothing under the target name and log a single line.
  for (const auto mode : modes) {
    server.Hostile("/stuck.bin", mode);
    Logger::ResetReportState();
    EXPECT_FALSE(
        GameUtility::SafeCopyFileMobile(server.url("/stuck.bin"), (dir / "stuck.bin").string(), nullptr, nullptr));
    EXPECT_FALSE(fs::exists(dir / "stuck.bin"));
    ASSERT_EQ(Logger::PendingErrors().size(), 1u);
    EXPECT_NE(Logger::PendingErrors()[0].find("SafeCopyFileMobile failed!"), std::string::npos);
  }
}

// The names in `folder`, sorted.
std::vector<std::string> Listing(const fs::path& folder) {
  // Reads the folder directly instead of through GameUtility, so a temporary is seen whatever the
  // code under test does. It does not descend into subfolders.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(GameUtility, WritesKilledMidwayLeaveNoTemporaryForTheNextWrite) {
  TempDir dir;
  const fs::path target = dir / "big.dat";
  // Writing 8 MiB takes long enough for the parent to notice the temporary and kill the writer
  // before the rename.
  const std::string big(8 * 1024 * 1024, 'k');
  // Writers are killed while their temporary exists until one leaves it behind (each new writer
  // removes what the one before left).
  for (int trial = 0; trial < 20 && Listing(dir.path()).size() < 2u; ++trial) {
    // Two names stand for the finished target and one temporary, so the writer must complete a
    // first write before it can be caught in a later one. If the kill lands after the rename, no
    // temporary remains and another trial follows.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop. SIGKILL cannot be caught, so no cleanup code runs in it
      // and its temporary stays on disk.
      for (;;) GameUtility::SafeWriteAllBytes(target.string(), Bytes(big));
    }
    // The deadline keeps the parent from waiting forever if no temporary shows up. The waitpid
    // after the kill makes sure that the writer is gone before the folder is listed again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Listing(dir.path()).size() < 2u && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  // Without a leftover temporary, the checks below would pass without testing anything.
  ASSERT_GE(Listing(dir.path()).size(), 2u) << "no writer was caught mid-write";
  ASSERT_TRUE(GameUtility::SafeWriteAllText(target.string(), "done"));
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"big.dat"});
  EXPECT_EQ(ReadFile(target), "done");

  // A temporary left beside another target goes with this process's first write into its folder.
  TempDir other;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (;;) GameUtility::SafeWriteAllBytes((other / "a.dat").string(), Bytes(big));
  }
  while (Listing(other.path()).size() < 2u) std::this_thread::yield();
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The name differs from the killed writer's target, so the cleanup must cover the folder and not
  // just temporaries of b.dat. The finished a.dat has to survive it.
  ASSERT_TRUE(GameUtility::SafeWriteAllText((other / "b.dat").string(), "b"));
  EXPECT_EQ(Listing(other.path()), (std::vector<std::string>{"a.dat", "b.dat"}));
}

TEST(GameUtility, LongNamesAreWrittenAndNamesWithANulRefused) {
  TempDir dir;
  // 255 bytes is the longest file name on common Linux file systems. A temporary named by adding a
  // suffix to the target's full name would exceed it, although the target itself is valid.
  for (std::size_t length : {245u, 255u}) {
    const fs::path file = dir / std::string(length, 'n');
    EXPECT_TRUE(GameUtility::SafeWriteAllText(file.string(), "long")) << length;
    EXPECT_EQ(ReadFile(file), "long");
  }
  WriteFile(dir / "a", "keep");
  // System calls end a path at the NUL, so this name would silently act on "a". That file
  // therefore exists with known content, which is checked after all the calls.
  const std::string nul = (dir / "a").string() + std::string(1, '\0') + "b";
  const std::string other = (dir / "c").string();
  // Such a name counts as an error and not as a missing file, so here even the reads and deletes
  // must log a line.
  const Failing cases[] = {
      {[&] { return GameUtility::SafeWriteAllText(nul, "x"); }, "SafeWriteAllText failed!"},
      {[&] { return GameUtility::SafeWriteAllBytes(nul, {}); }, "SafeWriteAllBytes failed!"},
      {[&] { return GameUtility::SafeWriteAllLines(nul, {"x"}); }, "SafeWriteAllLines failed!"},
      {[&] { return GameUtility::SafeReadAllText(nul).has_value(); }, "SafeReadAllText failed!"},
      {[&] { return !GameUtility::SafeReadAllBytes(nul).isNull(); }, "SafeReadAllBytes failed!"},
      {[&] { return GameUtility::SafeDeleteFile(nul); }, "SafeDeleteFile failed!"},
      {[&] { return GameUtility::SafeDeleteDir(nul); }, "SafeDeleteDir failed!"},
      {[&] { return GameUtility::SafeClearDir(nul); }, "SafeClearDir failed!"},
      {[&] { return GameUtility::SafeRenameFile(nul, other); }, "SafeRenameFile failed!"},
      {[&] { return GameUtility::SafeCopyFile(nul, other); }, "SafeCopyFile failed!"},
      {[&] { return GameUtility::SafeCopyFile((dir / "a").string(), nul); }, "SafeCopyFile failed!"},
      {[&] { return GameUtility::SafeCopyFileMobile((dir / "a").string(), nul, nullptr, nullptr); },
       "SafeCopyFileMobile failed!"},
  };
  ExpectEachFailsWithOneLine(cases);
  EXPECT_EQ(ReadFile(dir / "a"), "keep");
  EXPECT_FALSE(fs::exists(other));
  // This helper reports the bad name by throwing, so its callers cannot rely on a return value.
  EXPECT_THROW(GameUtility::CheckDirAndCreateWhenNeeded(nul), std::invalid_argument);
}

TEST(TimeUtils, MillisecondsSinceTheUnixEpoch) {
  const double sys =
      std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A minute of tolerance allows for a slow run, yet a result in seconds, with another epoch or
  // shifted by an hour's time zone would still miss it.
  EXPECT_NEAR(TimeUtils::getMillisecond(), sys, 60'000.0);
}
