/*
 * Drives rewarded video ads through the channel manager, against a scripted SDK that records its
 * calls and against a local ad service. An initialisation leads to a load, a request shows the
 * video when one is ready, and the SDK's callbacks bring the reward to the scripts and start
 * further loads. Outcomes are read from recorded calls, rewards and console lines. The platform
 * choice is shared by the whole process, so the desktop one is put back after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Console.h"
#include "engine/core/Player.h"
#include "engine/platform/FakeSdks.h"
#include "engine/platform/Platform.h"
#include "framework/GameChannel/ChannelManager.h"
#include "tests/common/FrameStepper.h"
#include "tools/veldrin-serve/PlatformServices.h"

namespace {

using engine::platform::FakeRewardedVideoSdk;
using engine::platform::FakeStoreCommonSdk;
using engine::platform::Implementation;
using engine::platform::Platform;
using GameChannel::ChannelManager;

// The listener captures this object's address, so it has to stay in place until the destructor
// removes the listener. lines is declared before id and so exists before the first text can
// arrive.
struct ConsoleLines {
  std::vector<std::string> lines;
  int id = engine::Console::AddLogListener(
      [this](std::string_view text, std::string_view, engine::LogType) { lines.emplace_back(text); });
  ~ConsoleLines() { engine::Console::RemoveLogListener(id); }
  int Count(const std::string& line) const { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }
};

class Ads : public testing::Test {
 protected:
  void SetUp() override {
    Platform::Use(Implementation::Fake);
    m = ChannelManager::Instance();
    m->playAdCallback = [this](const std::string& extra) { rewards.push_back(extra); };
  }
  void TearDown() override { Platform::Use(Implementation::Desktop); }
  // Looked up afresh on each call, because Platform::Use() may change the object behind it. The
  // cast holds only while the fake implementation is selected.
  FakeRewardedVideoSdk& sdk() { return static_cast<FakeRewardedVideoSdk&>(Platform::Ads()); }

  // Declared before step, which is built from it, and so destroyed after it.
  engine::Player player;
  testing_support::FrameStepper step{player};
  ConsoleLines console;
  ChannelManager* m = nullptr;
  std::vector<std::string> rewards;
};

TEST_F(Ads, InitialisationLoadsAndARequestShowsOnlyWhenReady) {
  m->InitAD("app", "key", "place");
  step.Step(2);
  EXPECT_EQ(sdk().calls, (std::vector<std::string>{"GetUserLocation", "Init app key", "Load place"}));
  EXPECT_EQ(console.Count("初始化成功"), 1);
  EXPECT_EQ(console.Count("begin initAdCallback"), 1);
  // Before the login the user id is empty.
  EXPECT_EQ(sdk().lastLoadParameters,
            (std::map<std::string, std::string>{{"UserId", ""}, {"UserExtraData", "8_4978_9683"}}));

  // Not ready: only a load, no reward.
  sdk().calls.clear();
  m->LoadAD("x");
  EXPECT_EQ(console.Count("准备加载广告 参数：x"), 1);
  EXPECT_EQ(m->adExtraInfo, "x");
  EXPECT_EQ(sdk().calls, std::vector<std::string>{"Load place"});
  EXPECT_TRUE(rewards.empty());

  // Ready: shown; its reward reaches the scripts once with the request's text, and the end and the
  // close of the video each load the next one.
  sdk().ready.insert("place");
  // Takes the place of the empty user id: the loads that follow carry open-9.
  m->taptapToken = "open-9";
  m->LoadAD("y");
  EXPECT_EQ(sdk().calls.back(), "Show place");
  m->LoadVideo();  // a second attach attempt changes nothing
  EXPECT_EQ(sdk().setHandlersCount, 1);
  // Clears the earlier calls, so the two loads checked below come from the end and close
  // callbacks.
  sdk().calls.clear();
  sdk().handlers.onReward("place");
  sdk().handlers.onAdVideoEnd("place");
  sdk().handlers.onAdVideoClosed("place");
  EXPECT_EQ(rewards, std::vector<std::string>{"y"});
  EXPECT_EQ(sdk().calls, (std::vector<std::string>{"Load place", "Load place"}));
  EXPECT_EQ(sdk().lastLoadParameters.at("UserId"), "open-9");
  for (const char* line :
       {"Developer onReward------", "观看广告成功 ：", "success", "Developer onRewardedVideoAdPlayEnd------",
        "Developer onRewardedVideoAdPlayClosed------isReward:"})
    EXPECT_EQ(console.Count(line), 1) << line;

  // Failures reach the console only.
  sdk().handlers.onAdLoadFail("place", 3, "no fill");
  // The inner quotes show that the console line carries this text quoted and escaped.
  sdk().handlers.onAdVideoPlayFail("place", "bad \"codec\"");
  EXPECT_EQ(console.Count("Developer callback onAdLoadFail :place--erg.code:3--msg:no fill"), 1);
  EXPECT_EQ(console.Count("Developer onAdVideoClosedEvent------->\"bad \\\"codec\\\"\""), 1);
  EXPECT_EQ(console.Count("观看广告失败 ："), 1);
  EXPECT_EQ(rewards.size(), 1u);
}

TEST_F(Ads, ConsentDialogOnceForEachEuAnswerWithoutAChoice) {
  struct Case {
    int location, consent, dialogs;
  } cases[] = {
      {FakeRewardedVideoSdk::kLocationEu, FakeRewardedVideoSdk::kConsentUnknown, 1},
      {FakeRewardedVideoSdk::kLocationEu, FakeRewardedVideoSdk::kConsentGranted, 0},
      {FakeRewardedVideoSdk::kLocationOutsideEu, FakeRewardedVideoSdk::kConsentUnknown, 0},
  };
  for (const Case& c : cases) {
    // Selects the fake again so that the dialog count starts at zero; otherwise the second row
    // would still see the first row's dialog.
    Platform::Use(Implementation::Fake);
    console.lines.clear();
    sdk().location = c.location;
    sdk().consent = c.consent;
    m->InitAD("app", "key", "place");
    step.Step(2);
    EXPECT_EQ(sdk().consentDialogs, c.dialogs) << c.location << " " << c.consent;
    EXPECT_EQ(console.Count("Developer callback didGetUserLocation(): " + std::to_string(c.location)), 1);
  }
}

TEST_F(Ads, FailedInitialisationLoadsNothing) {
  sdk().initOk = false;
  sdk().initMessage = "bad key";
  m->InitAD("app", "key", "place");
  step.Step(2);
  EXPECT_EQ(console.Count("初始化失败：bad key"), 1);
  EXPECT_EQ(std::count(sdk().calls.begin(), sdk().calls.end(), "Load place"), 0);
}

TEST_F(Ads, RewardedVideoFromTheLocalAdNetwork) {
  veldrin::serve::PlatformServices services;
  auto config = services.config();
  config.adDurationMs = 500;
  services.set_config(config);
  ASSERT_TRUE(services.Start("127.0.0.1", 0, 1));
  Platform::Use(Implementation::Desktop);
  // The address is taken from the running service, so it is handed over after Start().
  Platform::set_serviceUrl(services.baseUrl());
  m->initAdCallback = false;
  m->InitAD("app", "key", "place");
  ASSERT_TRUE(step.StepUntil([&] { return console.Count("Developer callback onAdLoad :place") == 1; }, 10'000'000, 20));
  m->LoadAD("gold");
  EXPECT_TRUE(rewards.empty());
  // Half a second of playback, then the reward; the end and the close of the video each load the next.
  step.Step(20);
  EXPECT_TRUE(rewards.empty());
  // The second load comes after the video has ended, so the reward is in by then. The end and the
  // close may both have loaded already, hence at least 2 rather than exactly 2.
  ASSERT_TRUE(step.StepUntil([&] { return console.Count("Developer callback onAdLoad :place") >= 2; }, 10'000'000, 20));
  EXPECT_EQ(rewards, std::vector<std::string>{"gold"});
  // Stops the test before the index below could reach into an empty list.
  ASSERT_GE(services.adLoads().size(), 2u);
  EXPECT_EQ(services.adLoads()[0].at("UserExtraData"), "8_4978_9683");
}

TEST_F(Ads, AnAdNetworkThatIsDownFailsTheInitialisationOnTheConsole) {
  Platform::Use(Implementation::Desktop);
  // Relies on no service answering at this address.
  Platform::set_serviceUrl("http://127.0.0.1:1/");
  m->InitAD("app", "key", "place");
  auto failed = [&] {
    // Matches the start of the line alone, so whatever follows it may vary.
    for (const auto& l : console.lines)
      if (l.rfind("初始化失败：platform service unreachable", 0) == 0) return true;
    return false;
  };
  // Both requests fail: the location answer is the unknown location, the initialisation a console line.
  ASSERT_TRUE(step.StepUntil(
      [&] { return failed() && console.Count("Developer callback didGetUserLocation(): 0") == 1; }, 10'000'000, 20));
  EXPECT_FALSE(m->initAdCallback);
}

TEST(ReviewPage, TheFlagFollowsWhatTheStoreReports) {
  for (bool opens : {false, true}) {
    engine::Player player;
    testing_support::FrameStepper step{player};
    Platform::Use(Implementation::Fake);
    static_cast<FakeStoreCommonSdk&>(Platform::Store()).opens = opens;
    ChannelManager::Instance()->OpenTapTalk("game-1");
    step.Step(2);
    EXPECT_EQ(ChannelManager::Instance()->tapTalkFlag, opens ? 1 : 0);
  }
  // There is no fixture here to restore the desktop platform, so the test does it itself.
  Platform::Use(Implementation::Desktop);
}

}  // namespace
