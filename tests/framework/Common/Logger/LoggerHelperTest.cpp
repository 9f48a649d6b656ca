/*
 * Checks the path from log calls to pending reports: error entries become report lines, info
 * entries do not, and entries sent to the main thread wait until the player steps a frame. The
 * context and pending list belong to the logger as a whole, so the fixture resets them around its
 * tests. Comparisons strip the context from each line and look at the message alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Console.h"
#include "engine/core/Player.h"
#include "engine/core/SystemInfo.h"
#include "framework/Common/Logger.h"
#include "framework/Common/LoggerHelper.h"
#include "framework/Common/URLSetting.h"
#include "tests/framework/Common/Logger/ReportText.h"

namespace {

std::vector<std::string> PendingMessages() {
  std::vector<std::string> out;
  for (const std::string& line : Logger::PendingErrors()) out.push_back(report_text::MessageOf(line));
  return out;
}

class LoggerHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logger::ResetReportState();
    URLSetting::REPORT_ERROR_URL.clear();
    engine::Console::set_printing(false);  // the info entries below would fill the test output
    helper = LoggerHelper::Instance();
  }
  void TearDown() override {
    engine::Console::set_printing(true);
    Logger::ResetReportState();
  }

  engine::Player player;
  LoggerHelper* helper = nullptr;
};

TEST_F(LoggerHelperTest, MainThreadEntriesBecomeReportsOnTheNextFrame) {
  LoggerHelper::LogToMainThread(LOG_TYPE::LOG, "just info");
  // Text handed over directly is not formatted, so its {0} survives; the Logger call below turns
  // its own {0} into 5.
  LoggerHelper::LogToMainThread(LOG_TYPE::LOG_ERR, "raw {0}");
  Logger::LogErrorToMainThread("formatted {0}", 5);
  Logger::LogToMainThread("info {0}", 6);
  EXPECT_TRUE(Logger::PendingErrors().empty());
  player.Step();
  EXPECT_EQ(PendingMessages(), (std::vector<std::string>{"raw {0}", "formatted 5"}));
  // An entry leaves the queue when it is taken: a second frame keeps the count at 2 instead of
  // adding the same two again.
  player.Step();
  EXPECT_EQ(Logger::pendingErrorCount(), 2u);
}

TEST_F(LoggerHelperTest, EngineErrorsAndExceptionsAreForwardedOnce) {
  // A helper made again after DestroySelf must not attach a second handler.
  helper->DestroySelf();
  player.Step();
  helper = LoggerHelper::Instance();
  struct Case {
    engine::LogType kind;
    bool reported;
  };
  const Case cases[] = {
      {engine::LogType::Log, false},   {engine::LogType::Warning, false},  {engine::LogType::Error, true},
      {engine::LogType::Assert, true}, {engine::LogType::Exception, true},
  };
  for (const Case& c : cases) {
    // Clears the previous row's report, so a second handler would show up as two messages in this
    // row.
    Logger::ResetReportState();
    engine::Console::Write(c.kind, "went wrong", "at Frame()\nat Main()");
    if (c.reported) {
      EXPECT_EQ(PendingMessages(), (std::vector<std::string>{"went wrong \nat Frame()\nat Main()"}))
          << static_cast<int>(c.kind);
    } else {
      EXPECT_TRUE(Logger::PendingErrors().empty()) << static_cast<int>(c.kind);
    }
  }
}

TEST_F(LoggerHelperTest, DisposeDropsWhatWasNotTakenYet) {
  LoggerHelper::LogToMainThread(LOG_TYPE::LOG_ERR, "never reported");
  helper->DestroySelf();
  player.Step();
  LoggerHelper::Instance();
  player.Step();
  EXPECT_TRUE(Logger::PendingErrors().empty());
}

#ifdef LOGGER_ON
TEST_F(LoggerHelperTest, InfoCallsAreCompiledInWithTheSwitch) {
  int evaluated = 0;
  // The condition raises evaluated to 1, and 1 == 0 is false, so this reports; the next line
  // raises it to 2 without queuing anything.
  VELDRIN_ASSERT(++evaluated == 0, "checked {0}", 1);
  VELDRIN_LOG("value {0}", ++evaluated);
  EXPECT_EQ(evaluated, 2);
  EXPECT_EQ(PendingMessages(), (std::vector<std::string>{"Assert failed! Message:\nchecked 1"}));
}
#endif

TEST_F(LoggerHelperTest, ReportsFromManyThreadsArriveWhole) {
  constexpr int kThreads = 4;
  constexpr int kEach = 60;
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &finished] {
      for (int i = 0; i < kEach; ++i) {
        Logger::LogError("direct {0}/{1}", t, i);
        Logger::LogErrorToMainThread("marshaled {0}/{1}", t, i);
        LoggerHelper::LogToMainThread(LOG_TYPE::LOG, "info");
        // Changes the context while other threads build reports; the uid lies before the message
        // and so drops out of the comparison.
        Logger::set_loginUid("uid" + std::to_string(i));
      }
      finished.fetch_add(1);
    });
  }
  // The main thread keeps stepping frames (and so draining) while the producers run.
  while (finished.load() < kThreads) player.Step(0);
  for (std::thread& th : threads) th.join();
  // Takes entries queued after the last drain in the loop, which can end while some are still
  // waiting.
  player.Step(0);

  std::vector<std::string> got = PendingMessages();
  std::vector<std::string> want;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i) {
      want.push_back("direct " + std::to_string(t) + "/" + std::to_string(i));
      want.push_back("marshaled " + std::to_string(t) + "/" + std::to_string(i));
    }
  // Threads interleave freely, so order is not compared; 4 threads times 60 rounds times 2 errors
  // gives 480 messages.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

}  // namespace
