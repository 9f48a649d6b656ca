/*
 * Drives the batching of error reports against a real loopback HTTP server. Errors gather in the
 * logger's queue, and each CheckReportError call is one tick; a due fifth tick moves the whole
 * queue into one POST, provided there is an address and no post is in flight. canTakeError stays
 * false until that post has ended, so the tests tick first, step frames until idle, and then read
 * what the server recorded. Queue and address are static, which is why the fixture sets them up
 * and clears them around each test.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "framework/Common/Logger.h"
#include "framework/Common/LoggerHelper.h"
#include "framework/Common/URLSetting.h"
#include "tests/common/FrameStepper.h"
#include "tests/common/HostileHttp.h"
#include "tests/common/HttpTestServer.h"
#include "tests/framework/Common/Logger/ReportText.h"

namespace {

using report_text::Line;
using report_text::MessagesOfBody;
using Messages = std::vector<std::string>;

// A loopback report endpoint, a player whose frames take no scaled time (so the helper's own timer
// stays still and the test drives the ticks), and a fresh report state.
class ReportBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logger::ResetReportState();
    server.AcceptPost("/report");
    URLSetting::REPORT_ERROR_URL = server.url("/report");
    LoggerHelper::Instance();
  }
  void TearDown() override {
    // Lets an open post end while the server and player still exist; only then are the address and
    // the static state cleared for the next test.
    WaitIdle();
    URLSetting::REPORT_ERROR_URL.clear();
    Logger::ResetReportState();
  }

  // Only ticks pass here, no frames; the player moves on solely through the stepper.
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) Logger::CheckReportError();
  }
  // Frames until the post in flight has ended.
  bool WaitIdle() {
    return stepper.StepUntil([] { return Logger::canTakeError(); });
  }
  // Waits for at least n requests, so exact counts need their own check. The server can record a
  // request before the client has its answer, which is why WaitIdle is a separate wait.
  bool WaitRequests(std::size_t n) {
    return stepper.StepUntil([&] { return server.requestsTo("/report").size() >= n; });
  }
  // A report logged now goes out alone in the next batch.
  void ExpectNextBatchGoesOut() {
    Logger::LogError("next");
    Ticks(5);
    // A failed ASSERT returns from this helper only; a loop in the calling test goes on with its
    // next case.
    ASSERT_TRUE(WaitIdle());
    const auto requests = server.requestsTo("/report");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(MessagesOfBody(requests.back().body), Messages{"next"});
  }
  // An index past the end gives a marker text, so a missing request shows up as a plain mismatch.
  Messages Bodies(std::size_t index) {
    const auto requests = server.requestsTo("/report");
    return index < requests.size() ? MessagesOfBody(requests[index].body) : Messages{"<no request>"};
  }

  // Members are destroyed in reverse order, so the stepper goes before the player it refers to,
  // and the server goes last.
  testing_support::HttpTestServer server;
  engine::Player player;
  testing_support::FrameStepper stepper{player, 0.0};
};

TEST_F(ReportBatchTest, ErrorsBeforeTheFifthTickGoOutAsOneBodyInOrder) {
  Logger::LogError("first");
  Logger::LogError("second {0}", 2);
  Logger::LogError("third");
  // Four ticks only count and leave all 3 lines queued. The fifth empties the queue at once,
  // before the server has answered.
  Ticks(4);
  EXPECT_TRUE(Logger::canTakeError());
  EXPECT_EQ(Logger::pendingErrorCount(), 3u);
  Ticks(1);
  EXPECT_FALSE(Logger::canTakeError());
  EXPECT_EQ(Logger::pendingErrorCount(), 0u);
  ASSERT_TRUE(WaitRequests(1));
  ASSERT_TRUE(WaitIdle());

  const auto requests = server.requestsTo("/report");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  // The separator follows the last line too; MessagesOfBody relies on that to split a body.
  EXPECT_EQ(requests[0].body, Line("first") + " | \n" + Line("second 2") + " | \n" + Line("third") + " | \n");
}

TEST_F(ReportBatchTest, NothingGoesOutWhilePostInFlight) {
  // The delay holds the first post open through the ten ticks below, so due ticks really do meet a
  // post in flight.
  server.Delay("/report", std::chrono::milliseconds(1500));
  Logger::LogError("a");
  Ticks(5);
  ASSERT_TRUE(WaitRequests(1));
  Logger::LogError("b");
  Logger::LogError("c");
  Ticks(10);  // two more due ticks while the first post is unanswered
  EXPECT_EQ(server.requestsTo("/report").size(), 1u);
  EXPECT_FALSE(Logger::canTakeError());
  EXPECT_EQ(Logger::pendingErrorCount(), 2u);

  ASSERT_TRUE(WaitIdle());
  server.ClearFaults();
  EXPECT_EQ(server.requestsTo("/report").size(), 1u);
  // With 5 + 10 ticks gone, four more fall short of a due tick, so b and c stay queued although
  // the state is idle again.
  Ticks(4);
  EXPECT_EQ(Logger::pendingErrorCount(), 2u);
  Ticks(1);  // the first due tick after the completion sends everything queued meanwhile
  ASSERT_TRUE(WaitRequests(2));
  EXPECT_EQ(Bodies(0), Messages{"a"});
  EXPECT_EQ(Bodies(1), (Messages{"b", "c"}));
}

TEST_F(ReportBatchTest, AnEmptyQueueSendsNothingAndStaysIdle) {
  // Five due ticks pass with nothing queued; none of them may start an empty post.
  Ticks(25);
  EXPECT_TRUE(Logger::canTakeError());
  stepper.Step(3);
  EXPECT_EQ(server.requestCount(), 0u);
  // Still counting: an error then goes out on the next due tick.
  Logger::LogError("late");
  Ticks(5);
  ASSERT_TRUE(WaitRequests(1));
  EXPECT_EQ(Bodies(0), Messages{"late"});
}

TEST_F(ReportBatchTest, AFailedPostLosesItsBatchAndFreesTheState) {
  // A loopback port that is bound but not listening refuses every connection while the socket lives.
  const int bound = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(bound, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still zero from the initialiser, so bind picks a free one and getsockname reads
  // back which.
  ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/report";
  // Closes the socket on each exit from here on, early ASSERT returns included. It has to stay
  // open through both cases, or another process could take the port and answer.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{bound};
  struct Case {
    const char* name;
    std::string url;
    bool failWith500;
  };
  const Case cases[] = {{"server error", server.url("/report"), true}, {"connection refused", refusedUrl, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an empty record, so a request found later cannot stem from the case
    // before.
    server.ClearRequests();
    if (c.failWith500) server.FailPath("/report", 500, 1);
    URLSetting::REPORT_ERROR_URL = c.url;
    Logger::LogError("lost");
    Ticks(5);
    ASSERT_TRUE(WaitIdle());
    // The failed batch is not put back in the queue. The helper call below confirms it: "next"
    // must travel alone, without "lost".
    EXPECT_EQ(Logger::pendingErrorCount(), 0u);

    URLSetting::REPORT_ERROR_URL = server.url("/report");
    ExpectNextBatchGoesOut();
  }
}

TEST_F(ReportBatchTest, AHostileEndpointCostsItsBatchOnlyAndTheNextBatchGoesOut) {
  testing_support::ScopedWebLimits limits;
  using Mode = testing_support::HttpTestServer::Mode;
  const Mode modes[] = {Mode::EndlessBody, Mode::SilentAfterHeaders, Mode::Drip, Mode::HugeHeaders, Mode::RedirectLoop};
  for (const Mode mode : modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    server.ClearRequests();
    server.Hostile("/report", mode);
    Logger::LogError("lost");
    Ticks(5);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Logger::pendingErrorCount(), 0u);

    // The next batch goes to the same path, so the hostile mode has to be lifted first.
    server.ClearFaults();
    ExpectNextBatchGoesOut();
  }
}

TEST_F(ReportBatchTest, WithoutAnAddressTheLinesWaitAndTheStateStaysIdle) {
  URLSetting::REPORT_ERROR_URL.clear();
  Logger::LogError("kept");
  // Two due ticks pass without an address; they neither take the line nor mark a post as in
  // flight.
  Ticks(10);
  EXPECT_TRUE(Logger::canTakeError());
  EXPECT_EQ(Logger::pendingErrorCount(), 1u);
  stepper.Step(3);
  EXPECT_EQ(server.requestCount(), 0u);

  URLSetting::REPORT_ERROR_URL = server.url("/report");
  Ticks(5);
  ASSERT_TRUE(WaitRequests(1));
  EXPECT_EQ(Bodies(0), Messages{"kept"});
}

TEST_F(ReportBatchTest, AFullQueueKeepsTheOldestAndCountsWhatItDrops) {
  URLSetting::REPORT_ERROR_URL.clear();
  // Three more than the queue holds: n0 up to the limit are kept, and the last three are refused
  // and counted.
  const int total = static_cast<int>(Logger::MAX_ERROR_COUNT) + 3;
  for (int i = 0; i < total; ++i) Logger::LogError("n{0}", i);
  EXPECT_EQ(Logger::pendingErrorCount(), Logger::MAX_ERROR_COUNT);
  EXPECT_EQ(Logger::droppedErrorCount(), 3u);

  URLSetting::REPORT_ERROR_URL = server.url("/report");
  Ticks(5);
  ASSERT_TRUE(WaitRequests(1));
  const Messages sent = Bodies(0);
  // One entry more than the limit, because the note about dropped reports is added to the batch
  // without taking a place in the queue.
  ASSERT_EQ(sent.size(), Logger::MAX_ERROR_COUNT + 1);
  EXPECT_EQ(sent.front(), "n0");
  EXPECT_EQ(sent[Logger::MAX_ERROR_COUNT - 1], "n" + std::to_string(Logger::MAX_ERROR_COUNT - 1));
  EXPECT_EQ(sent.back(), "Logger: report queue full, 3 error reports dropped");

  // The note goes out once; the total stays readable.
  ASSERT_TRUE(WaitIdle());
  Logger::LogError("after");
  Ticks(5);
  ASSERT_TRUE(WaitRequests(2));
  EXPECT_EQ(Bodies(1), Messages{"after"});
  EXPECT_EQ(Logger::droppedErrorCount(), 3u);
}

TEST_F(ReportBatchTest, TheHelperTicksOncePerSecond) {
  Logger::LogError("timed");
  // Frames of 0.25 s now move the helper's own timer. At 4.5 s four ticks have passed and the line
  // still waits; by 5.5 s the fifth has taken it. The half seconds keep both checks away from the
  // frame in which a tick falls.
  stepper.set_step(0.25);
  stepper.StepUntil([] { return engine::Time::time() >= 4.5; });
  EXPECT_TRUE(Logger::canTakeError());
  EXPECT_EQ(Logger::pendingErrorCount(), 1u);
  stepper.StepUntil([] { return engine::Time::time() >= 5.5; });
  EXPECT_EQ(Logger::pendingErrorCount(), 0u);
  // Scaled time stands still again, so the helper adds no ticks during the wait for the request.
  stepper.set_step(0.0);
  ASSERT_TRUE(WaitRequests(1));
  EXPECT_EQ(Bodies(0), Messages{"timed"});
}

TEST_F(ReportBatchTest, ReportsFromOtherThreadsWhileBatchesGoOut) {
  constexpr int kThreads = 4;
  constexpr int kEach = 100;
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &finished] {
      for (int i = 0; i < kEach; ++i) Logger::LogError("t{0} #{1}", t, i);
      finished.fetch_add(1);
    });
  // Each pass is one tick and one frame, so batches leave and finish while the producers are still
  // adding lines.
  while (finished.load() < kThreads) {
    Ticks(1);
    stepper.Step();
  }
  for (std::thread& th : threads) th.join();
  // No new lines arrive after the joins. Waiting for idle comes first because a due tick during a
  // post sends nothing; five ticks then include a due one wherever the counter stands.
  while (Logger::pendingErrorCount() > 0) {
    ASSERT_TRUE(WaitIdle());
    Ticks(5);
  }
  ASSERT_TRUE(WaitIdle());

  Messages got;
  for (const auto& request : server.requestsTo("/report")) {
    const Messages part = MessagesOfBody(request.body);
    got.insert(got.end(), part.begin(), part.end());
  }
  Messages want;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i) want.push_back("t" + std::to_string(t) + " #" + std::to_string(i));
  // The 400 messages are spread over several bodies in no fixed order, so sorted lists are
  // compared; a line lost or sent twice between batches would differ.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

}  // namespace
