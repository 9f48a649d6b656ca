/*
 * Builds a file name in one pass of percent-encoding and falls back to a digest when the result is
 * too long.
 */
#include "framework/Launch/SaveEntryName.h"

#include <openssl/evp.h>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool keptAsIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace

std::string SaveEntryName::For(std::string_view identifier) {
  std::string encoded;
  encoded.reserve(identifier.size() + 8);
  for (const char ch : identifier) {
    // Plain char may be signed; without the cast a byte such as 0xE9 could turn negative and index
    // outside kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (keptAsIs(c)) {
      encoded += ch;
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  // The limit applies before the extension is added: 66 slashes encode to 198 characters and stay,
  // 67 give 201 and are hashed.
  if (encoded.size() > MAX_ENCODED_LENGTH) {
    encoded = "~";
    encoded += sha256Hex(identifier);
  }
  return encoded + ".json";
}
