/*
 * Checks the XXTEA encryption used for strings and byte arrays. Plain text is packed into 32-bit
 * words followed by one word holding its byte count, and decryption uses that count to cut the
 * result and to detect a wrong key or damaged data. Known answers and round trips cover the normal
 * path. RawEncrypt builds cipher texts with a chosen count word, which the public Encrypt cannot
 * produce, to reach the rejection path.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/Common/Crypto/Base64.h"
#include "framework/Common/Crypto/Crypto.h"
#include "framework/Common/Crypto/XXTEA.h"

using CustomDataStruct::ByteArray;
using X = XXTEA::XXTEA;

namespace {

// The block cipher's encryption exactly as its authors published it, used to build cipher texts with
// any trailer word.
std::vector<std::uint8_t> RawEncrypt(std::vector<std::uint32_t> v, const std::uint32_t k[4]) {
  // The list must not be empty, since the last word is read and the round count divides by n.
  const std::size_t n = v.size();
  std::uint32_t z = v[n - 1], y, sum = 0;
  // Short inputs get more rounds: three words give 6 + 52 / 3 = 23.
  for (std::size_t q = 6 + 52 / n; q-- > 0;) {
    sum += 0x9E3779B9u;
    const std::uint32_t e = (sum >> 2) & 3;
    for (std::size_t p = 0; p < n; ++p) {
      // The index wraps, so the last word is mixed with v[0] as already changed in this round,
      // while z carries the word written just before.
      y = v[(p + 1) % n];
      z = v[p] += (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z)));
    }
  }
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : v) {
    // Words leave low byte first, the same order in which the trailer test builds its key string.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  }
  return out;
}

std::string Hex(const ByteArray& a) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (auto b : a) s += {kHex[b >> 4], kHex[b & 15]};
  return s;
}

}  // namespace

TEST(XXTEA, KnownAnswers) {
  // Five bytes fill two data words, and the count word makes three: 12 bytes, or 24 hex digits.
  // The Base64 text used further down encodes these same bytes.
  EXPECT_EQ(Hex(X::Encrypt("hello", "1234567890abcdef")), "e06bc32f01cd870eacf1a00f");
  EXPECT_EQ(X::EncryptToBase64String("Veldrin script bytes!", "Hr8bTq2nWz6cPd1k"),
            "PEO7qOhlT+Ul/yTobidC3SM0LxtDbR+mc/XzIw==");
  EXPECT_EQ(CRYPTO::Crypto::encryptXXTEA("hello", "1234567890abcdef"), "4GvDLwHNhw6s8aAP");
  EXPECT_EQ(X::DecryptBase64StringToString("4GvDLwHNhw6s8aAP", "1234567890abcdef"), "hello");
  EXPECT_EQ(Xxtea::XXTEA::DecryptToString(CRYPTO::Base64::DecodeOrThrow("4GvDLwHNhw6s8aAP").span(), "1234567890abcdef"),
            "hello");
}

TEST(XXTEA, RoundTripsAtWordBoundaries) {
  const std::string key = "Hr8bTq2nWz6cPd1k";
  // The lengths sit on and beside multiples of four, where the number of data words changes.
  for (std::size_t len : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 1023u, 1024u, 1025u}) {
    std::string plain(len, '\0');
    for (std::size_t i = 0; i < len; ++i) plain[i] = static_cast<char>(i * 37 + 11);
    const ByteArray cipher = X::Encrypt(plain, key);
    // Data words rounded up, plus the count word: 9 bytes give 3 + 1 words, so 16 bytes.
    EXPECT_EQ(cipher.size(), 4 * ((len + 3) / 4 + 1)) << len;
    const ByteArray back = X::Decrypt(cipher.span(), key);
    ASSERT_FALSE(back.isNull()) << len;
    EXPECT_EQ(back.str(), plain) << len;
  }
  // Empty in, empty out, both ways.
  EXPECT_TRUE(X::Encrypt("", key).empty());
  // An empty result is distinct from a null one, which is kept for failure.
  EXPECT_FALSE(X::Decrypt(ByteArray(0).span(), key).isNull());
  // 5 bytes: two data words and the count word, 16 Base64 characters.
  EXPECT_EQ(CRYPTO::Crypto::encryptXXTEA("abcde", key).size(), 16u);
}

TEST(XXTEA, TrailerOutsideItsRangeGivesNoResult) {
  const std::uint32_t k[4] = {0x01020304, 0x05060708, 0x090a0b0c, 0x0d0e0f10};
  std::string key;
  for (std::uint32_t w : k) {
    for (int i = 0; i < 4; ++i) key += static_cast<char>(w >> (8 * i));
  }
  // Three words: m = 12, so the count must lie in 5..8.
  struct Case {
    std::uint32_t count;
    bool valid;
  };
  // The two data words hold 8 bytes. A count of 4 would have needed only one word and 9 does not
  // fit; the largest value catches a check that treats the count as signed or lets it wrap.
  const Case cases[] = {{4, false}, {5, true}, {8, true}, {9, false}, {0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    // Read low byte first, the two data words spell abcdefgh, so a count of 5 must yield abcde.
    const auto cipher = RawEncrypt({0x64636261, 0x68676665, c.count}, k);
    const ByteArray plain = X::Decrypt(cipher, key);
    EXPECT_EQ(plain.isNull(), !c.valid) << c.count;
    if (c.valid) {
      EXPECT_EQ(plain.str(), std::string("abcdefgh").substr(0, c.count));
    } else {
      // The byte form signals a bad trailer with a null array, the string form with an exception.
      EXPECT_THROW(X::DecryptToString(cipher, key), std::invalid_argument);
    }
  }
  // One word is left as it is: only a zero count word is valid, and gives no bytes.
  EXPECT_TRUE(X::Decrypt(ByteArray(4).span(), key).empty());
  // The explicit length keeps the three zero bytes. The count word claims one byte, but there is
  // no data word to take it from.
  EXPECT_TRUE(X::Decrypt(ByteArray::CopyOf(std::string_view("\x01\0\0\0", 4)).span(), key).isNull());
}

TEST(XXTEA, KeyIsPaddedOrCutToSixteenBytes) {
  const std::string long20 = "0123456789abcdefWXYZ";
  EXPECT_EQ(X::Encrypt("payload", long20), X::Encrypt("payload", long20.substr(0, 16)));
  // Short keys are filled with zero bytes, so "abc" and "abc" followed by NULs are the same key.
  EXPECT_EQ(X::Encrypt("payload", "abc"), X::Encrypt("payload", std::string("abc") + std::string(13, '\0')));
  EXPECT_EQ(X::DecryptToString(X::Encrypt("payload", "abc").span(), std::string("abc") + std::string(13, '\0')),
            "payload");
  EXPECT_NE(X::Encrypt("payload", "abc"), X::Encrypt("payload", "abd"));
}

TEST(XXTEA, BadBase64Fails) {
  EXPECT_THROW(X::DecryptBase64String("not*base64", "k"), std::invalid_argument);
  // Three characters are not a whole Base64 group, so this fails even though each one is in the
  // alphabet.
  EXPECT_THROW(X::DecryptBase64StringToString("AAA", "k"), std::invalid_argument);
}
