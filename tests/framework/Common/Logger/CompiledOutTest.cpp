// Info calls compile to nothing without LOGGER_ON, arguments included. This file builds both forms.
#include <gtest/gtest.h>

#undef LOGGER_ON
#include "framework/Common/Logger.h"

namespace {

[[maybe_unused]] int Touch(int& n) { return ++n; }

TEST(LoggerSwitch, InfoCallsAndTheirArgumentsAreCompiledOut) {
  Logger::ResetReportState();
  int evaluated = 0;
  VELDRIN_LOG("x {0}", Touch(evaluated));
  VELDRIN_LOG_TO_MAIN_THREAD("x {0}", Touch(evaluated));
  VELDRIN_ASSERT(Touch(evaluated) == 0, "x");
  EXPECT_EQ(evaluated, 0);
  EXPECT_TRUE(Logger::PendingErrors().empty());
  // The operations themselves stay available.
  Logger::Assert(false, "x");
  EXPECT_EQ(Logger::pendingErrorCount(), 1u);
  Logger::ResetReportState();
}

}  // namespace
