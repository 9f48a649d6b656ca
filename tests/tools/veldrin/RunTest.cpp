// `veldrin run` as a command: launches that cannot go on, --help and refused command lines. The full
// launch through update, login and game is run by tests/e2e against the servers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/Command.h"
#include "tests/common/TempDir.h"
#include "tools/veldrin-pack/Packer.h"

namespace {

using Outcome = testing_support::CommandOutcome;

// stdout, and stderr when asked for.
Outcome RunVeldrin(const std::string& args, bool withStderr = false) {
  return testing_support::RunCommand(std::string(VELDRIN_EXE) + " run " + args +
                                     (withStderr ? " 2>&1" : " 2>/dev/null"));
}

// Runs whose launch cannot go on end with status 1 and say why; script errors on the way are shown.
TEST(VeldrinRun, LaunchThatCannotGoOnEndsWithStatusOne) {
  testing_support::TempDir dir;
  const auto source = dir / "source";
  std::filesystem::create_directories(source / "Assets" / "AssetsPackage");
  testing_support::WriteFile(source / "rules.txt", "");
  testing_support::WriteFile(source / "Lua" / "Common" / "Main.lua", "error('the common main broke')");
  veldrin::pack::PackOptions pack;
  pack.source = source.string();
  pack.out = (dir / "scripts-only" / "AssetBundles").string();
  const auto packed = veldrin::pack::Pack(pack);
  ASSERT_TRUE(packed.ok) << packed.error;

  struct Case {
    const char* folder;
    const char* args;
    std::vector<std::string> shown;
  } cases[] = {
      {"nothing",
       "",
       {"the launch cannot go on: GameLaunch: channel_name.bytes could not be read: Couldn't open file "}},
      {"scripts-only",
       " --no-hot-update",
       {"the launch cannot go on: no launch screen (UI/Prefabs/View/UILaunch.prefab)",
        "veldrin run: reported: luabind exception : ", "the common main broke"}},
  };
  for (const Case& c : cases) {
    const Outcome o = RunVeldrin("--streaming-assets " + (dir / c.folder).string() + " --persistent " +
                                     (dir / "persistent").string() + " --non-interactive --frames 100000" + c.args,
                                 true);
    EXPECT_EQ(o.status, 1) << c.folder << ":\n" << o.output;
    for (const std::string& text : c.shown)
      EXPECT_NE(o.output.find(text), std::string::npos) << text << " in:\n" << o.output;
  }
}

TEST(VeldrinRun, HelpNamesTheStatusesAndBadOptionsAreStatusTwo) {
  // stderr is dropped here, so the help text has to come out on stdout.
  const Outcome help = RunVeldrin("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"--center-url", "--no-hot-update", "--non-interactive", "--max-retries", "--frames",
                           "--rate", "  3    the server reports a newer application", "  130  interrupted by Ctrl-C"})
    EXPECT_NE(help.output.find(text), std::string::npos) << text << " in:\n" << help.output;
  // A negative count, a value that is not a number and an unknown option are all refused with
  // status 2, apart from the status 1 of a failed launch.
  for (const char* bad : {"--max-retries -1", "--frames x", "--no-such-option"})
    EXPECT_EQ(RunVeldrin(bad).status, 2) << bad;
}

}  // namespace
