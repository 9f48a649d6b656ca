// The command line of `veldrin run`: a repeated option takes its last value, so arguments after a
// wrapper's defaults override them.
#include <gtest/gtest.h>

#include <string>

#include "tools/veldrin/RunOptions.h"

namespace {

using veldrin_tool::RunOptions;

RunOptions Parse(const std::string& line) {
  CLI::App app;
  RunOptions o;
  veldrin_tool::AddRunOptions(app, o);
  app.parse(line, false);
  return o;
}

TEST(RunOptions, RepeatedOptionsTakeTheLastValue) {
  EXPECT_EQ(Parse("--rate 1 --rate 0").rate, 0);
  EXPECT_EQ(Parse("--rate 0 --rate 30").rate, 30);
  EXPECT_EQ(Parse("--frames 5 --frames 3").frames, 3);
  EXPECT_EQ(Parse("--frames 3 --frames 0").frames, 0);
  EXPECT_EQ(Parse("--persistent /tmp/a --persistent '/tmp/b c'").persistent, "/tmp/b c");
  EXPECT_EQ(Parse("--max-retries 2 --max-retries 0").maxRetries, 0);
  EXPECT_EQ(Parse("--non-interactive --max-retries 0 --max-retries 4").maxRetries, 4);
  // The last value is still checked.
  EXPECT_THROW(Parse("--rate 1 --rate -1"), CLI::ValidationError);
}

}  // namespace
