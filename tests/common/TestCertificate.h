// TestCertificate: a fresh self-signed TLS certificate for 127.0.0.1 (subject alternative name
// IP:127.0.0.1, EC P-256 key, valid for a day), written as PEM files into a folder, for https servers in
// tests. The certificate is its own authority: trust certPath() to accept the server. Throws
// std::runtime_error when OpenSSL fails.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class TestCertificate {
 public:
  explicit TestCertificate(const std::filesystem::path& folder);
  std::string certPath() const { return cert_.string(); }
  std::string keyPath() const { return key_.string(); }

 private:
  std::filesystem::path cert_;
  std::filesystem::path key_;
};

}  // namespace testing_support
