/*
 * Drives the store login frame by frame, mostly against HTTP services on the loopback address, and
 * checks which requests go out, what the console says and whether the game starts. Each login
 * polls for a device code approval or takes a cached token, fetches the profile, then starts the
 * identity check whose codes enter, leave, restart or quit. Requests are answered on server
 * threads while the test steps a player, so results are awaited with stepped conditions. Service
 * address, time-out, clock and chosen SDKs are process-wide, so a test that changes them must put
 * them back. The last two tests swap the HTTP service for scripted SDKs and call the codes by
 * hand.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "VeldrinSettings.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Player.h"
#include "engine/platform/DesktopSdks.h"
#include "engine/platform/FakeSdks.h"
#include "engine/platform/Platform.h"
#include "engine/platform/ServiceCall.h"
#include "framework/Common/Logger.h"
#include "framework/GameChannel/ChannelManager.h"
#include "framework/GameChannel/FangchenMi.h"
#include "framework/Update/UINoticeTip.h"
#include "tests/common/FrameStepper.h"
#include "tests/common/HttpTestServer.h"
#include "tests/common/TempDir.h"
#include "tools/veldrin-serve/PlatformServices.h"

namespace {

using engine::platform::Implementation;
using engine::platform::Platform;
using GameChannel::FangchenMi;
using State = GameChannel::LoginWithAntiAddictionBase::State;
using veldrin::serve::PlatformServices;

// Every console line and error report of the run, to prove what they never contain.
struct Output {
  // Never cleared during a test, so a text found here may come from an earlier login or table
  // case. Must stay declared before id, because the listener registered there appends to it.
  std::vector<std::string> lines;
  // The listener captures this, so an Output has to stay where it was built. The text is copied
  // into a string because the view is not ours to keep.
  int id = engine::Console::AddLogListener(
      [this](std::string_view text, std::string_view, engine::LogType) { lines.emplace_back(text); });
  // Without this the console would go on calling a lambda whose object is gone.
  ~Output() { engine::Console::RemoveLogListener(id); }
  // Finds a part of a line, first in the console lines and then in the error reports still
  // pending. A negative check therefore covers both ways a secret could get out.
  bool Has(const std::string& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    for (const auto& l : Logger::PendingErrors())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// Starts from the default configuration, so a case spells out just the settings that differ.
PlatformServices::Config With(const std::function<void(PlatformServices::Config&)>& change) {
  PlatformServices::Config c;
  change(c);
  return c;
}

// Compares whole lines, status included: "POST /anti/enter 200" does not count an enter request
// answered with 500.
int Count(const std::vector<std::string>& log, const std::string& line) {
  return static_cast<int>(std::count(log.begin(), log.end(), line));
}

// Members are destroyed in reverse order: the listener goes first, then the services, the stepper
// before the player it refers to, and the folder last.
class StoreLogin : public testing::Test {
 protected:
  void SetUp() override {
    engine::Application::set_persistentDataPath(dir.str());
    Platform::Use(Implementation::Desktop);
    Logger::ResetReportState();
  }
  // The time-out and the SDK choice outlive the fixture; a one-second limit left behind would make
  // later tests fail on slow answers.
  void TearDown() override {
    engine::platform::ServiceCall::set_timeoutSeconds(0);
    Platform::Use(Implementation::Desktop);
  }
  // Call it before LogIn. Port 0 lets the system pick a free port, so the address is known only
  // after Start. A failed assertion here leaves this helper, not the calling test.
  void Serve(PlatformServices::Config config) {
    services.set_config(config);
    ASSERT_TRUE(services.Start("127.0.0.1", 0, 1));
    Platform::set_serviceUrl(services.baseUrl());
  }
  std::shared_ptr<FangchenMi> LogIn() { return FangchenMi::Create(veldrin::settings::kStoreClientId, true); }
  // Steps the fixture's own player. A test that creates another Player has to step that one with
  // its own stepper.
  bool Until(const std::function<bool()>& cond) { return step.StepUntil(cond, 10'000'000, 20); }
  // A missing file reads as an empty string, so callers check the content and not the opening.
  std::string TokenFileText() {
    std::ifstream in(engine::platform::DesktopLoginSdk::TokenFile());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  testing_support::TempDir dir;
  engine::Player player;
  testing_support::FrameStepper step{player};
  PlatformServices services;
  Output output;
};

TEST_F(StoreLogin, DeviceCodeApprovalThenTheCachedTokenStartTheGame) {
  Serve({});
  auto login = LogIn();
  ASSERT_TRUE(Until([&] { return !services.PendingUserCodes().empty(); }));
  const std::string code = services.PendingUserCodes().front();
  // The service knows the code before the client has read the answer, so the console line needs
  // further frames.
  ASSERT_TRUE(Until([&] { return output.Has(code); }));
  EXPECT_TRUE(output.Has(services.baseUrl() + "login/device"));
  EXPECT_FALSE(login->gameStarted());
  ASSERT_TRUE(services.Approve(code));

  ASSERT_TRUE(Until([&] { return login->gameStarted(); }));
  EXPECT_EQ(GameChannel::ChannelManager::Instance()->taptapToken, "openid-0001");
  EXPECT_EQ(login->state(), State::IdentityStarted);
  // The game starts on the client's side first; the request reaches the service's log later, hence
  // another wait.
  ASSERT_TRUE(Until([&] { return Count(services.requestLog(), "POST /anti/enter 200") == 1; }));

  // The token file is owner-only and its token appears in no console line or report.
  struct stat st {};
  ASSERT_EQ(::stat(engine::platform::DesktopLoginSdk::TokenFile().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: 0600 is read and write for the
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string file = TokenFileText();
  const auto at = file.find("at-");
  ASSERT_NE(at, std::string::npos);
  // Cuts from the prefix up to the closing quote: in "at-12" the result is at-12. The assertion
  // above matters because substr throws when given npos.
  const std::string token = file.substr(at, file.find('"', at) - at);
  EXPECT_FALSE(output.Has(token));

  // A second run takes the cached token: no login code is asked for.
  engine::Player second;
  testing_support::FrameStepper step2{second};
  auto again = LogIn();
  ASSERT_TRUE(step2.StepUntil([&] { return again->gameStarted(); }, 10'000'000, 20));
  // Still 1, the request of the first login; a second device login would have made it 2.
  EXPECT_EQ(Count(services.requestLog(), "POST /login/device/code 200"), 1);
  EXPECT_FALSE(output.Has(token));
}

TEST_F(StoreLogin, FailuresEndTheRoutineWithoutStartingTheGame) {
  // A refused login or an unknown client also quits the application, while a failed profile only
  // ends the routine. The error is a part of the expected text, not the whole line.
  struct Case {
    const char* name;
    PlatformServices::Config config;
    bool quits;
    const char* error;
  } cases[] = {
      {"refused", With([](auto& c) { c.autoApprove = c.refuseLogins = true; }), true, "refused"},
      {"profile", With([](auto& c) { c.autoApprove = c.profileFails = true; }), false, "profile failed: HTTP 401"},
      {"wrong client", With([](auto& c) { c.clientId = "another"; }), true, "no device code"},
  };
  for (const Case& c : cases) {
    engine::Player local;
    testing_support::FrameStepper s{local};
    PlatformServices service(c.config);
    ASSERT_TRUE(service.Start("127.0.0.1", 0, 1));
    Platform::set_serviceUrl(service.baseUrl());
    // A token is cached before the profile is fetched, so the case with the failing profile leaves
    // one behind. The wrong-client case would then skip the device code it is meant to fail on.
    std::filesystem::remove(engine::platform::DesktopLoginSdk::TokenFile());
    Logger::ResetReportState();
    auto login = LogIn();
    ASSERT_TRUE(s.StepUntil([&] { return login->state() == State::Failed; }, 10'000'000, 20)) << c.name;
    // Two more frames give a late quit or a late game start the chance to show.
    s.Step(2);
    EXPECT_FALSE(login->gameStarted()) << c.name;
    EXPECT_EQ(local.hasQuit(), c.quits) << c.name;
    EXPECT_TRUE(output.Has(c.error)) << c.name;
    // The identity check must not begin for a login that failed earlier.
    EXPECT_EQ(Count(service.requestLog(), "POST /anti/startup 200"), 0) << c.name;
  }
}

TEST_F(StoreLogin, AntiAddictionCodesFromTheService) {
  PlatformServices::Config config = With([](auto& c) {
    c.autoApprove = c.minor = true;
    c.minorPlaySeconds = 0;
    c.night = PlatformServices::Night::Off;
  });
  Serve(config);
  auto login = LogIn();
  ASSERT_TRUE(Until([&] { return login->gameStarted(); }));
  // A minor without play time left: entered, then told 1030 and left.
  ASSERT_TRUE(Until([&] { return Count(services.requestLog(), "POST /anti/leave 200") == 1; }));
  EXPECT_EQ(Count(services.requestLog(), "POST /anti/enter 200"), 1);

  // The first two codes must change nothing. They are queued ahead of 1000, and the counts below
  // show that only 1000 led to a new check: one startup from the login plus one restart makes 2,
  // not 3 or 4.
  services.QueueCode(1001);
  services.QueueCode(1095);
  services.QueueCode(1000);  // logged out: identity check again, whose 500 enters again
  ASSERT_TRUE(Until([&] { return Count(services.requestLog(), "POST /anti/enter 200") == 2; }));
  EXPECT_EQ(Count(services.requestLog(), "POST /anti/startup 200"), 2);
  EXPECT_TRUE(login->gameStarted());
  EXPECT_FALSE(player.hasQuit());

  // Real-name step cancelled: the identity check runs again and the application quits.
  config.cancelRealName = true;
  // The running service takes the new configuration, so the same login and player carry on.
  services.set_config(config);
  services.QueueCode(1000);
  ASSERT_TRUE(Until([&] { return player.hasQuit(); }));
  // The restart was sent before the quit; the service may still be logging it. (Answers that arrive in
  // the quitting frame are still handled, so a later restart may follow.)
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Count(services.requestLog(), "POST /anti/startup 200") < 4 && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  // Two startups came before, the third answers the queued 1000 and the fourth follows the
  // cancelled real-name step. A lower bound is used because a further restart is allowed.
  EXPECT_GE(Count(services.requestLog(), "POST /anti/startup 200"), 4);
}

TEST_F(StoreLogin, AServiceThatIsDownSlowOrGarbledFailsTheLoginClearly) {
  testing_support::HttpTestServer bad;
  bad.AcceptPost("/login/device/code", 200, "<html>not json</html>");
  // The fixed request_id cannot match the id a call sends, which the last part of this test relies
  // on for the startup answer.
  bad.AcceptPost("/login/device/token", 200, R"({"request_id":"0","access_token":"stolen","expires_in":60})");
  bad.AcceptPost("/anti/startup", 200, R"({"request_id":"0","code":500})");
  bad.Serve("/login/profile", "{}", "application/json");
  bad.Delay("/login/profile", std::chrono::milliseconds(3000));
  // Must stay well below the 3000 ms delay of the profile, or the slow case would get its answer
  // instead of timing out.
  engine::platform::ServiceCall::set_timeoutSeconds(1);
  // With cachedToken the login skips the device code and goes straight to the profile, the only
  // delayed path. The other two cases fail on their first request: one finds no listener on port
  // 1, the other gets HTML instead of JSON.
  struct Case {
    const char* name;
    std::string url;
    bool cachedToken;
    const char* error;
  } cases[] = {
      {"down", "http://127.0.0.1:1/", false, "platform service unreachable"},
      {"garbage", bad.url("/"), false, "no JSON object"},
      {"slow profile", bad.url("/"), true, "platform service timed out"},
  };
  for (const Case& c : cases) {
    engine::Player local;
    testing_support::FrameStepper s{local};
    Platform::set_serviceUrl(c.url);
    std::filesystem::remove(engine::platform::DesktopLoginSdk::TokenFile());
    if (c.cachedToken) {
      // The stream is a temporary that closes at the end of this statement, so the file is
      // complete before LogIn reads it.
      std::ofstream(engine::platform::DesktopLoginSdk::TokenFile())
          << R"({"access_token":"tok-secret","expires_at":99999999999})";
    }
    auto login = LogIn();
    ASSERT_TRUE(s.StepUntil([&] { return login->state() == State::Failed; }, 10'000'000, 20)) << c.name;
    EXPECT_FALSE(login->gameStarted()) << c.name;
    EXPECT_TRUE(output.Has(c.error)) << c.name;
    EXPECT_FALSE(output.Has("tok-secret")) << c.name;
  }

  // An answer that carries another request's id is refused, not taken.
  auto& sdk = Platform::Login();
  bool answered = false;
  std::string error;
  Platform::set_serviceUrl(bad.url("/"));
  engine::platform::JsonBody body;
  // The callback writes to locals by reference, so the test has to wait for the answer before it
  // returns. The service answers with status 200, which leaves the id as the reason for the
  // refusal.
  engine::platform::ServiceCall::Post("anti/startup", body.value(), [&](const engine::platform::ServiceReply& r) {
    answered = true;
    error = r.error;
  });
  (void)sdk;
  ASSERT_TRUE(Until([&] { return answered; }));
  EXPECT_NE(error.find("answered another request"), std::string::npos);
}

TEST_F(StoreLogin, AServiceGrantingATokenForeverHasItCachedForAYearAtMost) {
  httplib::Server forever;
  // Echoes the id of the request, since an answer with another id is refused. For id 7 and members
  // "a":1 the body is {"request_id":"7","a":1}.
  auto answer = [](const httplib::Request& req, httplib::Response& res, const std::string& members) {
    res.set_content(R"({"request_id":")" + req.get_header_value("X-Request-Id") + "\"," + members + "}",
                    "application/json");
  };
  forever.Post("/login/device/code", [&](const httplib::Request& req, httplib::Response& res) {
    answer(req, res, R"("device_code":"d","user_code":"U","verification_uri":"v","expires_in":60,"interval":1)");
  });
  // The lifetime is the largest signed 64-bit number, so adding the present time to it would
  // overflow.
  forever.Post("/login/device/token", [&](const httplib::Request& req, httplib::Response& res) {
    answer(req, res, R"("access_token":"at-forever","expires_in":9223372036854775807)");
  });
  // Idle connections are dropped after a second, which keeps the stop and join below short.
  forever.set_keep_alive_timeout(1);
  // Binding happens before the thread starts, so the port is known when the service address is
  // set.
  const int port = forever.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { forever.listen_after_bind(); });
  Platform::set_serviceUrl("http://127.0.0.1:" + std::to_string(port) + "/");

  auto login = LogIn();
  ASSERT_TRUE(Until([&] { return login->state() == State::Failed; }));  // the service has no profile
  forever.stop();
  serving.join();

  // Taken after the login, so it is no earlier than the time the token was stored with. An expiry
  // capped from that earlier time stays within the bound.
  const long long now = std::time(nullptr);
  std::string error;
  auto cached = engine::platform::DesktopLoginSdk::ParseTokenFile(TokenFileText(), now, error);
  ASSERT_TRUE(cached) << error;
  EXPECT_LE(cached->expiresAt, now + engine::platform::DesktopLoginSdk::kMaxTokenSeconds);
}

// A service that drops out during the device-code login: a 5xx, an answer that times out after its
// status line, another 5xx. Each is asked again after a back-off while the code is valid, and the login
// goes through; the time-out is named as one. A service that stays down ends the login once the code
// has expired. The login's clock is the wall clock (network time-outs are real), moved on over each
// back-off.
TEST_F(StoreLogin, TransientFailuresAreAskedAgainWhileTheLoginCodeIsValid) {
  double jumped = 0;
  const auto start = std::chrono::steady_clock::now();
  // The clock reads two locals by reference, so it must be taken out again before this test
  // returns. Real time passes on its own, and jumped adds the skipped waits.
  engine::platform::DesktopLoginSdk::set_clock(
      [&] { return jumped + std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); });
  engine::platform::ServiceCall::set_timeoutSeconds(1);
  // Written by the handlers on the server's threads and read or reset by the test, hence atomic.
  std::atomic<int> codeCalls{0}, tokenCalls{0};
  std::atomic<bool> down{false};
  httplib::Server flaky;
  auto answer = [](const httplib::Request& req, httplib::Response& res, const std::string& members) {
    res.set_content(R"({"request_id":")" + req.get_header_value("X-Request-Id") + "\"," + members + "}",
                    "application/json");
  };
  flaky.Post("/login/device/code", [&](const httplib::Request& req, httplib::Response& res) {
    // Only the very first call of the whole test fails. The second login therefore gets its code
    // at once, even while down is set.
    if (codeCalls++ == 0) {
      res.status = 502;
      return;
    }
    answer(req, res, R"("device_code":"d","user_code":"U","verification_uri":"v","expires_in":60,"interval":1)");
  });
  flaky.Post("/login/device/token", [&](const httplib::Request& req, httplib::Response& res) {
    // Counted before the check of down, so refused polls count too.
    const int n = tokenCalls++;
    if (down) {
      res.status = 503;
      return;
    }
    if (n == 0) {  // the status line and one byte, then nothing until the call has timed out
      // Chunked sending lets the 200 go out before the body is complete. The 1500 ms pause then
      // outlasts the one-second limit, so the call has seen a good status and a broken body when
      // it times out.
      res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink& sink) {
        sink.write("{", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        sink.done();
        return true;
      });
      return;
    }
    if (n == 1) {
      res.status = 503;
      return;
    }
    answer(req, res, R"("access_token":"at-flaky","expires_in":60)");
  });
  flaky.Get("/login/profile", [&](const httplib::Request& req, httplib::Response& res) {
    answer(req, res, R"("name":"n","openid":"openid-flaky")");
  });
  flaky.set_keep_alive_timeout(1);
  const int port = flaky.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { flaky.listen_after_bind(); });
  Platform::set_serviceUrl("http://127.0.0.1:" + std::to_string(port) + "/");
  // Counts announced back-offs over the whole test, both logins together, because the lines are
  // never cleared.
  auto retries = [&] {
    return static_cast<int>(std::count_if(output.lines.begin(), output.lines.end(), [](const std::string& l) {
      return l.find("; asking again in ") != std::string::npos;
    }));
  };
  // Steps until done, moving the clock over each back-off as its retry is announced.
  auto stepThroughRetries = [&](testing_support::FrameStepper& stepper, const std::function<bool()>& done) {
    // Starting from the present count keeps the first login's retries from moving the clock for
    // the second.
    for (int seen = retries(); !done();) {
      if (!stepper.StepUntil([&] { return done() || retries() > seen; }, 10'000'000, 20)) return false;
      if (retries() > seen) {
        seen = retries();
        // One second more than the longest back-off, so a single jump ends the wait whatever its
        // length was.
        jumped += engine::platform::DesktopLoginSdk::kLongestRetrySeconds + 1;
      }
    }
    return true;
  };

  auto login = LogIn();
  // From here to the join the checks are EXPECT, so a failure still reaches the lines that stop
  // the server and join its thread.
  EXPECT_TRUE(stepThroughRetries(step, [&] { return login->gameStarted() || login->state() == State::Failed; }));
  EXPECT_TRUE(login->gameStarted()) << testing::PrintToString(output.lines);
  // One back-off for the 502 on the code, one for the time-out and one for the 503 on the token.
  // That gives two code calls and three token calls, the last of each successful.
  EXPECT_EQ(retries(), 3);
  EXPECT_EQ(codeCalls, 2);
  EXPECT_EQ(tokenCalls, 3);
  EXPECT_TRUE(output.Has("platform service failed (POST http://127.0.0.1:" + std::to_string(port) +
                         "/login/device/code, HTTP 502)"));
  EXPECT_TRUE(output.Has("platform service timed out (POST"));
  // The cut-off body must be reported as a time-out, not as bad JSON.
  EXPECT_FALSE(output.Has("no JSON object"));
  EXPECT_EQ(GameChannel::ChannelManager::Instance()->taptapToken, "openid-flaky");

  // Down for good: the retries stop when the code (60 s) has expired, and the login fails saying why.
  down = true;
  tokenCalls = 0;
  // The first login cached its token; with that file in place the second would never poll for one.
  std::filesystem::remove(engine::platform::DesktopLoginSdk::TokenFile());
  engine::Player second;
  testing_support::FrameStepper step2{second};
  auto again = LogIn();
  EXPECT_TRUE(stepThroughRetries(step2, [&] { return again->state() == State::Failed; }));
  EXPECT_FALSE(again->gameStarted());
  // Three jumps make 51 s and four make 68 s, so a fourth poll may still fall within the code's 60
  // s but a fifth cannot.
  EXPECT_GE(tokenCalls, 3);  // 60 s of code validity; each back-off is jumped over with 17 s
  EXPECT_LE(tokenCalls, 4);
  EXPECT_TRUE(output.Has("the login code expired")) << testing::PrintToString(output.lines);

  flaky.stop();
  serving.join();
  // The installed clock refers to locals of this test and would dangle after it.
  engine::platform::DesktopLoginSdk::set_clock(nullptr);
}

// The routine's reactions to the codes, step by step, on the scripted SDKs.
TEST(StoreLoginCodes, IgnoredCodesAndTheIdentityRestart) {
  engine::Player player;
  testing_support::FrameStepper step{player};
  Platform::Use(Implementation::Fake);
  // The cast holds only because the fake implementation was chosen the line before.
  auto& login = static_cast<engine::platform::FakeLoginSdk&>(Platform::Login());
  auto& anti = static_cast<engine::platform::FakeAntiAddictionSdk&>(Platform::AntiAddiction());
  // A cached token takes the login past the device code, so the profile is the next call.
  login.cachedToken = engine::platform::AccessToken{"t", 0};
  login.profile = engine::platform::UserProfile{"n", "a", "open-7", "u"};
  auto routine = FangchenMi::Create("cid", true);
  ASSERT_TRUE(step.StepUntil([&] { return routine->gameStarted(); }, 100));
  step.Step(2);
  EXPECT_EQ(login.calls, (std::vector<std::string>{"Init cid", "GetCachedToken", "GetProfile"}));
  EXPECT_TRUE(anti.options.useTimeLimit && anti.options.usePaymentLimit && !anti.options.showSwitchAccount);
  EXPECT_EQ(anti.calls, (std::vector<std::string>{"Init cid", "StartUp 1 open-7", "EnterGame"}));

  anti.calls.clear();
  // Without a scripted answer the restarted check waits, and the 500 below comes from the test
  // alone.
  anti.startUpCode.reset();
  anti.onCode(1001);
  anti.onCode(1095);
  anti.onCode(7);
  EXPECT_TRUE(anti.calls.empty());
  anti.onCode(1000);
  anti.onCode(500);
  anti.onCode(1030);
  // 1000 restarts the check, 500 enters and 1030 leaves, in that order; the player has not quit by
  // then.
  EXPECT_EQ(anti.calls, (std::vector<std::string>{"StartUp 1 open-7", "EnterGame", "LeaveGame"}));
  EXPECT_FALSE(player.hasQuit());
  Platform::Use(Implementation::Desktop);
}

// Without the update driver's remover the login still removes the notice dialog through the dialog's
// own tear-down: its window goes with it.
TEST(StoreLoginCodes, TheNoticeDialogGoesWithItsWindowWithoutTheDriversRemover) {
  engine::Player player;
  testing_support::FrameStepper step{player};
  Platform::Use(Implementation::Fake);
  auto& login = static_cast<engine::platform::FakeLoginSdk&>(Platform::Login());
  login.cachedToken = engine::platform::AccessToken{"t", 0};
  login.profile = engine::platform::UserProfile{"n", "a", "open-7", "u"};
  GameChannel::LoginWithAntiAddictionBase::SetNoticeDialogRemover(nullptr);
  // The handle turns null once the object is destroyed, which is how the check below sees that the
  // window is gone.
  const engine::Handle<engine::GameObject> window(engine::GameObject::Create("NoticeWindow"));
  UINoticeTip::Instance()->set_UIObject(window.get());
  auto routine = FangchenMi::Create("cid", true);
  ASSERT_TRUE(step.StepUntil([&] { return routine->gameStarted(); }, 100));
  step.Step(2);
  EXPECT_EQ(window.get(), nullptr);
  // The dialog's own object has to go too, not only its window.
  EXPECT_EQ(engine::GameObject::Find("UINoticeTip"), nullptr);
  Platform::Use(Implementation::Desktop);
}

}  // namespace
