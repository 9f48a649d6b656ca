/*
 * Derives stored script names by hashing a path with a salt, and passes script bytes to XXTEA for
 * encoding and decoding. The short overloads supply the build's salt and key.
 */
#include "framework/AssetBundles/CoreUtility.h"

#include <openssl/evp.h>

#include "VeldrinSettings.h"
#include "framework/Common/Crypto/XXTEA.h"

namespace CoreLib {

std::string CoreUtility::pathMapper(std::string_view str) { return pathMapper(str, veldrin::settings::kScriptSalt); }

std::string CoreUtility::pathMapper(std::string_view str, std::string_view salt) {
  std::string joined;
  joined.reserve(str.size() + salt.size());
  // The path goes before the salt; another order would give names that no longer match those
  // already stored.
  joined.append(str).append(salt);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(joined.data(), joined.size(), digest, &len, EVP_md5(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(32, '0');
  for (unsigned i = 0; i < 16; ++i) {
    // High half first: byte 0x3f is written as "3" then "f", so 16 bytes fill the 32 characters.
    out[2 * i] = kDigits[digest[i] >> 4];
    out[2 * i + 1] = kDigits[digest[i] & 15];
  }
  return out;
}

CustomDataStruct::ByteArray CoreUtility::coreDecode(std::span<const std::uint8_t> data) {
  return coreDecode(data, veldrin::settings::kScriptKey);
}

CustomDataStruct::ByteArray CoreUtility::coreDecode(std::span<const std::uint8_t> data, std::string_view key) {
  return XXTEA::XXTEA::Decrypt(data, key);
}

// Decoding needs the same key that was given here.
CustomDataStruct::ByteArray CoreUtility::coreEncode(std::span<const std::uint8_t> data, std::string_view key) {
  return XXTEA::XXTEA::Encrypt(data, key);
}

}  // namespace CoreLib
