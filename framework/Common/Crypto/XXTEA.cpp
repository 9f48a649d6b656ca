/*
 * Encrypts and decrypts byte strings as arrays of 32-bit words under a four-word key. Encryption
 * packs the bytes, appends their count, mixes all words in rounds and unpacks every word.
 * Decryption runs the rounds backwards and uses the recovered count both to cut off the fill and
 * to detect a wrong key or damaged data. The public overloads convert text to byte views and end
 * in one Encrypt and one Decrypt, with Base64 wrapped around them where asked.
 */
#include "framework/Common/Crypto/XXTEA.h"

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "framework/Common/Crypto/Base64.h"
#include "framework/Common/Utf8.h"

namespace XXTEA {

namespace {

using CustomDataStruct::ByteArray;
using Bytes = std::span<const std::uint8_t>;
using Key = std::array<std::uint32_t, 4>;

Bytes AsBytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// Bytes past the sixteenth are ignored and missing ones count as zero. Words are little-endian:
// key bytes 01 02 03 04 give 0x04030201.
Key FixKey(Bytes key) {
  std::uint8_t k[16] = {};
  for (std::size_t i = 0; i < 16 && i < key.size(); ++i) k[i] = key[i];
  Key out{};
  for (int i = 0; i < 4; ++i) {
    // Only the top byte needs the cast, because shifting a promoted int by 24 could reach its sign
    // bit.
    out[i] = k[4 * i] | (k[4 * i + 1] << 8) | (k[4 * i + 2] << 16) | (static_cast<std::uint32_t>(k[4 * i + 3]) << 24);
  }
  return out;
}

// Byte i is bits 8 * (i % 4) of word i / 4. On a little-endian host that is the words' own memory
// layout, so packing is one copy; elsewhere it goes byte by byte.
void PackWords(const std::uint8_t* bytes, std::size_t size, std::uint32_t* words) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(words, bytes, size);
  } else {
    // Bits are OR-ed in, so the caller must pass zeroed words. Byte 5 goes to word 1, shifted by
    // 8.
    for (std::size_t i = 0; i < size; ++i) words[i >> 2] |= static_cast<std::uint32_t>(bytes[i]) << ((i & 3) << 3);
  }
}

void UnpackWords(const std::uint32_t* words, std::size_t size, std::uint8_t* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, words, size);
  } else {
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(words[i >> 2] >> ((i & 3) << 3));
  }
}

// The words start zeroed, so a last partial word is zero-filled.
std::vector<std::uint32_t> ToWords(Bytes data, bool withCount) {
  // Five bytes give n = 2; with the count there are three words, the last holding 5, and so 12
  // bytes of cipher text.
  const std::size_t n = (data.size() + 3) / 4;
  std::vector<std::uint32_t> v(n + (withCount ? 1 : 0), 0);
  PackWords(data.data(), data.size(), v.data());
  if (withCount) v[n] = static_cast<std::uint32_t>(data.size());
  return v;
}

// The mixing value for word p, from its left neighbour z and right neighbour y. Both p & 3 and e
// lie in 0..3, so their XOR is a valid key index. Encryption and decryption must call it with
// identical arguments for the subtraction to cancel the addition.
inline std::uint32_t Mx(std::uint32_t sum, std::uint32_t y, std::uint32_t z, std::size_t p, std::uint32_t e,
                        const Key& k) {
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

void EncryptWords(std::vector<std::uint32_t>& v, const Key& k) {
  const std::size_t n = v.size();
  if (n < 2) return;
  // The words form a ring: the left neighbour of word 0 is the last word.
  std::uint32_t z = v[n - 1], y, sum = 0;
  // Short data gets more rounds: 2 words take 32, 3 take 23, and from 53 words on it is 6.
  for (std::size_t q = 6 + 52 / n; q > 0; --q) {
    sum += XXTEA::delta;
    const std::uint32_t e = (sum >> 2) & 3;
    std::size_t p = 0;
    for (; p < n - 1; ++p) {
      y = v[p + 1];
      z = v[p] += Mx(sum, y, z, p, e, k);
    }
    // Word 0 has already changed in this round, and the last word is mixed with that new value.
    // DecryptWords relies on this by restoring the last word first.
    y = v[0];
    z = v[n - 1] += Mx(sum, y, z, p, e, k);
  }
}

void DecryptWords(std::vector<std::uint32_t>& v, const Key& k) {
  const std::size_t n = v.size();
  if (n < 2) return;
  const std::uint32_t q = static_cast<std::uint32_t>(6 + 52 / n);
  // Starts at the sum encryption ended with, modulo 2^32, and steps down to zero, which undoes the
  // rounds in reverse order.
  std::uint32_t z, y = v[0], sum = q * XXTEA::delta;
  while (sum != 0) {
    const std::uint32_t e = (sum >> 2) & 3;
    std::size_t p = n - 1;
    for (; p > 0; --p) {
      z = v[p - 1];
      // The restored word becomes y, the right neighbour for the next lower word, while z is read
      // fresh because that word is still encrypted.
      y = v[p] -= Mx(sum, y, z, p, e, k);
    }
    z = v[n - 1];
    y = v[0] -= Mx(sum, y, z, p, e, k);
    sum -= XXTEA::delta;
  }
}

ByteArray AllWords(const std::vector<std::uint32_t>& v) {
  ByteArray out(v.size() * 4);
  UnpackWords(v.data(), out.size(), out.data());
  return out;
}

// Needs at least one word, which Decrypt ensures by returning early on empty input. For three
// words m is 12, so a count of 5 to 8 is accepted: exactly the lengths that fill two data words.
ByteArray CountedWords(const std::vector<std::uint32_t>& v) {
  // Signed 64-bit arithmetic keeps m - 7 from wrapping for a single word, where it is -3.
  const std::int64_t m = static_cast<std::int64_t>(v.size()) * 4;
  const std::int64_t len = v.back();
  if (len < m - 7 || len > m - 4) return ByteArray();
  ByteArray out(static_cast<std::size_t>(len));
  UnpackWords(v.data(), out.size(), out.data());
  return out;
}

// A null array means the count did not fit and becomes an exception; an empty array is a valid
// result.
std::string Text(ByteArray bytes) {
  if (bytes.isNull()) throw std::invalid_argument("The XXTEA data is not valid.");
  return veldrin::ValidUtf8(bytes.view());
}

}  // namespace

ByteArray XXTEA::Encrypt(Bytes data, Bytes key) {
  if (data.empty()) return ByteArray(0);
  auto v = ToWords(data, true);
  EncryptWords(v, FixKey(key));
  return AllWords(v);
}
ByteArray XXTEA::Encrypt(std::string_view data, Bytes key) { return Encrypt(AsBytes(data), key); }
ByteArray XXTEA::Encrypt(Bytes data, std::string_view key) { return Encrypt(data, AsBytes(key)); }
ByteArray XXTEA::Encrypt(std::string_view data, std::string_view key) { return Encrypt(AsBytes(data), AsBytes(key)); }

std::string XXTEA::EncryptToBase64String(Bytes data, Bytes key) {
  return CRYPTO::Base64::Encode(Encrypt(data, key).span());
}
std::string XXTEA::EncryptToBase64String(std::string_view data, Bytes key) {
  return EncryptToBase64String(AsBytes(data), key);
}
std::string XXTEA::EncryptToBase64String(Bytes data, std::string_view key) {
  return EncryptToBase64String(data, AsBytes(key));
}
std::string XXTEA::EncryptToBase64String(std::string_view data, std::string_view key) {
  return EncryptToBase64String(AsBytes(data), AsBytes(key));
}

ByteArray XXTEA::Decrypt(Bytes data, Bytes key) {
  if (data.empty()) return ByteArray(0);
  // A trailing partial word is zero-filled here instead of being refused.
  auto v = ToWords(data, false);
  DecryptWords(v, FixKey(key));
  return CountedWords(v);
}
ByteArray XXTEA::Decrypt(Bytes data, std::string_view key) { return Decrypt(data, AsBytes(key)); }

ByteArray XXTEA::DecryptBase64String(std::string_view data, Bytes key) {
  // The decoded temporary lives until the end of the full expression, so the span stays valid
  // throughout Decrypt.
  return Decrypt(CRYPTO::Base64::DecodeOrThrow(data).span(), key);
}
ByteArray XXTEA::DecryptBase64String(std::string_view data, std::string_view key) {
  return DecryptBase64String(data, AsBytes(key));
}

std::string XXTEA::DecryptToString(Bytes data, Bytes key) { return Text(Decrypt(data, key)); }
std::string XXTEA::DecryptToString(Bytes data, std::string_view key) { return Text(Decrypt(data, key)); }
std::string XXTEA::DecryptBase64StringToString(std::string_view data, Bytes key) {
  return Text(DecryptBase64String(data, key));
}
std::string XXTEA::DecryptBase64StringToString(std::string_view data, std::string_view key) {
  return Text(DecryptBase64String(data, key));
}

}  // namespace XXTEA
