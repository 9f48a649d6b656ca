/*
 * Checks the channel manager as Lua scripts see it through host.GameChannel. Scripts are executed
 * with Run, and Eval reads an expression back as text, so numbers and booleans are compared as
 * strings. Callbacks written in Lua append to the global table log while the C++ side plays the
 * platform, and the joined table then shows what arrived and in which order.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Application.h"
#include "engine/platform/FakeSdks.h"
#include "engine/platform/Platform.h"
#include "engine/platform/SendMessage.h"
#include "framework/GameChannel/ChannelManager.h"
#include "tests/framework/Lua/LuaFixture.h"

namespace {

using engine::platform::Implementation;
using engine::platform::Platform;

class GameChannelLua : public LuaFixture {
 protected:
  void SetUp() override {
    Platform::Use(Implementation::Fake);
    // The global cm keeps the manager taken here. After a script destroys it, the current one has
    // to be read from G.ChannelManager.Instance again.
    Run("G = host.GameChannel; cm = G.ChannelManager.Instance; log = {}");
  }
  void TearDown() override { Platform::Use(Implementation::Desktop); }
};

TEST_F(GameChannelLua, ScriptsChooseTheChannelAndReadItsAnswers) {
  EXPECT_EQ(Eval("cm:IsInternalVersion()"), "true");
  Run("cm:Init(G.ChannelType.NativeTapTap)");
  EXPECT_EQ(Eval("cm.channelName"), "NativeTapTap");
  EXPECT_EQ(Eval("cm:GetServerUrl()"), GameChannel::NativeTapTapChannel::endpoint());
  EXPECT_EQ(Eval("cm:GetProductName()"), "Veldrin");
  // The assignment raises a Lua error, which pcall turns into false: scripts can read the channel
  // name but not set it.
  EXPECT_EQ(Eval("pcall(function() cm.channelName = 'x' end)"), "false");
  Run("cm.appVersion = '1.0.2'; cm.taptapToken = 'open-1'");
  EXPECT_EQ(GameChannel::ChannelManager::Instance()->appVersion, "1.0.2");
  EXPECT_EQ(Eval("cm.svnVersion"), "nil");
  EXPECT_EQ(Eval("cm.tapTalkFlag"), "0");
  EXPECT_EQ(Eval("G.TapAntiCode.CALLBACK_CODE_NIGHT_STRICT"), "1030");
  // The table mixes a string, an integer, a boolean and a fraction, so the conversion of these
  // kinds runs even though no activity answers. The call below shows that the table may be left
  // out.
  EXPECT_EQ(Eval("G.AndroidSDKHelper.FuncCallString('name', {'a', 1, true, 2.5})"), "");
  EXPECT_EQ(Eval("G.AndroidSDKHelper.FuncCallInt('count')"), "0");
}

TEST_F(GameChannelLua, ScriptsReachTheSameManagerUntilTheyDestroyIt) {
  // rawequal compares identity without metamethods, so both reads must yield the very same Lua
  // object.
  EXPECT_EQ(Eval("rawequal(cm, G.ChannelManager.Instance)"), "true");
  Run("cm.appVersion = '1.0.2'; cm:DestroySelf()");
  stepper.Step(1);
  // The instance read after the frame no longer has the version '1.0.2', so it does not carry on
  // the destroyed one's state.
  EXPECT_EQ(Eval("G.ChannelManager.Instance.appVersion"), "nil");
}

TEST_F(GameChannelLua, CallbacksSetByScriptsRunAndNilClearsThem) {
  Run(R"(
    cm:Init(G.ChannelType.NativeLocal)
    cm.applicationEventCallback = function(code, value) log[#log + 1] = code .. '/' .. value end
    cm:InitSDK(function() log[#log + 1] = 'init' end)
    cm:StartDownloadGame('http://127.0.0.1/a.apk', function() log[#log + 1] = 'ok' end,
                         function() log[#log + 1] = 'fail' end, function(p) log[#log + 1] = 'p' .. p end, 'a.apk')
  )");
  engine::SendMessage::Send("AndroidSDKListener", "DownloadGameProgressValueChangeCallback", "30");
  engine::SendMessage::Send("AndroidSDKListener", "DownloadGameCallback", "2");
  player.SetApplicationPause(true);
  Run("cm.applicationEventCallback = nil");
  player.SetApplicationPause(false);
  // InitSDK logged 'init' while the script ran, progress 30 gave 'p30', the nonzero code 2 took
  // the failure path, and the pause gave '1/1'. Resuming would have added '1/0', had the callback
  // not been cleared.
  EXPECT_EQ(Eval("table.concat(log, ' ')"), "init p30 fail 1/1");
}

TEST_F(GameChannelLua, AScriptWatchesAnAdvertAndGetsItsReward) {
  auto& ads = static_cast<engine::platform::FakeRewardedVideoSdk&>(Platform::Ads());
  // Marked ready before the script runs, so that its LoadAD can show the advert at once.
  ads.ready.insert("place");
  Run(R"(
    cm.playAdCallback = function(extra) log[#log + 1] = 'reward ' .. extra end
    cm:InitAD('app', 'key', 'place')
    cm:LoadAD('gem:5')
  )");
  stepper.Step(2);
  // Calling an empty std::function throws, so the test stops here if the handlers were not
  // attached.
  ASSERT_TRUE(ads.handlers.onReward);
  ads.handlers.onReward("place");
  EXPECT_EQ(Eval("table.concat(log, ' ')"), "reward gem:5");
  EXPECT_EQ(Eval("cm.initAdCallback"), "true");
  EXPECT_EQ(Eval("cm.adExtraInfo"), "gem:5");
}

}  // namespace
