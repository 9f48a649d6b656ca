/*
 * Converts bytes to Base64 text and back through OpenSSL's block functions, which work on whole
 * groups: 3 bytes to 4 characters. Both directions walk the input in slices of whole groups, so
 * padding can occur only in the last slice. Decoding checks the text before OpenSSL sees it and
 * trims the padding bytes afterwards.
 */
#include "framework/Common/Crypto/Base64.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace CRYPTO {

using CustomDataStruct::ByteArray;

std::string Base64::Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  if (bytes.empty()) return out;
  // The extra byte takes the terminating NUL that EVP_EncodeBlock writes after its output: 4 input
  // bytes need 8 characters, so 9 are reserved and the last resize drops the NUL.
  out.resize(4 * ((bytes.size() + 2) / 3) + 1);
  std::size_t done = 0;
  // EVP_EncodeBlock takes an int length: feed large inputs in slices of whole 3-byte groups.
  constexpr std::size_t kSlice = 3u << 20;
  for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
    const std::size_t n = std::min(kSlice, bytes.size() - at);
    done += static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()) + done, bytes.data() + at, static_cast<int>(n)));
  }
  out.resize(done);
  return out;
}

std::string Base64::Encode(std::string_view text) {
  return Encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

namespace {
bool IsAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}
}  // namespace

std::optional<ByteArray> Base64::Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return ByteArray(0);
  std::size_t pad = 0;
  // The checks above guarantee at least four characters, so indexing size - 2 is in range.
  if (text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
  for (std::size_t i = 0; i < text.size() - pad; ++i) {
    if (!IsAlphabet(text[i])) return std::nullopt;
  }
  // EVP_DecodeBlock counts padding as decoded zero bytes, so room for the full groups is needed
  // first. "TQ==" gives full = 3 and pad = 2, leaving 1 byte in the result.
  const std::size_t full = text.size() / 4 * 3;
  ByteArray raw(full);
  std::size_t done = 0;
  constexpr std::size_t kSlice = 4u << 20;
  for (std::size_t at = 0; at < text.size(); at += kSlice) {
    const std::size_t n = std::min(kSlice, text.size() - at);
    const int got = EVP_DecodeBlock(raw.data() + done, reinterpret_cast<const unsigned char*>(text.data()) + at,
                                    static_cast<int>(n));
    if (got < 0) return std::nullopt;
    done += static_cast<std::size_t>(got);
  }
  if (done != full) return std::nullopt;
  ByteArray out(full - pad);
  if (!out.empty()) std::copy(raw.data(), raw.data() + out.size(), out.data());
  return out;
}

ByteArray Base64::DecodeOrThrow(std::string_view text) {
  auto bytes = Decode(text);
  if (!bytes) throw std::invalid_argument("The input is not a valid Base64 string.");
  return std::move(*bytes);
}

}  // namespace CRYPTO
