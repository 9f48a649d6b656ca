// Reads a whole file for the script modules' file functions. Answers false when the file cannot be
// opened or a read fails (a directory, an I/O error); never throws for those. Any thread.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace luabind::detail {
inline bool ReadWholeFile(const char* path, std::string& out) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path, "rb"), &std::fclose);
  if (!f) return false;
  out.clear();
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.append(buf, n);
  return !std::ferror(f.get());
}
}  // namespace luabind::detail
