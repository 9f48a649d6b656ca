/*
 * Converts 16-byte hashes to and from hexadecimal text and computes them through OpenSSL. Text and
 * bytes run in the same order, high digit first, so Parse restores the value that ToString wrote.
 */
#include "engine/assets/Hash128.h"

#include <openssl/evp.h>

namespace engine {

bool Hash128::isValid() const {
  for (auto b : bytes) {
    if (b != 0) return true;
  }
  return false;
}

std::string Hash128::ToString() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (auto b : bytes) {
    // The upper four bits come first: 0xA7 becomes "a7".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::optional<Hash128> Hash128::Parse(std::string_view hex) {
  if (hex.size() != 32) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Hash128 h;
  for (std::size_t i = 0; i < 16; ++i) {
    int hi = nibble(hex[2 * i]);
    int lo = nibble(hex[2 * i + 1]);
    // nibble answers -1 for a character that is no hexadecimal digit, and one such character
    // rejects the whole text.
    if (hi < 0 || lo < 0) return std::nullopt;
    h.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return h;
}

Hash128 Hash128::Compute(std::span<const std::uint8_t> data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  Hash128 h;
  for (std::size_t i = 0; i < 16; ++i) h.bytes[i] = digest[i];
  return h;
}

}  // namespace engine
