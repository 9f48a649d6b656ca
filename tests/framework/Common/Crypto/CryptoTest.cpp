/*
 * Checks the MD5, AES and Base64 helpers against fixed known answers and then against input they
 * must refuse. The AES cases run in both directions: aesEncode must give the listed Base64 text,
 * and aesDecode must turn that text back into the input plus its zero padding. Base64::Decode
 * reports bad text through an empty result, whereas DecodeOrThrow and the AES functions throw
 * std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "VeldrinSettings.h"
#include "framework/Common/Crypto/Base64.h"
#include "framework/Common/Crypto/Crypto.h"

using CRYPTO::Base64;
using CRYPTO::Crypto;

TEST(Crypto, Md5MatchesTheRfc1321Suite) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [msg, hex] : cases) EXPECT_EQ(Crypto::md5(msg), hex) << msg;
}

// Expected values come from `openssl enc -aes-N-cbc -K <key hex> -iv <iv hex> -nopad` over the
// zero-padded input, with the default initialisation vector.
TEST(Crypto, AesMatchesTheOpensslCommandOverZeroPaddedInput) {
  // The expected cipher texts hold only for this initialisation vector, so a changed setting stops
  // the test here instead of making the cases below fail one by one.
  ASSERT_STREQ(veldrin::settings::kAesIv, "mQzTpLwYrNkHsVfD");
  struct Case {
    std::string text, key, base64;
    // Zero bytes that fill up the last 16-byte block: "hello world" has 11 bytes and needs 5,
    // while a 16-byte text needs 0 and gets no extra block.
    std::size_t padding;
  };
  const Case cases[] = {
      {"hello world", "0123456789abcdef", "KisB+uObfGGN06XrdYSjJg==", 5},
      {"exactly16bytes!!", "0123456789abcdef", "SalASVicLbUr5xIsA6T/UA==", 0},
      {"seventeen bytes!!", "0123456789abcdef", "3IfAr3Kx+uv+0Imf2h+k5OkZ/4LE+ZZMKwOyH1hWPHM=", 15},
      {"\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C", "0123456789abcdef01234567",
       "sutDQImrokZxc84eFMOlgw==", 1},
      {"The quick brown fox", "0123456789abcdef0123456789abcdef", "X7vF3KeG7LXqCEDN2Pt+ArU+YO6OJc8LlrjFVxcEAco=", 13},
      {"", "0123456789abcdef", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Crypto::aesEncode(c.text, c.key), c.base64) << c.text;
    // Decoding keeps the padding, because zero padding does not record where the text ended.
    // Callers get "hello world" followed by five NULs and must trim them themselves.
    EXPECT_EQ(Crypto::aesDecode(c.base64, c.key), c.text + std::string(c.padding, '\0')) << c.text;
  }
}

TEST(Crypto, AesRejectsBadKeysAndCipherTexts) {
  const std::pair<const char*, const char*> bad[] = {
      {"KisB+uObfGGN06XrdYSjJg==", "short"},              // key length
      {"KisB+uObfGGN06XrdYSjJg==", "0123456789abcdef0"},  // 17-byte key
      {"not base64!", "0123456789abcdef"},                // text
      {"AAAA", "0123456789abcdef"},                       // 3 bytes: not whole blocks
  };
  for (const auto& [input, key] : bad) {
    EXPECT_THROW(Crypto::aesDecode(input, key), std::invalid_argument) << input << " / " << key;
  }
  // Encoding checks the key as well; this one has 15 bytes, one short of the smallest AES key.
  EXPECT_THROW(Crypto::aesEncode("x", "0123456789abcde"), std::invalid_argument);
}

TEST(Base64, StandardAlphabetAndStrictDecoding) {
  // The inputs cover each remainder of the length divided by 3, which decides between two, one or
  // no '=' signs. The bytes FB FF start with the six-bit groups 62 and 63, so they reach '+' and
  // '/'.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF", "+/8="},
  };
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(Base64::Encode(plain), coded);
    auto back = Base64::Decode(coded);
    // ASSERT rather than EXPECT, since the next line dereferences the result.
    ASSERT_TRUE(back) << coded;
    EXPECT_EQ(back->str(), plain);
  }
  // Padding is mandatory and may stand only at the end, and whitespace, the URL alphabet's '-' and
  // '_' and non-ASCII bytes are refused.
  for (const char* bad : {"Zg=", "Zg", "Z===", "Zm9v\n", "Zm 9", "Zg=a", "=Zg=", "Zm-_", "Z\xC3\xA9="}) {
    EXPECT_FALSE(Base64::Decode(bad)) << bad;
  }
  EXPECT_THROW(Base64::DecodeOrThrow("@@@@"), std::invalid_argument);
}
