// `veldrin run --streaming-assets`: the demo content packed, the framework brought up on it in the
// launch order, the game's scripts running frame by frame.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "tests/common/TempDir.h"
#include "tools/veldrin-pack/Packer.h"

namespace {

struct Outcome {
  int status = -1;
  std::string output;  // stdout, and stderr when asked for
};

Outcome RunVeldrin(const std::string& args, bool withStderr = false) {
  Outcome o;
  const std::string cmd = std::string(VELDRIN_EXE) + " run " + args + (withStderr ? " 2>&1" : " 2>/dev/null");
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return o;
  std::array<char, 4096> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) o.output.append(buf.data(), n);
  const int raw = pclose(p);
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return o;
}

TEST(VeldrinRun, BringsTheDemoUpInLaunchOrderAndPlaysIt) {
  testing_support::TempDir dir;
  veldrin::pack::PackOptions pack;
  pack.source = (testing_support::SourceDir() / "demo").string();
  pack.out = (dir / "streaming" / "AssetBundles").string();
  pack.appVersion = "1.2.3";
  pack.resVersion = "1.2.7";
  const auto packed = veldrin::pack::Pack(pack);
  ASSERT_TRUE(packed.ok) << packed.error;

  const Outcome o = RunVeldrin("--streaming-assets " + (dir / "streaming").string() + " --persistent " +
                               (dir / "persistent").string() + " --frames 100000 --rate 0");
  EXPECT_EQ(o.status, 0) << o.output;
  // The set-up steps report in this order; the game's own lines follow once it has started.
  const std::string ordered[] = {
      "start: screen never sleeps, AudioManager and LoggerHelper started\n",
      "app version: 1.2.3\n",
      "res version: 1.2.7\n",
      ("resources: " + std::to_string(packed.bundles.size()) + " bundles in the manifest\n"),
      "scripts: lua.assetbundle loaded resident, Common.Main run, luabind.HotfixMain started\n",
      "launch screen: UIRoot/LuanchLayer/UILaunch\n",
      "GameMain.Start: welcome to Veldrin\n",
      "GameMain: running resources 1.0.0\n",
      "game: GameMain started\n",
      "GameMain: frame 60\n",
      "GameMain: frame 120\n",
      "GameMain: quit after ",
      "frames: ",
  };
  std::size_t at = 0;
  for (const std::string& line : ordered) {
    const std::size_t found = o.output.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "in:\n" << o.output;
    at = found;
  }
  // The game ends the run itself (well before the frame limit) once it has played and shown its
  // config texts, which it reads through the resource manager.
  EXPECT_EQ(o.output.find("frames: 100000\n"), std::string::npos) << o.output;
  for (const char* line : {"GameMain: 3 items in Config/items.txt: Iron Sword, Healing Draught, Ember Shield\n",
                           "GameMain: The frontier town of Vel waits beyond the pass.\n"})
    EXPECT_NE(o.output.find(line), std::string::npos) << line << "in:\n" << o.output;
}

TEST(VeldrinRun, FolderWithoutContentFailsAtTheScriptBundle) {
  testing_support::TempDir dir;
  const Outcome o = RunVeldrin("--streaming-assets " + (dir / "nothing").string() + " --persistent " +
                               (dir / "persistent").string() + " --frames 5");
  EXPECT_EQ(o.status, 1) << o.output;
  EXPECT_NE(o.output.find("app version: \n"), std::string::npos) << o.output;
  EXPECT_EQ(o.output.find("game:"), std::string::npos) << o.output;
}

TEST(VeldrinRun, ScriptErrorsAreShownAndDoNotEndTheRun) {
  testing_support::TempDir dir;
  const auto source = dir / "source";
  std::filesystem::create_directories(source / "Assets" / "AssetsPackage");
  testing_support::WriteFile(source / "rules.txt", "");
  std::filesystem::create_directories(source / "Lua" / "Common");
  testing_support::WriteFile(source / "Lua" / "Common" / "Main.lua", "function Update() end");
  testing_support::WriteFile(source / "Lua" / "GameMain.lua",
                             "GameMain = {} function GameMain.Start() error('the start broke') end return GameMain");
  veldrin::pack::PackOptions pack;
  pack.source = source.string();
  pack.out = (dir / "streaming" / "AssetBundles").string();
  const auto packed = veldrin::pack::Pack(pack);
  ASSERT_TRUE(packed.ok) << packed.error;

  const Outcome o = RunVeldrin("--streaming-assets " + (dir / "streaming").string() + " --persistent " +
                                   (dir / "persistent").string() + " --frames 3",
                               true);
  EXPECT_EQ(o.status, 6) << o.output;  // the game never quits: the frame bound ends the run
  for (const char* line : {"launch screen: none (UI/Prefabs/View/UILaunch.prefab not in the content)\n",
                           "frames: 3\n", "veldrin run: reported: luabind exception : "})
    EXPECT_NE(o.output.find(line), std::string::npos) << line << "in:\n" << o.output;
  EXPECT_NE(o.output.find("the start broke"), std::string::npos) << o.output;
}

}  // namespace
