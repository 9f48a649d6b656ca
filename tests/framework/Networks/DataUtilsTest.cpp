// Byte, text and query-string helpers.
#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/Networks/DataUtils.h"

namespace {

using Table = std::map<std::string, std::string>;

// The first value of a repeated key wins, a part without '=' is dropped, and text after a second
// '=' is cut: "x=1=2" gives "1". Empty keys and values are kept. "&&" gives an empty table, but
// empty text gives none.
TEST(DataUtils, HttpGetInfoReadsPairsAndKeepsFirstValues) {
  struct Case {
    const char* text;
    std::optional<Table> table;
  };
  const Case cases[] = {
      {"a=1&a=2&b", Table{{"a", "1"}}},
      {"x=1=2&y=&=z", Table{{"x", "1"}, {"y", ""}, {"", "z"}}},
      {"&&", Table{}},
      {"", std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(DataUtils::HttpGetInfo(k.text), k.table);
  }
}

TEST(DataUtils, BytesToStringTrimsWhiteSpaceAtBothEnds) {
  const std::pair<const char*, const char*> cases[] = {
      {" \t hi there \r\n", "hi there"},
      {"\xE3\x80\x80"
       "abc"
       "\xC2\xA0",
       "abc"},  // ideographic and no-break spaces
      {"\xE2\x80\x83"
       "\xE4\xB8\xAD",
       "\xE4\xB8\xAD"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    // Multi-byte spaces are trimmed as whole characters, while the three-byte letter beside one
    // survives.
    const auto bytes = DataUtils::StringToBytes(in);
    EXPECT_EQ(DataUtils::BytesToString(bytes.span()), out);
  }
  EXPECT_EQ(DataUtils::StringToUTFBytes("\xE4\xB8\xAD").size(), 3u);
}

TEST(DataUtils, CopyBytesCopiesInsideTheArraysOnly) {
  std::uint8_t to[6] = {};
  const std::uint8_t from[4] = {1, 2, 3, 4};
  // Copies from[1..3], the values 2, 3, 4, to to[2..4].
  DataUtils::CopyBytes(to, 2, from, 1, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(to, to + 6), (std::vector<std::uint8_t>{0, 0, 2, 3, 4, 0}));
  // Ends at 4 + 3 = 7, past the 6 bytes of `to`; the next call overruns the source, 2 + 3 = 5 of
  // 4.
  EXPECT_THROW(DataUtils::CopyBytes(to, 4, from, 0, 3), std::out_of_range);
  EXPECT_THROW(DataUtils::CopyBytes(to, 0, from, 2, 3), std::out_of_range);
  EXPECT_THROW(DataUtils::CopyBytes(to, -1, from, 0, 1), std::out_of_range);
}

}  // namespace
