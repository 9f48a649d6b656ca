// The pack and serve tools as a user runs them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/Command.h"
#include "tests/common/TempDir.h"

namespace {

using testing_support::TempDir;

// The argument is relative to the build's tools folder and names both the tool's folder and the
// program in it.
std::string Tool(const std::string& rel) { return (testing_support::BinaryDir() / "tools" / rel).string(); }

using ShellResult = testing_support::CommandOutcome;

// stdout and stderr together.
ShellResult Shell(const std::string& cmd) { return testing_support::RunCommand(cmd + " 2>&1"); }

TEST(Tools, PackBuildsTheDemoAndReportsBadInputInOneLine) {
  TempDir out;
  const std::string pack = Tool("veldrin-pack/veldrin-pack");
  // The channel and resource version given here are read back below from the files the tool writes
  // beside the bundles.
  ShellResult ok = Shell(pack + " --source " + (testing_support::SourceDir() / "demo").string() + " --out " +
                         out.str() + " --res-version 2.0.1 --channel taptap");
  EXPECT_EQ(ok.status, 0) << ok.output;
  EXPECT_EQ(testing_support::ReadFile(out / "res_version.bytes"), "2.0.1");
  EXPECT_EQ(testing_support::ReadFile(out / "channel_name.bytes"), "taptap");
  // AssetBundles is a file of its own in the output, although its name looks like a folder's.
  EXPECT_TRUE(std::filesystem::is_regular_file(out / "AssetBundles"));

  TempDir src;
  // The single rule covers folder A, while the only asset lies in B, so the packer must stop at a
  // file that no rule claims.
  testing_support::WriteFile(src / "rules.txt", "bundle A\n");
  testing_support::WriteFile(src / "Assets/AssetsPackage/B/x.txt", "x");
  ShellResult bad = Shell(pack + " --source " + src.str() + " --out " + out.str());
  EXPECT_EQ(bad.status, 1);
  // Comparing the whole output, with stderr merged in, also fails on a second line or a stray
  // progress message.
  EXPECT_EQ(bad.output, "veldrin-pack: Assets/AssetsPackage/B/x.txt is covered by no rule\n");

  // Help must succeed without the source and output options that a real run is given.
  ShellResult help = Shell(pack + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("bundle PATH [as NAME]"), std::string::npos);
}

TEST(Tools, PackReleasesOnceAndPrintsItsTable) {
  TempDir top;
  // The space in the folder name checks that the tool copes with it; this is also why the path is
  // in single quotes in each command below.
  const std::string releases = (top / "rel eases").string();
  // No server is started at this base URL. The test looks for it as text in the update reply.
  const std::string pack = Tool("veldrin-pack/veldrin-pack") + " --source " +
                           (testing_support::SourceDir() / "demo").string() + " --release '" + releases +
                           "' --base-url http://127.0.0.1:9/r";
  // The first release has no predecessor, so a second one is needed before the table can hold a
  // row about an earlier version.
  ShellResult first = Shell(pack + " --res-version 1.0.0");
  EXPECT_EQ(first.status, 0) << first.output;
  ShellResult second = Shell(pack + " --res-version 1.0.1");
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("release 1.0.1: 6 bundles"), std::string::npos) << second.output;
  EXPECT_NE(second.output.find("  from  changed added removed fetched bytes kilobytes total prompt\n"),
            std::string::npos)
      << second.output;
  // The download address is the base URL, a slash, the version and a closing slash. No application
  // version is passed, so the reply carries the default 1.0.0.
  EXPECT_EQ(testing_support::ReadFile(top / "rel eases/1.0.1/update_reply.json"),
            R"({"app_version":"1.0.0","res_version":"1.0.1","res":"http://127.0.0.1:9/r/1.0.1/","is_open":1})"
            "\n");
  // Publishing the same version twice must end with status 1 and one line that names the folder
  // already there.
  ShellResult again = Shell(pack + " --res-version 1.0.1");
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.output, "veldrin-pack: " + releases +
                              "/1.0.1 exists: a published version is never rewritten; release a newer version\n");
  EXPECT_NE(Shell(Tool("veldrin-pack/veldrin-pack") + " --source demo --release '" + releases + "'").status, 0)
      << "a release needs the address it is served at";
  // If the server wrongly accepted a version that climbs out of the releases folder, it would keep
  // running; timeout would then end it with status 124, so 2 proves a refusal at start. Port 0
  // lets the system choose a free port.
  ShellResult current = Shell("timeout 10 " + Tool("veldrin-serve/veldrin-serve") + " --releases '" + releases +
                              "' --port 0 --current ../1.0.0");
  EXPECT_EQ(current.status, 2) << current.output;
}

TEST(Tools, ServeRefusesBadFaultSpecs) {
  TempDir root;
  const std::string serve = Tool("veldrin-serve/veldrin-serve");
  // In turn: a request number that is not a number, a request number of zero, a file without the
  // status to answer, and a negative cut length. Each must be refused before the server starts to
  // serve, as in the test above.
  for (const char* arg : {"--fail-nth x:500", "--fail-nth 0:500", "--fail-file a.bytes", "--cut a.bytes:-1"}) {
    ShellResult r = Shell("timeout 10 " + serve + " --root " + root.str() + " --port 0 " + arg);
    EXPECT_EQ(r.status, 2) << arg << ": " << r.output;
  }
  EXPECT_EQ(Shell(serve + " --help").status, 0);
}

}  // namespace
