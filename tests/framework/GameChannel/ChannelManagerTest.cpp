/*
 * Covers the channel manager from choosing a channel to passing SDK, download and application
 * events on to callbacks. Messages from the Android side are imitated by sending a method name and
 * a text to a named listener object, so no device is needed. A completion callback is expected to
 * fire once, with later reports for the same action ignored. Tests of the manager make their own
 * player, and table rows get a fresh one each.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Player.h"
#include "engine/platform/SendMessage.h"
#include "framework/Common/Logger.h"
#include "framework/GameChannel/AndroidSDKHelper.h"
#include "framework/GameChannel/ChannelManager.h"

namespace {

using GameChannel::ChannelManager;
using GameChannel::ChannelType;

// Keeps the log type beside the text, so a test can require an error and not just the wording. The
// listener captures this, so the object must not move.
struct ConsoleLines {
  std::vector<std::pair<engine::LogType, std::string>> lines;
  int id = engine::Console::AddLogListener([this](std::string_view text, std::string_view, engine::LogType type) {
    lines.emplace_back(type, std::string(text));
  });
  ~ConsoleLines() { engine::Console::RemoveLogListener(id); }
};

// A value without a channel of its own, here 5, still works: it logs an error, takes the local
// channel's endpoint and gives its number as the name.
TEST(ChannelManager, ChannelTypesChooseTheirChannel) {
  struct Case {
    ChannelType type;
    std::string name;
    std::string endpoint;
    bool logged;
  } cases[] = {
      {ChannelType::NativeLocal, "NativeLocal", GameChannel::NativeLocalChannel::endpoint(), false},
      {ChannelType::NativeTapTap, "NativeTapTap", GameChannel::NativeTapTapChannel::endpoint(), false},
      {static_cast<ChannelType>(5), "5", GameChannel::NativeLocalChannel::endpoint(), true},
  };
  // If both endpoints were equal, the rows could not show which channel was chosen.
  EXPECT_NE(GameChannel::NativeLocalChannel::endpoint(), GameChannel::NativeTapTapChannel::endpoint());
  for (const Case& c : cases) {
    engine::Player player;
    ConsoleLines console;
    ChannelManager* m = ChannelManager::Instance();
    m->Init(c.type);
    EXPECT_EQ(m->channelName(), c.name);
    EXPECT_EQ(m->GetServerUrl(), c.endpoint);
    EXPECT_EQ(m->GetCenterUrl(), c.endpoint);
    EXPECT_FALSE(m->IsInternalVersion());
    EXPECT_FALSE(m->IsInternalChannel());
    EXPECT_EQ(m->GetProductName(), "Veldrin");
    const std::string error = "please add ChannelManager.CreateChannel for channelType:5";
    bool found = false;
    for (const auto& [type, text] : console.lines) found |= type == engine::LogType::Error && text == error;
    EXPECT_EQ(found, c.logged) << c.name;
  }
  // Case and a trailing line break are ignored, but part of a name does not match.
  for (const char* text : {"nativetaptap", "NATIVELOCAL\n"}) EXPECT_TRUE(GameChannel::ParseChannelType(text)) << text;
  EXPECT_FALSE(GameChannel::ParseChannelType("Native"));
}

TEST(ChannelManager, BeforeInitAnswersTheDefaults) {
  engine::Player player;
  ChannelManager* m = ChannelManager::Instance();
  EXPECT_TRUE(m->IsInternalVersion());
  EXPECT_FALSE(m->IsInternalChannel());
  EXPECT_FALSE(m->IsGooglePlay());
  EXPECT_EQ(m->GetProductName(), "Veldrin");
  EXPECT_EQ(m->GetServerUrl(), "");
  int calls = 0;
  m->InitSDK([&] { ++calls; });  // no channel: nothing happens yet
  EXPECT_EQ(calls, 0);
}

TEST(ChannelManager, SdkInitialisationCompletesOnceWithinTheCall) {
  engine::Player player;
  ChannelManager* m = ChannelManager::Instance();
  m->Init(ChannelType::NativeTapTap);
  // Emptied first, so the name found below must have been set by InitSDK().
  Logger::set_platChannel("");
  int calls = 0;
  m->InitSDK([&] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Logger::platChannel(), "NativeTapTap");
  // Two late completions, one direct and one as a message from the Android side; the callback has
  // been used up and neither runs it.
  m->OnInitSDKCompleted("again");
  engine::SendMessage::Send("AndroidSDKListener", "InitCallback", "late");
  EXPECT_EQ(calls, 1);
}

// In these rows the text 0 alone means success. Words, an empty text, 0x0 and 99999999999, which
// is beyond a 32-bit int, all end in the failure callback.
TEST(ChannelManager, DownloadAndInstallResultCodesFromTheAndroidSide) {
  struct Case {
    const char* method;
    const char* code;
    bool succeeds;
  } cases[] = {
      {"DownloadGameCallback", "0", true},   {"DownloadGameCallback", "1", false},
      {"DownloadGameCallback", "-3", false}, {"DownloadGameCallback", "abc", false},
      {"DownloadGameCallback", "", false},   {"DownloadGameCallback", "99999999999", false},
      {"InstallApkCallback", "0", true},     {"InstallApkCallback", "0x0", false},
  };
  for (const Case& c : cases) {
    engine::Player player;
    ChannelManager* m = ChannelManager::Instance();
    m->Init(ChannelType::NativeLocal);
    int ok = 0, failed = 0;
    std::vector<int> progress;
    if (std::string(c.method) == "InstallApkCallback") {
      m->InstallGame([&] { ++ok; }, [&] { ++failed; });
    } else {
      m->StartDownloadGame(
          "http://127.0.0.1/app.apk", [&] { ++ok; }, [&] { ++failed; }, [&](int p) { progress.push_back(p); },
          "app.apk");
      engine::SendMessage::Send("AndroidSDKListener", "DownloadGameProgressValueChangeCallback", "40");
      engine::SendMessage::Send("AndroidSDKListener", "DownloadGameProgressValueChangeCallback", "x");
      // 40 is passed on as 40, and x, which is not a number, arrives as 0.
      EXPECT_EQ(progress, (std::vector<int>{40, 0}));
    }
    EXPECT_TRUE(engine::SendMessage::Send("AndroidSDKListener", c.method, c.code));
    EXPECT_EQ(ok, c.succeeds ? 1 : 0) << c.method << " " << c.code;
    EXPECT_EQ(failed, c.succeeds ? 0 : 1) << c.method << " " << c.code;
    // The action is over: later reports reach nobody.
    engine::SendMessage::Send("AndroidSDKListener", c.method, "0");
    engine::SendMessage::Send("AndroidSDKListener", "DownloadGameProgressValueChangeCallback", "50");
    EXPECT_EQ(ok + failed, 1);
    // The download rows hold two entries and the install rows none; the 50 sent above must not add
    // a third.
    EXPECT_LE(progress.size(), 2u);
  }
}

TEST(ChannelManager, FocusPauseAndQuitReachTheScriptsInOrder) {
  engine::Player player;
  ChannelManager* m = ChannelManager::Instance();
  player.Step();
  player.SetApplicationFocus(false);  // nothing while no callback is set
  std::vector<std::pair<int, int>> events;
  m->applicationEventCallback = [&](int code, int value) { events.emplace_back(code, value); };
  player.SetApplicationFocus(false);
  player.SetApplicationPause(true);
  player.SetApplicationPause(false);
  player.SetApplicationFocus(true);
  engine::Application::Quit();
  // Runs frames until Step() answers false, by which time the quit event must have been sent.
  while (player.Step()) {
  }
  // Code 0 is focus, 1 is pause and 2 is quit; for the first two the value is 1 for true and 0 for
  // false. The focus loss before the callback was set is absent.
  EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {1, 0}, {0, 1}, {2, 0}}));
}

TEST(AndroidSDKHelper, WithoutAnActivityAnswersNothing) {
  GameChannel::ParamList params{std::string("x"), std::int64_t{1}};
  // This form has no result to check; the typed calls below answer false, 0 and an empty text.
  GameChannel::AndroidSDKHelper::FuncCall("anything", params);
  EXPECT_FALSE(GameChannel::AndroidSDKHelper::FuncCallBool("isReady", params));
  EXPECT_EQ(GameChannel::AndroidSDKHelper::FuncCallInt("count", params), 0);
  EXPECT_EQ(GameChannel::AndroidSDKHelper::FuncCallString("name", params), "");
}

}  // namespace
