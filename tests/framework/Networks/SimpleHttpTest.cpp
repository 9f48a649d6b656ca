// The queued HTTP helper against a real HTTP server on loopback, frame by frame.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "framework/Networks/SimpleHttp.h"
#include "tests/common/FrameStepper.h"
#include "tests/common/HostileHttp.h"
#include "tests/common/HttpTestServer.h"
#include "tests/framework/Networks/NetworkTestSupport.h"

namespace {

using Request = std::shared_ptr<engine::WebRequest>;

// Queues requests through SimpleHttp's static calls and steps frames until their callbacks have
// run. The callbacks append to `seen`, which gives the tests both the order of completion and the
// condition to wait for, while the server's own request log shows what was really sent. Callbacks
// hold references to the fixture or to a test's locals, so a test steps until they have run before
// it returns.
class SimpleHttpTest : public ::testing::Test {
 protected:
  SimpleHttpTest() {
    server.Serve("/a", "alpha");
    server.Serve("/b", "beta");
    server.AcceptPost("/post", 200, "posted");
  }

  // A callback that records "<tag> <status> <body>" and how many requests the server had seen.
  HttpCallback Record(std::string tag) {
    // `tag` is captured by value because the callback runs frames later, long after Record has
    // returned.
    return [this, tag](const Request& r) {
      EXPECT_TRUE(r->isDone());
      seen.push_back(tag + " " + std::to_string(r->responseCode()) + " " + r->text());
      serverCountAtCallback.push_back(server.requestCount());
    };
  }

  bool StepUntilSeen(std::size_t n) {
    return stepper.StepUntil([&] { return seen.size() >= n; });
  }

  std::vector<std::string> Targets() {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }

  engine::Player player;
  // Built from `player`, so it has to be declared after it.
  testing_support::FrameStepper stepper{player};
  testing_support::HttpTestServer server;
  std::vector<std::string> seen;
  // Grows in step with `seen`: entry i is the number of requests the server had logged when
  // callback i ran.
  std::vector<std::size_t> serverCountAtCallback;
};

TEST_F(SimpleHttpTest, RequestsRunOneAtATimeInQueueOrder) {
  // This url already ends in '?', so the fields follow directly and give /a?a=1&b=2& with an '&'
  // after each pair. A post body puts '&' only between pairs: x=1&y=z.
  SimpleHttp::HttpGet(server.url("/a?"), HttpFormData{{"a", "1"}, {"b", "2"}}, Record("get"));
  SimpleHttp::HttpPost(server.url("/post"), HttpFormData{{"x", "1"}, {"y", "z"}}, Record("post"));
  SimpleHttp::HttpGet(server.url("/b"), std::nullopt, Record("plain"));
  ASSERT_TRUE(StepUntilSeen(3));
  EXPECT_EQ(seen, (std::vector<std::string>{"get 200 alpha", "post 200 posted", "plain 200 beta"}));
  // Each request reached the server only after the previous callback had returned.
  EXPECT_EQ(serverCountAtCallback, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(Targets(), (std::vector<std::string>{"GET /a?a=1&b=2&", "POST /post", "GET /b"}));
  EXPECT_EQ(server.requestsTo("/post").at(0).body, "x=1&y=z");

  // Drained: the helper removed its scene object.
  stepper.Step(1);
  EXPECT_EQ(engine::Object::FindObjectOfType<SimpleHttp>(), nullptr);
}

TEST_F(SimpleHttpTest, FieldValuesCannotChangeTheRequest) {
  // Reserved bytes in names and values are percent-encoded, so "x&admin=1#frag" stays one value
  // instead of adding a field or cutting the target at '#'. Letters, digits and -._~ pass
  // unchanged, and the three UTF-8 bytes of "cn" are encoded one by one. With no '?' in the url,
  // one is put in before the first field.
  SimpleHttp::HttpGet(
      server.url("/a"),
      HttpFormData{{"q", "x&admin=1#frag"}, {"sp ace", "a b=c"}, {"keep", "Az09-._~"}, {"cn", "\xE4\xB8\xAD"}},
      Record("get"));
  SimpleHttp::HttpPost(server.url("/post"), HttpFormData{{"v", "1&2=3"}}, Record("post"));
  SimpleHttp::HttpPost(server.url("/post"), std::nullopt, Record("empty"));
  ASSERT_TRUE(StepUntilSeen(3));
  EXPECT_EQ(Targets()[0], "GET /a?q=x%26admin%3D1%23frag&sp%20ace=a%20b%3Dc&keep=Az09-._~&cn=%E4%B8%AD&");
  const auto posts = server.requestsTo("/post");
  // Asserted, not expected, because the next lines index both entries.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].body, "v=1%262%3D3");
  EXPECT_EQ(posts[1].body, "");
}

TEST_F(SimpleHttpTest, TimeOutEndsTheRequestAndTheQueueGoesOn) {
  server.Serve("/slow", "late");
  // The answer is held back for 4000 ms, well past the time-out of 1 given as the last argument
  // below, so the request must end by its time-out.
  server.Delay("/slow", std::chrono::milliseconds(4000));
  std::string slowError;
  SimpleHttp::HttpGet(
      server.url("/slow"), std::nullopt,
      [&](const Request& r) {
        slowError = r->error();
        seen.push_back("slow");
      },
      1);
  SimpleHttp::HttpGet(server.url("/a"), std::nullopt, Record("next"));
  ASSERT_TRUE(StepUntilSeen(2));
  EXPECT_FALSE(slowError.empty());
  EXPECT_EQ(seen[1], "next 200 alpha");
}

TEST_F(SimpleHttpTest, HostileAnswersFailTheirRequestAndTheQueueGoesOn) {
  // Stays in scope for the whole loop; the expected texts, such as the limit of 1000000 bytes,
  // depend on the limits in force here.
  testing_support::ScopedWebLimits limits;
  using Mode = testing_support::HttpTestServer::Mode;
  const std::pair<Mode, std::string> cases[] = {
      {Mode::EndlessBody, "Response body larger than the limit of 1000000 bytes"},
      {Mode::SilentAfterHeaders, "Transfer stalled"},
      {Mode::Drip, "Transfer stalled"},
      {Mode::HugeHeaders, "Response headers larger than"},
      {Mode::RedirectLoop, "Maximum (8) redirects followed"},
  };
  server.Serve("/hostile", std::string(5000, 'h'));
  for (const auto& [mode, error] : cases) {
    SCOPED_TRACE(error);
    server.Hostile("/hostile", mode);
    // Each round starts from an empty list, so waiting for two entries and reading seen[1] refer
    // to this round's requests.
    seen.clear();
    std::string got;
    // No time-out of its own: the web request's limits end it.
    SimpleHttp::HttpGet(
        server.url("/hostile"), std::nullopt,
        [&](const Request& r) {
          got = r->error();
          seen.push_back("hostile");
        },
        0);
    SimpleHttp::HttpGet(server.url("/a"), std::nullopt, Record("next"));
    ASSERT_TRUE(StepUntilSeen(2));
    // rfind with position 0 can match only at the start, so this is a prefix test: the error may
    // go on after the expected text, as with the size that follows "larger than".
    EXPECT_EQ(got.rfind(error, 0), 0u) << got;
    EXPECT_EQ(seen[1], "next 200 alpha");
  }
}

TEST_F(SimpleHttpTest, FailingCallbackIsLoggedAndTheQueueGoesOn) {
  SimpleHttp::HttpGet(server.url("/a"), std::nullopt, [&](const Request&) {
    // Recorded before the throw, so the wait for two entries below still counts this callback.
    seen.push_back("thrower");
    throw std::runtime_error("callback broke");
  });
  SimpleHttp::HttpGet(server.url("/b"), std::nullopt, Record("next"));
  ASSERT_TRUE(StepUntilSeen(2));
  EXPECT_EQ(seen[1], "next 200 beta");
  EXPECT_TRUE(nettest::ErrorLogged("http complete callback got exception callback broke\n"));
}

// Queues a request from LateUpdate once `armed`, that is after the routines of the frame have run.
class LateQueuer : public engine::Behaviour {
 public:
  std::function<void()> action;

 protected:
  void LateUpdate() override {
    // The exchange empties `action` before calling it, so it runs once, and an action that stores
    // a new one is not overwritten afterwards.
    if (action) std::exchange(action, nullptr)();
  }
};

TEST_F(SimpleHttpTest, RequestQueuedInTheFrameTheQueueDrainedStillRuns) {
  // The callback only stores the action; LateUpdate runs it after the callback has returned. That
  // is sound because the action uses the fixture and none of the callback's own locals.
  auto* queuer = engine::GameObject::Create("queuer")->AddComponent<LateQueuer>();
  SimpleHttp::HttpGet(server.url("/a"), std::nullopt, [&](const Request& r) {
    seen.push_back("first " + r->text());
    // Runs in this same frame, after the helper drained its queue and removed itself.
    queuer->action = [&] { SimpleHttp::HttpGet(server.url("/b"), std::nullopt, Record("second")); };
  });
  ASSERT_TRUE(StepUntilSeen(2));
  EXPECT_EQ(seen, (std::vector<std::string>{"first alpha", "second 200 beta"}));
}

TEST_F(SimpleHttpTest, PostLikeSendsAtOnceWithoutCallback) {
  bool called = false;
  SimpleHttp::HttpPostLike(server.url("/post"), HttpFormData{{"k", "v"}}, [&](const Request&) { called = true; });
  // No callback will report completion, so the server's count is the only thing to wait for. The
  // three extra frames then give a wrongly kept callback the chance to run.
  ASSERT_TRUE(stepper.StepUntil([&] { return server.requestCount() == 1; }));
  stepper.Step(3);
  EXPECT_FALSE(called);
  EXPECT_EQ(server.requestsTo("/post").at(0).body, "k=v");
  EXPECT_EQ(engine::Object::FindObjectOfType<SimpleHttp>(), nullptr);
}

}  // namespace
