/*
 * Pins the exact text of a report line: the context fields in front, the formatted message, and
 * the blank that closes it. Most checks make one logger call, take the single pending line and
 * compare it with the expected text, while warnings and passing asserts must leave nothing
 * pending. Context values and the pending list belong to the logger as a whole, so the fixture
 * resets them before and after its tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SystemInfo.h"
#include "framework/Common/Logger.h"
#include "tests/framework/Common/Logger/ReportText.h"

// Named, not inlined and not a tail call, so the trace shows it by name.
namespace stack_probe {
__attribute__((noinline)) void ReportFromHere() {
  Logger::LogStackTrace("where");
  // A statement after the call keeps it from being the last thing the function does, so this frame
  // is still on the stack when the trace is taken.
  asm volatile("");
}
}  // namespace stack_probe

namespace {

class ReportLineTest : public ::testing::Test {
 protected:
  void SetUp() override { Logger::ResetReportState(); }
  void TearDown() override { Logger::ResetReportState(); }

  static std::string Device() {
    return engine::SystemInfo::deviceModel() + "/" + engine::SystemInfo::deviceUniqueIdentifier();
  }
  static std::string Line(const std::string& message) { return report_text::Line(message); }
  // Takes the one pending line and resets the logger, so that the next case starts empty. The
  // local vector is separate from the logger's list and survives the reset. With no line pending
  // the check fails and an empty string is returned, so front() is not called on an empty vector.
  static std::string OnlyPending() {
    const std::vector<std::string> lines = Logger::PendingErrors();
    EXPECT_EQ(lines.size(), 1u);
    Logger::ResetReportState();
    return lines.empty() ? "" : lines.front();
  }
};

TEST_F(ReportLineTest, DefaultContextAndMessageFormatting) {
  struct Case {
    const char* name;
    void (*report)();
    std::string message;
  };
  const Case cases[] = {
      {"literal", [] { Logger::LogError("boom"); }, "boom"},
      {"placeholder without arguments stays", [] { Logger::LogError("value {0} {1}"); }, "value {0} {1}"},
      {"one argument", [] { Logger::LogError("value {0} {1}", 7); }, "value 7 {1}"},
      {"arguments are not formatted again", [] { Logger::LogError("{0}", "{8} {{0}}"); }, "{8} {{0}}"},
      {"template placeholders in the text stay", [] { Logger::LogError("{8}{7}"); }, "{8}{7}"},
      {"null text argument", [] { Logger::LogError("[{0}]", static_cast<const char*>(nullptr)); }, "[]"},
      {"assert failed", [] { Logger::Assert(false, "hp {0}", -1); }, "Assert failed! Message:\nhp -1"},
      {"assert failed, no arguments", [] { Logger::Assert(false, "hp {0}"); }, "Assert failed! Message:\nhp {0}"},
  };
  for (const Case& c : cases) {
    c.report();
    EXPECT_EQ(OnlyPending(), Line(c.message)) << c.name;
  }
}

TEST_F(ReportLineTest, ContextFieldsFillTheirPlaces) {
  Logger::set_clientVerstion("1.2.3");
  Logger::set_loginUid("u42");
  Logger::set_localIP("10.0.0.7");
  Logger::set_platName("android");
  Logger::set_platChannel("taptap");
  Logger::set_sceneName("Battle");
  Logger::set_DEBUG_BUILD_VER("B7");
  Logger::LogError("x");
  EXPECT_EQ(OnlyPending(),
            "clientversion:1.2.3 uid: u42 device:" + Device() +
                " ip:10.0.0.7 platname:android platChannel:taptap scenename:Battle debug_build_ver:B7 \n x ");
  // Reset brings the defaults back.
  EXPECT_EQ(Logger::sceneName(), "Launch");
  EXPECT_EQ(Logger::platChannel(), "outnet");
}

TEST_F(ReportLineTest, WhatQueuesNothing) {
  Logger::Assert(true, "fine {0}", 1);
  Logger::Assert(true, "fine");
  Logger::LogWarning("warned {0}", 1);
  Logger::LogWarning("warned");
  EXPECT_TRUE(Logger::PendingErrors().empty());
}

TEST_F(ReportLineTest, StackTraceFollowsTheText) {
  stack_probe::ReportFromHere();
  const std::string line = OnlyPending();
  // Line() ends with the closing blank, but in a trace the frames come before that blank, so the
  // head is compared without its last character.
  const std::string head = Line("where\r\n");
  ASSERT_GT(line.size(), head.size());
  EXPECT_EQ(line.substr(0, head.size() - 1), head.substr(0, head.size() - 1));
  // After the text: one " method\r\n" line per frame (no file part here), then the closing blank;
  // the caller is among the frames, by name.
  const std::string frames = line.substr(head.size() - 1, line.size() - head.size());
  ASSERT_FALSE(frames.empty());
  for (std::size_t at = 0; at < frames.size();) {
    const std::size_t end = frames.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << frames.substr(at);
    EXPECT_EQ(frames[at], ' ');
    // At least one character must stand between the leading blank and the line end, so an empty
    // method name fails.
    EXPECT_GT(end, at + 1);
    at = end + 2;
  }
  // The added line break lets the first frame match the same pattern as the later ones.
  EXPECT_NE(("\n" + frames).find("\n stack_probe::ReportFromHere()\r\n"), std::string::npos) << frames;
}

TEST(LoggerFigures, UseMemoryInWholeMebibytes) {
  EXPECT_EQ(Logger::useMemory(0), "0 mb");
  // 5.5 MiB is cut to 5, not rounded; the next value is 3 GiB, which is 3 * 1024 = 3072 MiB.
  EXPECT_EQ(Logger::useMemory(5 * 1024 * 1024 + 512 * 1024), "5 mb");
  EXPECT_EQ(Logger::useMemory(std::uint64_t(3) << 30), "3072 mb");
  EXPECT_EQ(Logger::useTime(), 0);
  EXPECT_EQ(Logger::Format("a{0}", {}), "a{0}");
  const std::string args[] = {"b"};
  EXPECT_EQ(Logger::Format("a{0}", args), "ab");
}

}  // namespace
