/*
 * Gives tests a scratch directory tied to an object's lifetime, whole-file byte reads and writes,
 * and the source and build roots, where an environment variable, looked up on each call, wins over
 * the compiled-in path.
 */
#include "tests/common/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "veldrin-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern names the real folder only after this call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Passing ec keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path SourceDir() {
  if (const char* dir = std::getenv("VELDRIN_SOURCE_DIR")) return dir;
  return VELDRIN_TEST_SOURCE_DIR;
}

std::filesystem::path BinaryDir() {
  if (const char* dir = std::getenv("VELDRIN_BINARY_DIR")) return dir;
  return VELDRIN_TEST_BINARY_DIR;
}

}  // namespace testing_support
