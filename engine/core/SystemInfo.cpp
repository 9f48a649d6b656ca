#include "engine/core/SystemInfo.h"

#include <openssl/evp.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>

namespace engine {

namespace {
struct State {
  std::mutex lock;
  std::optional<std::string> model;
  std::optional<std::string> id;
};
// Constructed on first use, so it is ready even if called during another file's static
// initialisation.
State& S() {
  static State s;
  return s;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string ReadFirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  return Trim(line);
}

std::string HostName() {
  char buf[256] = {};
  // Passing one byte less than the zeroed buffer holds keeps a terminator in place even if the
  // name is cut short.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::string Sha1Hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha1(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    // High nibble first: byte 0x3a appends '3', then 'a', so SHA-1's 20 bytes give 40 digits.
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

std::string ComputeId() {
  std::string raw = ReadFirstLine("/etc/machine-id");
  if (raw.empty()) raw = ReadFirstLine("/var/lib/dbus/machine-id");
  if (raw.empty()) raw = HostName();
  // The prefix is part of the hashed text; changing it changes the identifier of every machine.
  return Sha1Hex("veldrin-device:" + raw);
}
}  // namespace

std::string SystemInfo::deviceModel() {
  {
    std::lock_guard g(S().lock);
    if (S().model) return *S().model;
  }
  // Computed outside the lock and separate from the override, so clearing the override brings this
  // value back.
  static const std::string model = [] {
    std::string m = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name");
    return m.empty() ? std::string("PC") : m;
  }();
  return model;
}

std::string SystemInfo::deviceUniqueIdentifier() {
  {
    std::lock_guard g(S().lock);
    if (S().id) return *S().id;
  }
  static const std::string id = ComputeId();
  return id;
}

std::string SystemInfo::deviceName() { return HostName(); }

std::string SystemInfo::operatingSystem() {
  utsname u{};
  if (uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release;
}

void SystemInfo::set_deviceModel(std::optional<std::string> model) {
  std::lock_guard g(S().lock);
  S().model = std::move(model);
}

void SystemInfo::set_deviceUniqueIdentifier(std::optional<std::string> id) {
  std::lock_guard g(S().lock);
  S().id = std::move(id);
}

}  // namespace engine
