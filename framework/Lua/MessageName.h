// MessageName: event-name constants for the scripts (exported as host.MessageName).
#pragma once

class MessageName {
 public:
  static constexpr const char* MN_TEST_MSG = "TestMsg";
};
