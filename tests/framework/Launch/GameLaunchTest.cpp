// GameLaunch on real packed content in a packaged folder: the version copy and the wipe of an older
// application's downloads, the channel choice, and the two screens placed under the launch layer.
#include "framework/Launch/GameLaunch.h"

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"
#include "framework/AssetBundles/AssetBundleUtility.h"
#include "framework/Common/GameManager.h"
#include "framework/Common/Logger.h"
#include "framework/GameChannel/ChannelManager.h"
#include "framework/Lua/XLuaManager.h"
#include "framework/Update/AssetbundleUpdater.h"
#include "framework/Update/UINoticeTip.h"
#include "tests/common/FrameStepper.h"
#include "tests/common/TempDir.h"
#include "tools/veldrin-pack/Packer.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Keeps the packaged files and the persistent folder side by side in one temporary folder. A test
// may pack and run several times; each run replaces the player.
struct Launch : testing::Test {
  TempDir dir;
  std::unique_ptr<engine::Player> player;
  // A handle and not a pointer, since the component belongs to the player's scene and goes with
  // it.
  engine::Handle<GameLaunch> launch;

  // Packs `source` (the demo by default) as the packaged folder.
  void Pack(const std::string& appVersion, const std::string& channel = "NativeLocal",
            std::filesystem::path source = testing_support::SourceDir() / "demo") {
    // The output folder is the same each time, so the next Run launches whatever was packed last.
    veldrin::pack::PackOptions o;
    o.source = source.string();
    o.out = (dir / "streaming/AssetBundles").string();
    o.appVersion = appVersion;
    o.channel = channel;
    const auto packed = veldrin::pack::Pack(o);
    ASSERT_TRUE(packed.ok) << packed.error;
  }
  // Resolves against the persistent path in force at the call, so that path must be set first.
  std::filesystem::path Persistent(const std::string& file) const {
    return AssetBundles::AssetBundleUtility::GetPersistentDataPath(file);
  }
  // Builds the first scene and steps until the launch routine has ended.
  void Run(bool hotUpdate) {
    // Pending reports are cleared first, so ReportsWith counts those of the latest launch. The
    // paths, the hot-update flag and the layer are all in place before the component is added,
    // because the launch works from them.
    Logger::ResetReportState();
    engine::Application::set_streamingAssetsPath((dir / "streaming").string());
    engine::Application::set_persistentDataPath((dir / "persistent").string());
    player = std::make_unique<engine::Player>();
    GameManager::Instance()->NeedHotUpdate = hotUpdate;
    engine::GameObject::Create("LuanchLayer")->SetParent(engine::GameObject::Create("UIRoot"));
    launch = engine::Handle<GameLaunch>(engine::GameObject::Create("GameLaunch")->AddComponent<GameLaunch>());
    testing_support::FrameStepper stepper(*player);
    ASSERT_TRUE(stepper.StepUntil([&] { return launch.get()->finished(); }));
  }
  // Adds 0 or 1 per report, so it counts reports holding the text, not how often the text occurs.
  static int ReportsWith(const std::string& text) {
    int n = 0;
    for (const auto& line : Logger::PendingErrors()) n += line.find(text) != std::string::npos;
    return n;
  }
  void TearDown() override {
    player.reset();
    GameManager::Instance();  // fresh defaults for the next test's player
  }
};

TEST_F(Launch, PersistentCopyOfTheApplicationVersionAndTheWipeOfOlderDownloads) {
  // Only a packaged version newer than the persistent copy wipes: 1.0.4 over 1.0.3 does, 1.0.3
  // over 1.0.4 does not.
  struct Case {
    const char* copy;  // persistent copy before the launch; null: none
    const char* packaged;
    bool wiped;
  } cases[] = {
      {nullptr, "1.0.4", false},                        // first run after installation
      {"1.0.3", "1.0.4", true},                         // a newer application installed over an older one
      {"1.0.4", "1.0.3", false},                        // an older package over a newer one
      {"1.0.4", "1.0.4", false}, {"", "1.0.4", false},  // an empty copy never causes the deletion
  };
  for (const Case& c : cases) {
    // Otherwise the version file and the download of the case before would decide this one.
    std::filesystem::remove_all(dir / "persistent");
    Pack(c.packaged);
    // Run sets the same path, but the files below are written before it is called.
    engine::Application::set_persistentDataPath((dir / "persistent").string());
    WriteFile(Persistent("downloaded.assetbundle"), "old");
    // Null writes no file at all, while the empty string writes an empty one; these are separate
    // cases.
    if (c.copy) WriteFile(Persistent("app_version.bytes"), c.copy);
    Run(false);
    EXPECT_EQ(std::filesystem::exists(Persistent("downloaded.assetbundle")), !c.wiped)
        << c.packaged << " over " << (c.copy ? c.copy : "none");
    // The copy follows the package in every case, even downwards: 1.0.3 replaces 1.0.4 while the
    // download stays.
    EXPECT_EQ(ReadFile(Persistent("app_version.bytes")), c.packaged);
    EXPECT_EQ(GameChannel::ChannelManager::Instance()->appVersion, c.packaged);
    EXPECT_EQ(launch.get()->failure(), "");
  }
}

TEST_F(Launch, ChannelComesFromThePackagedTextOnlyWithHotUpdate) {
  // The spaces, the line break and the lower case must all be tolerated to arrive at NativeTapTap.
  // Both runs use this one package, so the flag is the only difference.
  Pack("1.0.0", "  nativetaptap\n");
  Run(false);
  EXPECT_EQ(GameChannel::ChannelManager::Instance()->channelName(), "NativeLocal");
  Run(true);
  EXPECT_EQ(GameChannel::ChannelManager::Instance()->channelName(), "NativeTapTap");
  EXPECT_EQ(launch.get()->failure(), "");
}

TEST_F(Launch, ChannelTextThatNamesNoChannelEndsTheLaunchBeforeTheResources) {
  // "taptap" is close to a real name but lacks its first part, so a partial match must not be
  // accepted.
  for (const char* text : {"", "taptap"}) {
    Pack("1.0.0", text);
    Run(true);
    EXPECT_NE(launch.get()->failure().find(std::string("channel_name.bytes names no channel type: \"") + text + "\""),
              std::string::npos)
        << launch.get()->failure();
    // One for each text, as Run clears the reports in between.
    EXPECT_EQ(ReportsWith("names no channel type"), 1);
    // No updater, no screen under the layer and no started scripts show that the launch stopped
    // early.
    EXPECT_EQ(launch.get()->updater(), nullptr);
    EXPECT_EQ(engine::GameObject::Find("UIRoot/LuanchLayer")->childCount(), 0);
    EXPECT_FALSE(XLuaManager::Instance()->HasGameStart());
  }
}

TEST_F(Launch, BothScreensGoUnderTheLayerNoticeInFrontFillingIt) {
  Pack("1.0.0");
  Run(false);
  engine::GameObject* layer = engine::GameObject::Find("UIRoot/LuanchLayer");
  // An assertion, because the two GetChild calls below need both children.
  ASSERT_EQ(layer->childCount(), 2);
  engine::GameObject* screen = layer->GetChild(0);
  // The later sibling is drawn over the earlier one, so index 1 puts the notice in front.
  engine::GameObject* notice = layer->GetChild(1);
  EXPECT_EQ(screen->GetComponent<AssetbundleUpdater>(), launch.get()->updater());
  EXPECT_NE(launch.get()->updater(), nullptr);
  EXPECT_EQ(UINoticeTip::Instance()->UIObject(), notice);
  // Zero offsets put the corners on the anchors; with unit scale and no shift, nothing is left
  // over from being placed under a new parent.
  for (engine::GameObject* go : {screen, notice}) {
    auto* rect = go->GetComponent<engine::RectTransform>();
    ASSERT_NE(rect, nullptr) << go->name();
    EXPECT_EQ(rect->offsetMin(), (engine::Vector2{0, 0})) << go->name();
    EXPECT_EQ(rect->offsetMax(), (engine::Vector2{0, 0})) << go->name();
    EXPECT_EQ(rect->localScale(), engine::Vector3::one()) << go->name();
    EXPECT_EQ(rect->localPosition(), (engine::Vector3{0, 0, 0})) << go->name();
  }
  // The scripts ran their common main before the screens came.
  EXPECT_EQ(launch.get()->failure(), "");
  EXPECT_EQ(ReportsWith("LoadAssetAsync"), 0);
}

TEST_F(Launch, MissingTemplatesAreLoggedAndWithoutALaunchScreenNoCheckStarts) {
  // A minimal source with one configuration bundle and a main script, but neither of the two
  // interface templates.
  const auto source = dir / "source";
  WriteFile(source / "rules.txt", "bundle Config\n");
  WriteFile(source / "Assets/AssetsPackage/Config/a.txt", "a");
  WriteFile(source / "Lua/Common/Main.lua", "function Update() end");
  Pack("1.0.0", "NativeLocal", source);
  Run(false);
  // Each missing template is reported once, and the first does not keep the second from being
  // tried.
  EXPECT_EQ(ReportsWith("LoadAssetAsync launchPrefab err : UI/Prefabs/View/UILaunch.prefab"), 1);
  EXPECT_EQ(ReportsWith("LoadAssetAsync noticeTipPrefab err : UI/Prefabs/Common/UINoticeTip.prefab"), 1);
  EXPECT_EQ(launch.get()->updater(), nullptr);
  // The missing launch screen is the reason given for the end; without it there is nothing to
  // carry the updater.
  EXPECT_NE(launch.get()->failure().find("no launch screen"), std::string::npos);
  EXPECT_EQ(engine::GameObject::Find("UIRoot/LuanchLayer")->childCount(), 0);
}

}  // namespace
