// The hot-update driver over real servers: two resource versions packed from a small source (twelve data
// bundles, the demo's scripts), the older one as the packaged root and the newer one served over HTTP on
// loopback with the update reply, a real channel, notice window, resource manager and Lua environment,
// and a fresh player stepped frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/core/Player.h"
#include "engine/platform/FakeSdks.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "framework/AssetBundles/AssetBundleManager.h"
#include "framework/Common/Logger.h"
#include "framework/Common/URLSetting.h"
#include "framework/GameChannel/BaseChannel.h"
#include "framework/GameChannel/ChannelManager.h"
#include "framework/Launch/LuaExports.h"
#include "framework/Lua/XLuaManager.h"
#include "framework/Update/AssetbundleUpdater.h"
#include "framework/Update/UINoticeTip.h"
#include "tests/common/FrameStepper.h"
#include "tests/common/HttpTestServer.h"
#include "tests/common/TempDir.h"
#include "tests/framework/Update/NoticeWindow.h"
#include "tools/veldrin-pack/Packer.h"

namespace testing_support {

constexpr int kBundles = 12;
inline const char* kQueryPath = "/gameapi/app/quessor/api/app_version/checkgame/index.php";

inline std::string DataBundle(int i) {
  char name[40];
  std::snprintf(name, sizeof name, "data/f%02d_txt.assetbundle", i);
  return name;
}

// Packs a version whose twelve data files read `tag` + their number.
inline void PackVersion(const std::filesystem::path& work, const std::string& tag, const std::string& resVersion,
                        const std::filesystem::path& out) {
  const auto source = work / ("src-" + tag);
  WriteFile(source / "rules.txt", "each Data\n");
  for (int i = 0; i < kBundles; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "f%02d.txt", i);
    WriteFile(source / "Assets/AssetsPackage/Data" / file, tag + std::to_string(i));
  }
  veldrin::pack::PackOptions o;
  o.source = source.string();
  o.scripts = (SourceDir() / "demo/Lua").string();
  o.out = out.string();
  o.resVersion = resVersion;
  auto packed = veldrin::pack::Pack(o);
  ASSERT_TRUE(packed.ok) << packed.error;
}

struct UpdaterFixture : testing::Test {
  TempDir dir;
  HttpTestServer server;
  std::unique_ptr<engine::Player> player;
  std::unique_ptr<FrameStepper> step;
  engine::Handle<engine::GameObject> launch;
  AssetbundleUpdater* updater = nullptr;
  UINoticeTip* tip = nullptr;
  std::shared_ptr<engine::Prefab> window;

  std::filesystem::path packaged() const { return dir / "packaged/AssetBundles"; }
  std::filesystem::path persistent() const { return dir / "persistent/AssetBundles"; }
  std::filesystem::path served() const { return dir / "server/AssetBundles"; }
  std::string resUrl() const { return server.url("/res/"); }

  void SetUp() override {
    PackVersion(dir.path(), "old", "1.0.0", packaged());
    PackVersion(dir.path(), "new", "1.0.1", served());
    server.ServeFolder("/res/", served());
    Reply(R"({"app_version":"1.0.0","res_version":"1.0.1","res":")" + resUrl() + R"(","is_open":1})");
    engine::Application::set_streamingAssetsPath((dir / "packaged").string());
    engine::Application::set_persistentDataPath((dir / "persistent").string());
    URLSetting::SERVER_RESOURCE_URL.clear();
    URLSetting::NOTICE_URL.clear();
    URLSetting::APP_DOWNLOAD_URL.clear();
    Logger::ResetReportState();
    window = DemoWindowPrefab();
    StartPlayer();
  }

  void TearDown() override {
    step.reset();
    player.reset();
    URLSetting::SERVER_RESOURCE_URL.clear();
    URLSetting::NOTICE_URL.clear();
    GameChannel::NativeLocalChannel::set_endpoint("");
    Logger::ResetReportState();
  }

  // A new run of the client over the same folders: player, channel, resource manager, Lua, notice
  // window and launch screen, as the launch leaves them before the update check.
  void StartPlayer() {
    StartPlayerAfter([] {});
  }
  // The same, with `first` run on the new player before anything reads the persistent root.
  template <class F>
  void StartPlayerAfter(F first) {
    step.reset();
    player = std::make_unique<engine::Player>();
    step = std::make_unique<FrameStepper>(*player);
    // The store login that follows the update succeeds on the scripted SDKs (cached token, profile).
    engine::platform::Platform::Use(engine::platform::Implementation::Fake);
    auto& login = static_cast<engine::platform::FakeLoginSdk&>(engine::platform::Platform::Login());
    login.cachedToken = engine::platform::AccessToken{"token", 0};
    login.profile = engine::platform::UserProfile{"player", "", "open-1", "union-1"};
    first();
    auto* channel = GameChannel::ChannelManager::Instance();
    channel->Init(GameChannel::ChannelType::NativeLocal);
    GameChannel::NativeLocalChannel::set_endpoint(server.url("/"));
    channel->appVersion = "1.0.0";
    auto* mgr = AssetBundles::AssetBundleManager::Instance();
    Run(mgr->Initialize());
    XLuaManager::SetExportRegistration(&LuaExports::RegisterAll);
    XLuaManager::Instance()->Startup();
    tip = UINoticeTip::Instance();
    tip->set_UIObject(engine::Object::Instantiate(*window));
    launch.reset(engine::GameObject::Create("UILaunch"));
    auto* desc = engine::GameObject::Create("LoadingDesc");
    auto* bar = engine::GameObject::Create("SliderBar");
    auto* content = engine::GameObject::Create("ContentRoot");
    content->SetParent(launch.get());
    desc->SetParent(content);
    bar->SetParent(content);
    desc->AddComponent<engine::Text>();
    bar->AddComponent<engine::Slider>();
    updater = launch->AddComponent<AssetbundleUpdater>();
    step->Step();  // the updater's first frame
    server.ClearRequests();
  }

  void Reply(const std::string& json) { server.Serve(kQueryPath, json, "application/json"); }

  template <class R>
  void Run(R routine) {
    auto co = AssetBundles::AssetBundleManager::Instance()->StartCoroutine(std::move(routine));
    ASSERT_TRUE(step->StepUntil([&] { return co.isDone(); }));
  }

  // Steps until a notice is open or the game start has begun (the channel gets its resource version
  // then; the launch screen, with the updater, goes half a second later).
  bool StepToNoticeOrStart(double seconds = 20) {
    return step->StepUntil([&] { return tip->IsShowing() || gameStarted(); }, 100'000'000, seconds);
  }
  bool gameStarted() const { return !GameChannel::ChannelManager::Instance()->resVersion.value_or("").empty(); }
  bool launchGone() const { return launch.get() == nullptr; }
  std::string NoticeText() const { return tip->noticeText->text; }
  std::string NoticeTitle() const { return tip->titleText->text; }
  std::string ButtonLabel() const { return tip->buttonTwoText->text; }
  void Press() { ASSERT_TRUE(tip->buttonTwo->Press()); }

  std::vector<std::string> BundleRequests() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
      if (r.path.rfind("/res/data/", 0) == 0) out.push_back(r.path.substr(5));
    return out;
  }
  int RequestsTo(const std::string& path) const { return static_cast<int>(server.requestsTo(path).size()); }
  static int ReportsWith(const std::string& text) {
    int n = 0;
    for (const auto& line : Logger::PendingErrors()) n += line.find(text) != std::string::npos;
    return n;
  }
  float SliderValue() const { return updater->slider->normalizedValue(); }
};

}  // namespace testing_support
