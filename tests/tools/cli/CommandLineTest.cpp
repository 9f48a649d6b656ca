// The pack and serve tools as a user runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

#include "tests/common/TempDir.h"

namespace {

using testing_support::TempDir;

std::string Tool(const std::string& rel) {
  const char* bin = std::getenv("VELDRIN_BINARY_DIR");
  return std::string(bin ? bin : "build/default") + "/tools/" + rel;
}

struct ShellResult {
  int status;
  std::string out;
};

ShellResult Shell(const std::string& cmd) {
  ShellResult r{-1, {}};
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

TEST(Tools, PackBuildsTheDemoAndReportsBadInputInOneLine) {
  TempDir out;
  const std::string pack = Tool("veldrin-pack/veldrin-pack");
  ShellResult ok = Shell(pack + " --source " + (testing_support::SourceDir() / "demo").string() + " --out " + out.str() +
                 " --res-version 2.0.1 --channel taptap");
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_EQ(testing_support::ReadFile(out / "res_version.bytes"), "2.0.1");
  EXPECT_EQ(testing_support::ReadFile(out / "channel_name.bytes"), "taptap");
  EXPECT_TRUE(std::filesystem::is_regular_file(out / "AssetBundles"));

  TempDir src;
  testing_support::WriteFile(src / "rules.txt", "bundle A\n");
  testing_support::WriteFile(src / "Assets/AssetsPackage/B/x.txt", "x");
  ShellResult bad = Shell(pack + " --source " + src.str() + " --out " + out.str());
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "veldrin-pack: Assets/AssetsPackage/B/x.txt is covered by no rule\n");

  ShellResult help = Shell(pack + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("bundle PATH [as NAME]"), std::string::npos);
}

TEST(Tools, PackReleasesOnceAndPrintsItsTable) {
  TempDir top;
  const std::string releases = (top / "rel eases").string();
  const std::string pack = Tool("veldrin-pack/veldrin-pack") + " --source " + (testing_support::SourceDir() / "demo").string() +
                           " --release '" + releases + "' --base-url http://127.0.0.1:9/r";
  ShellResult first = Shell(pack + " --res-version 1.0.0");
  EXPECT_EQ(first.status, 0) << first.out;
  ShellResult second = Shell(pack + " --res-version 1.0.1");
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_NE(second.out.find("release 1.0.1: 6 bundles"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("  from  changed added removed fetched bytes kilobytes total prompt\n"), std::string::npos)
      << second.out;
  EXPECT_EQ(testing_support::ReadFile(top / "rel eases/1.0.1/update_reply.json"),
            R"({"app_version":"1.0.0","res_version":"1.0.1","res":"http://127.0.0.1:9/r/1.0.1/","is_open":1})" "\n");
  ShellResult again = Shell(pack + " --res-version 1.0.1");
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, "veldrin-pack: " + releases + "/1.0.1 exists: a published version is never rewritten; release a newer version\n");
  EXPECT_NE(Shell(Tool("veldrin-pack/veldrin-pack") + " --source demo --release '" + releases + "'").status, 0)
      << "a release needs the address it is served at";
  ShellResult current = Shell("timeout 10 " + Tool("veldrin-serve/veldrin-serve") + " --releases '" + releases +
                              "' --port 0 --current ../1.0.0");
  EXPECT_EQ(current.status, 2) << current.out;
}

TEST(Tools, ServeRefusesBadFaultSpecs) {
  TempDir root;
  const std::string serve = Tool("veldrin-serve/veldrin-serve");
  for (const char* arg : {"--fail-nth x:500", "--fail-nth 0:500", "--fail-file a.bytes", "--cut a.bytes:-1"}) {
    ShellResult r = Shell("timeout 10 " + serve + " --root " + root.str() + " --port 0 " + arg);
    EXPECT_EQ(r.status, 2) << arg << ": " << r.out;
  }
  EXPECT_EQ(Shell(serve + " --help").status, 0);
}

}  // namespace
