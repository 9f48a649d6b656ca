// Runs a shell command line and collects what it prints, for the tests that start the built tools.
#pragma once

#include <string>

namespace testing_support {

struct CommandOutcome {
  int status = -1;     // the exit status; -1 when the command could not start or was killed by a signal
  int signal = 0;      // the signal that ended it; 0 when it exited
  std::string output;  // its standard output (append " 2>&1" to the command to collect stderr too)
};

// Runs `command` through /bin/sh and waits for it to end.
CommandOutcome RunCommand(const std::string& command);

}  // namespace testing_support
