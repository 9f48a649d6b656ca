// The whole launch against veldrin-serve: the client packaged with 1.0.0 updates to the server's 1.0.1,
// logs in, starts the game, which plays battle frames with the game server and quits; a second run
// finds nothing to update. The endings the update server decides give their own exit statuses.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "tests/common/TempDir.h"
#include "tests/e2e/E2eSupport.h"

namespace {

using testing_support::TempDir;

struct EndToEnd : testing::Test {
  static inline TempDir* dir = nullptr;
  static void SetUpTestSuite() {
    dir = new TempDir();
    e2e::PackDemoVersions(dir->path());
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static std::filesystem::path packaged() { return *dir / "streaming/AssetBundles"; }
};

TEST_F(EndToEnd, UpdatesLogsInPlaysAndASecondRunFindsNothingToUpdate) {
  e2e::Serve serve(*dir / "server", {"--game-port", "0"});
  ASSERT_FALSE(serve.baseUrl.empty()) << serve.child.output();
  const auto persistent = *dir / "persistent-full";
  const auto first = e2e::RunClient(dir->path(), persistent, serve.client());
  EXPECT_EQ(first.status, 0) << first.output;
  for (const char* text : {"status: 检测更新...", "/4 files", "GameMain: running resources 1.0.1\n",
                           "GameMain: Snow closes the pass; the smiths of Vel forge ember blades until the thaw.\n",
                           "GameMain: battle frame 3: slot 1, command 3 'move 3'\n",
                           "GameMain: 3 battle frames exchanged with 127.0.0.1:", "GameMain: quit after "})
    EXPECT_NE(first.output.find(text), std::string::npos) << text << " in:\n" << first.output;
  EXPECT_EQ(e2e::PersistentVersion(persistent, packaged()), "1.0.1");

  const auto second = e2e::RunClient(dir->path(), persistent, serve.client());
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(second.output.find(" files"), std::string::npos) << second.output;  // no download bar
  EXPECT_NE(second.output.find("GameMain: running resources 1.0.1\n"), std::string::npos) << second.output;
  EXPECT_EQ(e2e::PersistentVersion(persistent, packaged()), "1.0.1");
}

TEST_F(EndToEnd, FolderNamesWithSpacesHashesQueryMarksPercentsAndAccentsWork) {
  // The package and the persistent folder both sit below such a name; bundle addresses are built
  // from both folders.
  const std::string odd = "a b#c?d%41 \xC3\xA9";
  const auto base = *dir / odd;
  std::filesystem::create_directories(base);
  std::filesystem::copy(*dir / "streaming", base / "streaming", std::filesystem::copy_options::recursive);
  const auto persistent = base / odd;
  e2e::Serve serve(*dir / "server", {"--game-port", "0"});
  ASSERT_FALSE(serve.baseUrl.empty()) << serve.child.output();
  for (const char* run : {"first", "second"}) {
    const auto r = e2e::RunClient(base, persistent, serve.client());
    EXPECT_EQ(r.status, 0) << run << ":\n" << r.output;
    EXPECT_NE(r.output.find("GameMain: running resources 1.0.1\n"), std::string::npos) << run << ":\n" << r.output;
    EXPECT_EQ(e2e::PersistentVersion(persistent, base / "streaming/AssetBundles"), "1.0.1") << run;
  }
}

// Every file below `root` with its content, for a check that nothing changed.
std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[entry.path().string()] = testing_support::ReadFile(entry.path());
  return files;
}

TEST_F(EndToEnd, AnUnfinishedUpdateThatCannotBeCompletedLeavesTheFolderAloneAndPlaysThePackage) {
  e2e::Serve serve(*dir / "server", {"--game-port", "0"});
  ASSERT_FALSE(serve.baseUrl.empty()) << serve.child.output();
  const auto persistent = *dir / "persistent-unreadable-journal";
  ASSERT_EQ(e2e::RunClient(dir->path(), persistent, serve.client()).status, 0);
  // The scripts of 1.0.1 under the manifest of 1.0.0, and a journal that does not say what moved.
  const auto root = persistent / "AssetBundles";
  std::filesystem::copy_file(packaged() / "AssetBundles", root / "AssetBundles",
                             std::filesystem::copy_options::overwrite_existing);
  testing_support::WriteFile(root / ".update/journal", "{\"res_version\":");
  // And a stale copy of a bundle the two versions share, which the old manifest never named.
  std::filesystem::path shared;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(packaged())) {
    const auto rel = std::filesystem::relative(entry.path(), packaged());
    if (entry.path().extension() == ".assetbundle" && !std::filesystem::exists(root / rel) &&
        testing_support::ReadFile(entry.path()) == testing_support::ReadFile(*dir / "server/AssetBundles" / rel)) {
      shared = rel;
      break;
    }
  }
  ASSERT_FALSE(shared.empty());
  testing_support::WriteFile(root / shared, "stale");
  const auto before = Tree(root);

  const auto held = e2e::RunClient(dir->path(), persistent, serve.client({"--no-hot-update"}));
  EXPECT_EQ(held.status, 0) << held.output;
  EXPECT_NE(held.output.find("cannot be completed (" + (root / ".update/journal").string() +
                             "); the game runs on the package's own content"),
            std::string::npos)
      << held.output;
  EXPECT_NE(held.output.find("GameMain: running resources 1.0.0\n"), std::string::npos) << held.output;
  EXPECT_TRUE(Tree(root) == before) << "the folder is not touched";

  // The next update replaces the journal and installs whole.
  const auto updated = e2e::RunClient(dir->path(), persistent, serve.client());
  EXPECT_EQ(updated.status, 0) << updated.output;
  EXPECT_NE(updated.output.find("GameMain: running resources 1.0.1\n"), std::string::npos) << updated.output;
  EXPECT_EQ(e2e::PersistentVersion(persistent, packaged()), "1.0.1");
}

TEST_F(EndToEnd, ASecondCopyOnTheSameFolderWaitsForTheFirstOrExitsWithItsOwnStatus) {
  e2e::Serve serve(*dir / "server", {"--game-port", "0"});
  ASSERT_FALSE(serve.baseUrl.empty()) << serve.child.output();
  const auto persistent = *dir / "persistent-shared";
  std::filesystem::create_directories(persistent);
  // The other copy: holds the folder's lock.
  const int other = ::open((persistent / ".AssetBundles.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);

  const auto busy = e2e::RunClient(dir->path(), persistent, serve.client());
  EXPECT_EQ(busy.status, 7) << busy.output;
  EXPECT_NE(busy.output.find("another copy of the game is updating this folder"), std::string::npos) << busy.output;
  EXPECT_FALSE(std::filesystem::exists(persistent / "AssetBundles")) << "nothing read or written";

  std::vector<std::string> args{e2e::Tool("veldrin"),
                                "run",
                                "--streaming-assets",
                                (*dir / "streaming").string(),
                                "--persistent",
                                persistent.string(),
                                "--rate",
                                "0"};
  for (const auto& a : serve.client()) args.push_back(a);
  e2e::Child waiting(args);
  ASSERT_TRUE(waiting.WaitFor("another copy of the game is updating this folder", std::chrono::seconds(30)))
      << waiting.output();
  ::close(other);  // the other copy has switched over
  EXPECT_EQ(waiting.Wait(std::chrono::seconds(120)), 0) << waiting.output();
  EXPECT_EQ(e2e::PersistentVersion(persistent, packaged()), "1.0.1");
}

TEST_F(EndToEnd, AThreadThatCannotStartFailsTheLaunchWithItsReason) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers lay out their own stacks";
#endif
  // A default thread stack of a terabyte: no thread can start, the web worker's neither.
  auto args = e2e::ClientArgs(dir->path(), *dir / "persistent-no-threads", {"--center-url", "http://127.0.0.1:9/"});
  args.insert(args.begin(), {"/usr/bin/prlimit", "--stack=1099511627776:unlimited"});
  e2e::Child child(args);
  EXPECT_EQ(child.Wait(std::chrono::seconds(60)), 1) << child.output();
  EXPECT_NE(child.output().find("the launch cannot go on: GameLaunch: channel_name.bytes could not be read: "
                                "Request could not be started: Resource temporarily unavailable"),
            std::string::npos)
      << child.output();
}

TEST_F(EndToEnd, ServerVerdictsEndTheRunWithTheirStatus) {
  struct Case {
    const char* what;
    std::vector<std::string> serve;   // extra veldrin-serve arguments
    std::vector<std::string> client;  // extra client arguments after --center-url
    bool reachable;                   // the client is given the server's address
    int status;
    std::string shown;
  } cases[] = {
      {"newer application",
       {"--app-version", "1.1.0"},
       {},
       true,
       3,
       "notice: 游戏下载\n  版本大更新，请前往TapTap下载最新的游戏版本！\n  [1] 确定\n"},
      // The closure texts come from the server: its control characters never reach the terminal.
      {"service closed",
       {"--closed", "--close-title", "\x1b]0;owned\x07停服维护", "--close-content", "十点\x1b[2J开服\r"},
       {},
       true,
       4,
       "notice: ?停服维护\n  十点?开服?\n  [1] 退出\n"},
      {"no update server", {}, {"--max-retries", "2"}, false, 5, "  retries exhausted after 2\n"},
      {"without hot update", {}, {"--no-hot-update"}, false, 0, "GameMain: running resources 1.0.0\n"},
  };
  for (const Case& c : cases) {
    e2e::Serve serve(*dir / "server", c.serve);
    ASSERT_FALSE(serve.baseUrl.empty()) << serve.child.output();
    std::vector<std::string> args = serve.client(c.client);
    if (!c.reachable) args.insert(args.end(), {"--center-url", "http://127.0.0.1:9/"});  // nobody listens there
    const auto persistent = *dir / (std::string("persistent-") + c.what);
    const auto r = e2e::RunClient(dir->path(), persistent, args);
    EXPECT_EQ(r.status, c.status) << c.what << ":\n" << r.output;
    EXPECT_NE(r.output.find(c.shown), std::string::npos) << c.what << ": " << c.shown << " in:\n" << r.output;
    // Without the update check no download address is set, and none is asked for.
    EXPECT_EQ(r.output.find("You should set download url first!!!"), std::string::npos) << c.what << ":\n" << r.output;
    EXPECT_EQ(e2e::PersistentVersion(persistent, packaged()), "") << c.what;
  }
}

// Under a file-size limit below the size of a bundle the download's write fails: the client is not
// killed by the signal, tells the player about the storage, and leaves no temporary file.
TEST_F(EndToEnd, AFileSizeLimitEndsInTheStorageNoticeNotInASignal) {
  e2e::Serve serve(*dir / "server");
  ASSERT_FALSE(serve.baseUrl.empty()) << serve.child.output();
  const auto persistent = *dir / "persistent-file-size-limit";
  std::vector<std::string> argv{"/usr/bin/prlimit", "--fsize=4096"};
  const auto client = e2e::ClientArgs(dir->path(), persistent, serve.client({"--max-retries", "1"}));
  argv.insert(argv.end(), client.begin(), client.end());
  e2e::Child child(argv);
  EXPECT_EQ(child.Wait(std::chrono::seconds(60)), 5) << child.output();
  EXPECT_NE(child.output().find("notice: 存储空间不足\n"), std::string::npos) << child.output();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(persistent)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.rfind(".vtmp-", 0) == 0 || entry.path().parent_path().filename() == "tmp") << entry.path();
  }
}

TEST_F(EndToEnd, InterruptIsAnOrderlyQuitWithItsOwnStatus) {
  const auto persistent = *dir / "persistent-interrupted";
  e2e::Child child(e2e::ClientArgs(dir->path(), persistent, {"--center-url", "http://127.0.0.1:9/"}));
  ASSERT_TRUE(child.WaitFor("  answered: 重试\n", std::chrono::seconds(30))) << child.output();
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(std::chrono::seconds(30)), 130) << child.output();
  // The run ended through the player's quit: the figures and the queued reports are printed.
  for (const char* text : {"frames: ", "error reports queued: ", "reported: Get url list for args http://127.0.0.1:9/",
                           "veldrin run: interrupted\n"})
    EXPECT_NE(child.output().find(text), std::string::npos) << text << " in:\n" << child.output();
  EXPECT_EQ(child.output().find(" kept for the next launch"), std::string::npos) << child.output();
}

// On a person's terminal (tmux): a key answers the retry notice at once, without the back-off of the
// non-interactive run, and Ctrl-C ends the run with its word and status.
TEST_F(EndToEnd, OnATerminalKeysRetryAtOnceAndCtrlCSaysInterrupted) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
  const std::string socket = "veldrin-e2e-" + std::to_string(::getpid());
  auto tmux = [&](const std::string& args) {
    std::string out;
    FILE* p = ::popen(("tmux -L " + socket + " " + args + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
    return out;
  };
  auto screenShows = [&](const std::string& text, int times) {
    for (int i = 0; i < 300; ++i) {  // the pane is read every 20 ms, for 6 s at most
      const std::string screen = tmux("capture-pane -p -J -S - -t run");
      std::size_t seen = 0;
      for (std::size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++seen;
      if (static_cast<int>(seen) >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  const auto persistent = *dir / "persistent-terminal";
  std::string command = e2e::Tool("veldrin") + " run --streaming-assets '" + (*dir / "streaming").string() +
                        "' --persistent '" + persistent.string() +
                        "' --center-url http://127.0.0.1:9/; echo EXIT=\\$?; sleep 30";
  tmux("new-session -d -s run -x 200 -y 50 \"" + command + "\"");
  EXPECT_TRUE(screenShows("(press 1 or Enter)", 1)) << tmux("capture-pane -p -t run");
  tmux("send-keys -t run Enter");
  EXPECT_TRUE(screenShows("(press 1 or Enter)", 2)) << tmux("capture-pane -p -t run");
  tmux("send-keys -t run 1");
  EXPECT_TRUE(screenShows("(press 1 or Enter)", 3)) << tmux("capture-pane -p -t run");
  tmux("send-keys -t run C-c");
  EXPECT_TRUE(screenShows("EXIT=130", 1)) << tmux("capture-pane -p -t run");
  const std::string screen = tmux("capture-pane -p -J -S - -t run");
  tmux("kill-server");
  EXPECT_NE(screen.find("  answered: 重试\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("veldrin run: interrupted\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("retry in"), std::string::npos) << screen;
}

// Interrupted in mid-download: the run says how many downloaded files wait for the next launch, which
// fetches only the rest.
TEST_F(EndToEnd, InterruptInMidDownloadSaysWhatWasKept) {
  const auto persistent = *dir / "persistent-interrupted-download";
  {
    e2e::Serve serve(*dir / "server", {"--hostile", "AssetBundles/lua.assetbundle:silent"});
    ASSERT_FALSE(serve.baseUrl.empty()) << serve.child.output();
    e2e::Child child(e2e::ClientArgs(dir->path(), persistent, serve.client()));
    ASSERT_TRUE(child.WaitFor("3/4 files", std::chrono::seconds(30))) << child.output();
    child.Signal(SIGINT);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)), 130) << child.output();
    EXPECT_NE(
        child.output().find("veldrin run: interrupted\nveldrin run: 3 downloaded files kept for the next launch\n"),
        std::string::npos)
        << child.output();
  }
  e2e::Serve serve(*dir / "server", {"--game-port", "0"});
  const auto next = e2e::RunClient(dir->path(), persistent, serve.client());
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_NE(next.output.find("4/4 files"), std::string::npos) << next.output;
  EXPECT_EQ(e2e::PersistentVersion(persistent, packaged()), "1.0.1");
}

}  // namespace
