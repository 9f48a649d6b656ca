// Web requests against a server that misbehaves on purpose: every hostile answer ends the request
// with an error (or the server's own word for the length), within the limits, never with a wait or
// a body without end.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/core/Player.h"
#include "engine/web/WebRequest.h"
#include "tests/common/FrameStepper.h"
#include "tests/common/HostileHttp.h"
#include "tests/common/HttpTestServer.h"

using engine::WebRequest;
using testing_support::HttpTestServer;
using Mode = HttpTestServer::Mode;

namespace {

// Only the cases about stalls put the short stall window back.
struct HostileServerTest : ::testing::Test {
  testing_support::ScopedWebLimits limits{testing_support::kPatientHostileLimits};
  HttpTestServer server;
  engine::Player player;
  testing_support::FrameStepper frames{player};

  std::shared_ptr<WebRequest> Fetch(const std::string& path, std::uint64_t expectedSize = 0) {
    auto r = WebRequest::Get(server.url(path));
    r->set_expectedSize(expectedSize);
    r->SendWebRequest();
    EXPECT_TRUE(frames.StepUntil([&] { return r->isDone(); })) << path;
    return r;
  }
};

TEST_F(HostileServerTest, EveryHostileAnswerFailsTheRequest) {
  const std::string body(4000, 'b');
  struct Case {
    const char* name;
    Mode mode;
    std::string error;  // the start of the error text
  } cases[] = {
      {"endless body", Mode::EndlessBody, "Response body larger than the limit of 1000000 bytes"},
      {"silence after headers", Mode::SilentAfterHeaders, "Transfer stalled: fewer than 64 bytes in 300 ms"},
      {"one byte per second", Mode::Drip, "Transfer stalled: fewer than 64 bytes in 300 ms"},
      {"body shorter than its length", Mode::ShorterThanLength, "transfer closed with"},
      {"redirect loop", Mode::RedirectLoop, "Maximum (8) redirects followed"},
      {"redirect to file://", Mode::RedirectToFile, "Protocol \"file\" not supported"},
      {"huge headers", Mode::HugeHeaders, "Response headers larger than 262144 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearFaults();
    server.Serve("/f", body);
    server.Hostile("/f", c.mode);
    std::optional<testing_support::ScopedWebLimits> shortStallWindow;
    if (c.error.starts_with("Transfer stalled")) shortStallWindow.emplace();
    auto r = Fetch("/f");
    EXPECT_EQ(r->error().rfind(c.error, 0), 0u) << r->error();
  }
}

TEST_F(HostileServerTest, SilenceBeforeTheAnswerFailsByTheStallRule) {
  server.Serve("/late", "x");
  server.Delay("/late", std::chrono::seconds(30));
  testing_support::ScopedWebLimits shortStallWindow;
  EXPECT_EQ(Fetch("/late")->error(), "Transfer stalled: fewer than 64 bytes in 300 ms");
}

TEST_F(HostileServerTest, ABodyLongerThanItsLengthIsCutAtTheAnnouncedLength) {
  const std::string body(4000, 'L');
  server.Serve("/long", body);
  server.Hostile("/long", Mode::LongerThanLength);
  auto r = Fetch("/long");
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(r->text(), body.substr(0, 2000));
}

TEST_F(HostileServerTest, TheBodyLimitFollowsTheExpectedSize) {
  const std::string body(200000, 'e');
  server.Serve("/bundle", body);
  struct Case {
    std::uint64_t expected;
    bool ok;
  } cases[] = {
      {0, true},        // the default limit
      {200000, true},   // exactly as expected
      {180000, true},   // within the margin
      {100000, false},  // far larger than expected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    auto r = Fetch("/bundle", c.expected);
    if (c.ok) {
      EXPECT_EQ(r->error(), "");
      EXPECT_EQ(r->bytes().size(), body.size());
    } else {
      EXPECT_EQ(r->error(), "Response body larger than the limit of " +
                                std::to_string(WebRequest::ExpectedSizeLimit(c.expected)) + " bytes");
    }
  }
  // An expected size never lifts the limit past the cap: a size list that names 100 GiB with an
  // endless body ends at the cap.
  server.Serve("/endless", "");
  server.Hostile("/endless", Mode::EndlessBody);
  auto endless = Fetch("/endless", 100ull << 30);
  EXPECT_EQ(endless->error(), "Response body larger than the limit of 4000000 bytes");
  EXPECT_LE(endless->bytes().capacity(), 4000000u);

  // An announced length past the limit fails before any byte is stored.
  server.Serve("/huge", std::string(1500000, 'h'));
  auto r = Fetch("/huge");
  EXPECT_EQ(r->error(), "Response body larger than the limit of 1000000 bytes");
  EXPECT_EQ(r->bytes().capacity(), 0u);
}

TEST_F(HostileServerTest, BodyStorageGrowsWithTheBytesNotByDoubling) {
  server.Serve("/endless", "");
  server.Hostile("/endless", Mode::EndlessBody);
  auto r = Fetch("/endless");
  ASSERT_FALSE(r->error().empty());
  // A doubling vector would have reached 2^20 bytes on the way to the 1,000,000-byte limit.
  EXPECT_LE(r->bytes().capacity(), 1000000u);
  EXPECT_GT(r->bytes().size(), 900000u);

  // A known length is stored in exactly that much.
  server.Serve("/exact", std::string(777777, 'x'));
  auto exact = Fetch("/exact");
  ASSERT_EQ(exact->error(), "");
  EXPECT_EQ(exact->bytes().capacity(), 777777u);
}

}  // namespace
