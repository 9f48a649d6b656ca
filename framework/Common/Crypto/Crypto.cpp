/*
 * Turns text and keys into the forms the ciphers and the digest take, and their results into hex,
 * Base64 or text. The AES pair mirrors itself: encoding zero-fills, encrypts and then applies
 * Base64, while decoding undoes Base64, decrypts and keeps the fill. Both share one block routine
 * that differs only in its direction flag. The XXTEA calls are passed straight on.
 */
#include "framework/Common/Crypto/Crypto.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "VeldrinSettings.h"
#include "framework/Common/Crypto/Base64.h"
#include "framework/Common/Crypto/XXTEA.h"
#include "framework/Common/Utf8.h"

namespace CRYPTO {

namespace {

using Bytes = std::span<const std::uint8_t>;

Bytes AsBytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

const EVP_CIPHER* CipherFor(std::size_t keyLength) {
  switch (keyLength) {
    case 16:
      return EVP_aes_128_cbc();
    case 24:
      return EVP_aes_192_cbc();
    case 32:
      return EVP_aes_256_cbc();
    default:
      throw std::invalid_argument("The AES key must be 16, 24 or 32 bytes long.");
  }
}

// Runs whole 16-byte blocks through AES-CBC without padding of its own.
std::vector<std::uint8_t> Aes(Bytes input, std::string_view key, bool encrypt) {
  const EVP_CIPHER* cipher = CipherFor(key.size());
  const std::string_view iv = veldrin::settings::kAesIv;
  // EVP_CipherInit_ex receives bare pointers for key and vector and reads as many bytes as the
  // cipher demands, so both lengths must be checked before the call.
  if (iv.size() != 16) throw std::invalid_argument("The AES initialisation vector setting must be 16 bytes long.");
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::vector<std::uint8_t> out(input.size() + 16);
  int n1 = 0, n2 = 0;
  // The order matters: padding is switched off on an initialised context and before any data goes
  // in. The first failing step short-circuits the rest, a null context included, and the smart
  // pointer frees the context on every exit.
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), cipher, nullptr, AsBytes(key).data(), AsBytes(iv).data(), encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), out.data(), &n1, input.data(), static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1) {
    throw std::runtime_error("The AES operation failed.");
  }
  out.resize(static_cast<std::size_t>(n1) + static_cast<std::size_t>(n2));
  return out;
}

}  // namespace

std::string Crypto::encryptXXTEA(Bytes data, Bytes key) { return XXTEA::XXTEA::EncryptToBase64String(data, key); }
std::string Crypto::encryptXXTEA(std::string_view data, Bytes key) {
  return XXTEA::XXTEA::EncryptToBase64String(data, key);
}
std::string Crypto::encryptXXTEA(Bytes data, std::string_view key) {
  return XXTEA::XXTEA::EncryptToBase64String(data, key);
}
std::string Crypto::encryptXXTEA(std::string_view data, std::string_view key) {
  return XXTEA::XXTEA::EncryptToBase64String(data, key);
}

std::string Crypto::md5(std::string_view msg) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(msg.data(), msg.size(), digest, &len, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("The MD5 digest failed.");
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * len);
  for (unsigned int i = 0; i < len; ++i) {
    // High nibble first, so a byte 0x0A becomes "0a" and leading zeros are kept.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string Crypto::aesEncode(std::string_view cInputString, std::string_view cKey) {
  // Called only for its exception: a bad key length is reported before any work on the input. In
  // aesDecode this makes the key error win over a Base64 error.
  CipherFor(cKey.size());
  std::vector<std::uint8_t> plain(AsBytes(cInputString).begin(), AsBytes(cInputString).end());
  // Rounds up to whole blocks: 5 bytes become 16, 16 stay 16 with no extra block, and 0 stay 0.
  plain.resize((plain.size() + 15) / 16 * 16, 0);
  return Base64::Encode(Aes(plain, cKey, true));
}

std::string Crypto::aesDecode(std::string_view cInputString, std::string_view cKey) {
  CipherFor(cKey.size());
  const CustomDataStruct::ByteArray cipher = Base64::DecodeOrThrow(cInputString);
  // With the cipher's own padding off, a partial block could not be finished, so it is refused
  // here as a bad argument instead of failing inside Aes.
  if (cipher.size() % 16 != 0) throw std::invalid_argument("The AES cipher text length must be a multiple of 16.");
  const std::vector<std::uint8_t> plain = Aes(cipher.span(), cKey, false);
  return veldrin::ValidUtf8(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
}

}  // namespace CRYPTO
