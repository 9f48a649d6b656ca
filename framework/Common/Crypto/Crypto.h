// Crypto: the crypto conveniences the scripts need: MD5 in hex, AES-CBC of text with a text key, and
// XXTEA with Base64 output. Text is UTF-8 both ways.
// AES: cipher-block chaining, zero padding (the last block is filled with zero bytes and nothing is
// removed on decryption, so a decoded text ends with its padding as U+0000 characters), the key's UTF-8
// bytes at their own length (16, 24 or 32 select AES-128/192/256), and the initialisation vector from
// the build setting kAesIv (16 ASCII characters) for every message. aesEncode and aesDecode fail with
// std::invalid_argument for a key of another length, input that is not Base64, or a cipher text whose
// length is not a multiple of 16. Stateless; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace CRYPTO {

class Crypto {
 public:
  using Bytes = std::span<const std::uint8_t>;

  static std::string encryptXXTEA(Bytes data, Bytes key);
  static std::string encryptXXTEA(std::string_view data, Bytes key);
  static std::string encryptXXTEA(Bytes data, std::string_view key);
  static std::string encryptXXTEA(std::string_view data, std::string_view key);

  // 32 lower-case hex digits.
  static std::string md5(std::string_view msg);
  // Base64 of the cipher text.
  static std::string aesEncode(std::string_view cInputString, std::string_view cKey);
  static std::string aesDecode(std::string_view cInputString, std::string_view cKey);
};

}  // namespace CRYPTO
