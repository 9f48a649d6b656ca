#include "engine/core/Console.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace engine {

void Console::Write(LogType type, std::string_view text) {
  static std::mutex lock;
  const char* prefix = "";
  switch (type) {
    case LogType::Log: break;
    case LogType::Warning: prefix = "Warning: "; break;
    case LogType::Error: prefix = "Error: "; break;
    case LogType::Exception: prefix = "Exception: "; break;
    case LogType::Assert: prefix = "Assert: "; break;
  }
  std::string line = std::string(prefix) + std::string(text) + "\n";
  std::lock_guard guard(lock);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace engine
