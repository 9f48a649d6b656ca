// A temporary folder owned by one test: created empty, removed with everything in it on destruction.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// Whole-file helpers for fixtures.
void WriteFile(const std::filesystem::path& file, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& file);

// The source tree's root (for fixtures under demo/ or tests/): $VELDRIN_SOURCE_DIR, else the tree
// this build was configured from.
std::filesystem::path SourceDir();
// The build folder (for the built tools): $VELDRIN_BINARY_DIR, else this build's own.
std::filesystem::path BinaryDir();

}  // namespace testing_support
