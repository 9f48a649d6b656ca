// XXTEA decryption of arbitrary bytes: never crashes or reads out of bounds, and whatever decrypts
// encrypts back to bytes that decrypt to the same result. Input: one byte of key length (mod 33), the
// key, then the data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "framework/Common/Crypto/XXTEA.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t keyLen = data[0] % 33;
  if (keyLen > size - 1) keyLen = size - 1;
  const std::span<const std::uint8_t> key(data + 1, keyLen);
  const std::span<const std::uint8_t> body(data + 1 + keyLen, size - 1 - keyLen);

  const auto plain = XXTEA::XXTEA::Decrypt(body, key);
  if (!plain.isNull()) {
    const auto again = XXTEA::XXTEA::Decrypt(XXTEA::XXTEA::Encrypt(plain.span(), key).span(), key);
    if (!(again == plain)) std::abort();
  }
  const auto sealed = XXTEA::XXTEA::Encrypt(body, key);
  const auto opened = XXTEA::XXTEA::Decrypt(sealed.span(), key);
  if (opened.isNull() || opened.size() != body.size() ||
      (!body.empty() && std::memcmp(opened.data(), body.data(), body.size()) != 0)) {
    std::abort();
  }
  return 0;
}
