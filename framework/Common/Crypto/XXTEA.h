// XXTEA: the corrected block TEA cipher with the framework's byte framing.
// Encrypting packs the bytes little-endian into 32-bit words (last word zero-filled) and appends one
// word holding the byte count, so the output is 4 * (ceil(len / 4) + 1) bytes. Decrypting unpacks the
// words and keeps the first L bytes, L being the last word, only when 4n - 7 <= L <= 4n - 4; otherwise
// there is no result (a null ByteArray). Empty input gives empty output both ways. The key is made
// exactly 16 bytes (zero-padded or cut). Text is taken as its UTF-8 bytes.
// The string forms fail with std::invalid_argument on invalid data or Base64. Stateless; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "framework/Common/CustomDataStruct/ByteArray.h"

namespace XXTEA {

class XXTEA {
 public:
  using Bytes = std::span<const std::uint8_t>;
  using ByteArray = CustomDataStruct::ByteArray;
  static constexpr std::uint32_t delta = 0x9E3779B9u;

  static ByteArray Encrypt(Bytes data, Bytes key);
  static ByteArray Encrypt(std::string_view data, Bytes key);
  static ByteArray Encrypt(Bytes data, std::string_view key);
  static ByteArray Encrypt(std::string_view data, std::string_view key);

  static std::string EncryptToBase64String(Bytes data, Bytes key);
  static std::string EncryptToBase64String(std::string_view data, Bytes key);
  static std::string EncryptToBase64String(Bytes data, std::string_view key);
  static std::string EncryptToBase64String(std::string_view data, std::string_view key);

  // Null when the length trailer is out of range.
  static ByteArray Decrypt(Bytes data, Bytes key);
  static ByteArray Decrypt(Bytes data, std::string_view key);
  // Fails on malformed Base64; null when the trailer is out of range.
  static ByteArray DecryptBase64String(std::string_view data, Bytes key);
  static ByteArray DecryptBase64String(std::string_view data, std::string_view key);
  // Fail when there is no result.
  static std::string DecryptToString(Bytes data, Bytes key);
  static std::string DecryptToString(Bytes data, std::string_view key);
  static std::string DecryptBase64StringToString(std::string_view data, Bytes key);
  static std::string DecryptBase64StringToString(std::string_view data, std::string_view key);
};

}  // namespace XXTEA

// The script decoder's spelling of the same namespace.
namespace Xxtea = XXTEA;
