#include "framework/Common/Logger.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <mutex>
#include <vector>

namespace {
std::mutex g_errorLock;
std::vector<std::string> g_errorList;
}  // namespace

void Logger::Log(std::string_view s) {
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  std::cerr << stamp << " -- " << s << '\n';
}

void Logger::LogError(std::string_view s) {
  if (s.empty()) return;
  std::lock_guard lock(g_errorLock);
  g_errorList.emplace_back(s);
}
