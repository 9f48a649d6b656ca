// Text read as UTF-8: ill-formed sequences become U+FFFD, one per maximal valid prefix.
#include <gtest/gtest.h>

#include "framework/Common/Crypto/XXTEA.h"
#include "framework/Common/Utf8.h"

namespace {

TEST(Utf8, IllFormedSequencesReadAsReplacementCharacters) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"h\xC3\xA9llo \xE4\xB8\xAD \xF0\x9F\x98\x80", "h\xC3\xA9llo \xE4\xB8\xAD \xF0\x9F\x98\x80"},
      {"a\xF0\x9F\x98"
       "b",
       "a" + r + "b"},                      // truncated four-byte sequence: one replacement
      {"\xC0\xAF", r + r},                  // overlong lead byte and a lone continuation
      {"\xED\xA0\x80", r + r + r},          // an encoded surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xE4\xB8", r},                      // cut at the end
      {"\xFF", r},
  };
  for (const Case& c : cases) EXPECT_EQ(veldrin::ValidUtf8(c.in), c.out) << c.in;
}

TEST(Utf8, DecryptedTextIsReadAsUtf8) {
  const std::string key = "0123456789abcdef";
  const std::string bytes = "ok\xFF";
  const auto sealed = XXTEA::XXTEA::Encrypt(std::string_view(bytes), std::string_view(key));
  EXPECT_EQ(XXTEA::XXTEA::DecryptToString(sealed.span(), std::string_view(key)), "ok\xEF\xBF\xBD");
}

}  // namespace
