// A program started by a test, with its standard output and error going to one file, which the test
// can signal (a kill at a chosen moment) and wait for. The destructor kills and reaps a child that is
// still running. Not copyable; one thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class ChildProcess {
 public:
  // Starts `argv` (argv[0] a path); the output goes to `outputFile` (truncated). False when it could not.
  bool Start(const std::vector<std::string>& argv, const std::filesystem::path& outputFile);
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  bool running();
  void Signal(int signal);
  // Waits at most `limit` for the child to end; its exit status, 128 + the signal that ended it, or
  // nothing when it is still running.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  std::string Output() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path output_;
};

}  // namespace e2e
