/*
 * Captures a shell command's standard output through popen, then splits the status from pclose
 * into an exit status and a signal.
 */
#include "tests/common/Command.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace testing_support {

CommandOutcome RunCommand(const std::string& command) {
  CommandOutcome o;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return o;
  std::array<char, 4096> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) o.output.append(buf.data(), n);
  const int raw = pclose(p);
  // Keeps the output already read, with status -1 and signal 0.
  if (raw == -1) return o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  return o;
}

}  // namespace testing_support
