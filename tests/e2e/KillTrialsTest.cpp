// Kill trials: `veldrin run` updating from 1.0.0 to 1.0.1 is killed (SIGKILL) at random moments of the
// update; each time the persistent folder must hold one consistent version (the package's or 1.0.1,
// never a mix), and the next run must complete the update and the game.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "tests/common/TempDir.h"
#include "tests/e2e/E2eSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kTrials = 50;
constexpr const char* kUpdateStarts = "status: 检测更新...";
constexpr const char* kUpdateEnds = "Store login: ";  // the login starts once the update is through
constexpr const char* kGameRuns = "GameMain: running resources 1.0.1";

TEST(KillTrials, EveryKillLeavesOneConsistentVersionAndTheNextRunCompletes) {
  testing_support::TempDir dir;
  e2e::PackDemoVersions(dir.path());
  // Each answer waits a little, so that an update lasts long enough to be cut at many places.
  e2e::Serve serve(dir / "server", {"--game-port", "0", "--delay-ms", "15"});
  ASSERT_FALSE(serve.baseUrl.empty()) << serve.child.output();
  const fs::path packaged = dir / "streaming/AssetBundles";
  const std::vector<std::string> args = serve.client();

  // One uninterrupted update tells how long the update part of a run takes.
  const fs::path persistent = dir / "persistent";
  long span = 0;
  {
    e2e::Child child(e2e::ClientArgs(dir.path(), persistent, args));
    ASSERT_TRUE(child.WaitFor(kUpdateStarts, std::chrono::seconds(60))) << child.output();
    const auto start = Clock::now();
    ASSERT_TRUE(child.WaitFor(kUpdateEnds, std::chrono::seconds(60))) << child.output();
    span = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
    ASSERT_EQ(child.Wait(std::chrono::seconds(60)), 0) << child.output();
  }
  // The trials play a device that has logged in before (its token kept outside the resources), so
  // each run goes from the update straight to the game.
  const fs::path token = dir / "login_token.json";
  fs::copy_file(persistent / "login_token.json", token);
  ASSERT_EQ(e2e::PersistentVersion(persistent, packaged), "1.0.1");

  const char* seedText = std::getenv("VELDRIN_KILL_SEED");
  const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261225u;
  std::mt19937 random(seed);
  // Kills land from the first status line to a little past the end of the update.
  std::uniform_int_distribution<long> delay(0, span + span / 4);
  std::map<std::string, int> found;
  for (int trial = 0; trial < kTrials; ++trial) {
    fs::remove_all(persistent);
    fs::create_directories(persistent);
    fs::copy_file(token, persistent / "login_token.json");
    const long after = delay(random);
    {
      e2e::Child child(e2e::ClientArgs(dir.path(), persistent, args));
      ASSERT_TRUE(child.WaitFor(kUpdateStarts, std::chrono::seconds(60))) << child.output();
      std::this_thread::sleep_for(milliseconds(after));
      child.Signal(SIGKILL);
      child.Wait(std::chrono::seconds(60));
    }
    // The check completes an interrupted switch-over the way a launch does, so it looks at a copy: the
    // next run must meet the folder exactly as the kill left it and complete the switch-over itself.
    const fs::path inspected = dir / "inspected";
    fs::remove_all(inspected);
    fs::copy(persistent, inspected, fs::copy_options::recursive);
    bool interrupted = false;
    const std::string version = e2e::PersistentVersion(inspected, packaged, &interrupted);
    found["switch-over"] += interrupted;
    ASSERT_TRUE(version == "" || version == "1.0.1")
        << "trial " << trial << " (seed " << seed << ", killed " << after << " ms in): " << version;
    ++found[version.empty() ? "package" : version];

    const auto again = e2e::RunClient(dir.path(), persistent, args);
    ASSERT_EQ(again.status, 0) << "trial " << trial << " (seed " << seed << "):\n" << again.output;
    ASSERT_NE(again.output.find(kGameRuns), std::string::npos) << again.output;
    bool left = false;
    ASSERT_EQ(e2e::PersistentVersion(persistent, packaged, &left), "1.0.1") << "trial " << trial;
    ASSERT_FALSE(left) << "trial " << trial << ": the second run left a switch-over unfinished";
  }
  std::printf(
      "kill trials: %d (seed %u, kills within %ld ms of the update's start): %d left the package's "
      "version, %d left 1.0.1 (%d of them in the middle of the switch-over)\n",
      kTrials, seed, span + span / 4, found["package"], found["1.0.1"], found["switch-over"]);
}

}  // namespace
