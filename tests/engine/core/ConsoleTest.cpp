/*
 * Checks that console lines reach their listeners with the right kind, stack and thread, and that
 * printed lines are stripped of terminal controls. The fixture turns printing off and collects
 * what its listener hears, undoing both after each test. The terminal tests stand outside the
 * fixture: one calls the filter directly, the other redirects the real stderr to a file and reads
 * back what the console wrote.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Console.h"
#include "engine/core/TerminalText.h"

using namespace engine;

namespace {

struct Heard {
  std::string text;
  std::string stack;
  LogType type;
};

struct ConsoleTest : ::testing::Test {
  // Listeners run on the writer's thread, so the list they append to needs a lock.
  std::mutex lock;
  std::vector<Heard> heard;
  int id = 0;
  void SetUp() override {
    Console::set_printing(false);
    id = Console::AddLogListener([this](std::string_view t, std::string_view s, LogType k) {
      std::lock_guard g(lock);
      heard.push_back({std::string(t), std::string(s), k});
    });
  }
  void TearDown() override {
    // The listener holds a pointer to this fixture and must be gone before the fixture is.
    // Printing is turned on again because the test that reads stderr depends on it.
    Console::RemoveLogListener(id);
    Console::set_printing(true);
  }
};

TEST_F(ConsoleTest, ListenersHearEveryKindWithItsStackTrace) {
  Console::Log("info");
  Console::LogWarning("careful");
  Console::LogError("broken");
  Console::LogException("thrown", "at somewhere\n");
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0].type, LogType::Log);
  EXPECT_EQ(heard[0].stack, "");
  EXPECT_EQ(heard[1].type, LogType::Warning);
  EXPECT_EQ(heard[2].type, LogType::Error);
  EXPECT_FALSE(heard[2].stack.empty()) << "errors carry the caller's stack";
  EXPECT_EQ(heard[3].text, "thrown");
  EXPECT_EQ(heard[3].stack, "at somewhere\n");
}

TEST_F(ConsoleTest, ALineWrittenByAListenerIsNotHeardAgain) {
  const int echo = Console::AddLogListener([](std::string_view t, std::string_view, LogType) {
    Console::LogError(std::string("echo of ") + std::string(t));
  });
  Console::LogError("first");
  Console::RemoveLogListener(echo);
  // The echo line written inside a listener reaches no listener, not even this other one, so the
  // count is 1 and not 2. The later "after" line shows that the block ends with the call.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].text, "first");
  Console::Log("after");
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(ConsoleTest, WritersOnManyThreadsReachTheListenersOnTheirOwnThread) {
  std::mutex idLock;
  std::vector<std::pair<std::string, std::thread::id>> calls;
  const int byThread = Console::AddLogListener([&](std::string_view text, std::string_view, LogType) {
    std::lock_guard g(idLock);
    calls.emplace_back(std::string(text), std::this_thread::get_id());
  });
  std::thread::id ids[4];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value, since the loop changes it while threads start. Each thread
    // writes its own slot of ids, so the array needs no lock.
    threads.emplace_back([&ids, t] {
      ids[t] = std::this_thread::get_id();
      for (int i = 0; i < 50; ++i) Console::Write(LogType::Warning, std::to_string(t));
    });
  }
  // Joining first means that all 200 lines are heard before the listener goes, and that ids is
  // complete before it is read.
  for (auto& th : threads) th.join();
  Console::RemoveLogListener(byThread);
  ASSERT_EQ(calls.size(), 200u);
  for (const auto& [text, threadId] : calls) EXPECT_EQ(threadId, ids[std::stoi(text)]) << text;
  std::lock_guard g(lock);
  EXPECT_EQ(heard.size(), 200u);
}

// Text from a server or a script cannot steer the terminal: controls and escape sequences become '?',
// everything printable (Chinese texts included) stays as it is.
TEST(TerminalText, ReplacesControlsAndEscapeSequencesKeepsPrintableText) {
  // A whole escape sequence becomes one '?', while a malformed UTF-8 sequence gives one per byte.
  // Some literals are split because a hex escape would otherwise swallow the next letter, as in
  // "\x7f" followed by "e"; the one with an embedded NUL needs an explicit length.
  const std::pair<std::string, std::string> cases[] = {
      {"停服维护\n\t十点开服 ok", "停服维护\n\t十点开服 ok"},
      {"a\rb\bc\ad\x7f"
       "e",
       "a?b?c?d?e"},
      {std::string("nul\0x", 5), "nul?x"},
      {"\x1b[2J\x1b[1;31mred\x1b[0m", "??red?"},
      {"\x1b]0;title\x07"
       "after",
       "?after"},
      {"\x1b]8;;http://x\x1b\\link", "?link"},
      {"\x1bPdcs unterminated", "?"},
      {"\x1b(Bx\x1b"
       "c",
       "?x?"},
      {"end\x1b", "end?"},
      {"\xc2\x9b"
       "31m \xc2\x85 \xc2\xa0",
       "?31m ? \xc2\xa0"},  // C1 controls; U+00A0 is printable
      {"\xff\xfe bad \xe4\xb8 \xc0\xaf \xed\xa0\x80", "?? bad ?? ?? ???"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(engine::TerminalText(in), out) << in;
}

TEST(TerminalText, TheConsolePrintsLinesThroughIt) {
  char path[] = "/tmp/console-XXXXXX";
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  // Text still buffered must go to the old stderr; the flush after the log call likewise gets the
  // line into the file before stderr is switched back.
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(file, STDERR_FILENO);
  Console::LogError("from the server: \x1b[2Jcleared\r");
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  char buf[256] = {};
  // The duplicated descriptor shares its offset with this one, which now stands after the written
  // text. pread at offset 0 ignores that, where a plain read would find nothing.
  const ssize_t n = ::pread(file, buf, sizeof buf - 1, 0);
  ::close(file);
  ::unlink(path);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "Error: from the server: ?cleared?\n");
}

}  // namespace
