/*
 * Exercises the string builder in two respects: the text it produces when appending, inserting,
 * formatting and editing, and the caching of the strings returned by ToString. Each builder has a
 * local cache, and a static global one is shared by builders whose buffer type allows it. Cache
 * hits are recognised by comparing the returned pointers, not the characters. View serves the
 * tests that care only about content.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "framework/Common/CustomDataStruct/BetterStringBuilder.h"

using namespace CustomDataStruct;
using BufferType = BetterStringBuilderBufferType;

TEST(BetterStringBuilder, EqualContentGivesTheSameTextUntilTheCacheIsCleared) {
  BetterStringBuilder sb(16, 4);
  sb.Append("score ").Append(std::int32_t{42});
  const auto first = sb.ToString();
  const auto second = sb.ToString();
  EXPECT_EQ(*first, "score 42");
  // Comparing the pointers proves that the second call returned the cached string rather than an
  // equal new one.
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(sb.ToString(0, 5).get(), sb.ToString(0, 5).get());
  // One entry for the full text and one for the slice "score"; the repeated calls found these and
  // added nothing.
  EXPECT_EQ(sb.BufferSize(), 2);
  sb.ClearBuffer();
  const auto third = sb.ToString();
  EXPECT_NE(third.get(), first.get());
  EXPECT_EQ(*first, "score 42");  // earlier texts stay valid
  EXPECT_EQ(*BetterStringBuilder().ToString(), "");
  // The text has 8 characters, and 5 + 4 reaches past them.
  EXPECT_THROW(sb.ToString(5, 4), std::out_of_range);
}

TEST(BetterStringBuilder, GlobalCacheIsSharedAndEachCacheStopsAtAThousand) {
  // The global cache outlives single tests, so it is emptied first to make the exact counts below
  // hold.
  BetterStringBuilder::Cleanup();
  BetterStringBuilder a(8, 0, BufferType::GlobalOnly), b(8, 0, BufferType::Both), local(8, 0);
  a.Append("shared");
  b.Append("shared");
  local.Append("shared");
  const auto fromA = a.ToString();
  EXPECT_EQ(BetterStringBuilder::GlobalBufferSize(), 1);
  EXPECT_EQ(b.ToString().get(), fromA.get());  // Both: found in the global cache
  EXPECT_EQ(b.BufferSize(), 0);
  EXPECT_NE(local.ToString().get(), fromA.get());
  // b starts with an empty local cache, having found "shared" globally. Its 1100 new texts fill
  // the local cache with 1000 and send 100 to the global one, which with "shared" makes 101. The
  // builder named local adds nothing there, though it overflows too.
  for (int i = 0; i < 1100; ++i) {
    local.Clear().Append(std::int32_t{i});
    local.ToString();
    b.Clear().Append(std::int32_t{i});
    b.ToString();
  }
  EXPECT_EQ(local.BufferSize(), BetterStringBuilder::POOL_SIZE_LIMIT);
  EXPECT_EQ(b.BufferSize(), BetterStringBuilder::POOL_SIZE_LIMIT);
  EXPECT_EQ(BetterStringBuilder::GlobalBufferSize(), 101);  // what b's full local cache passed on
  BetterStringBuilder::Cleanup();
  EXPECT_EQ(BetterStringBuilder::GlobalBufferSize(), 0);
}

TEST(BetterStringBuilder, IntegersAreWrittenDigitByDigit) {
  struct Case {
    // Lambdas without captures convert to plain function pointers, which lets one table hold calls
    // to different overloads.
    void (*append)(BetterStringBuilder&);
    const char* text;
  };
  // The braces fix each argument's type and thereby the overload. The 64-bit minimum is the hard
  // case: its magnitude does not fit in int64_t, so negating it before extracting digits would
  // overflow.
  const Case cases[] = {
      {[](BetterStringBuilder& s) { s.Append(std::int32_t{0}); }, "0"},
      {[](BetterStringBuilder& s) { s.Append(std::int32_t{-120}); }, "-120"},
      {[](BetterStringBuilder& s) { s.Append(std::uint8_t{255}); }, "255"},
      {[](BetterStringBuilder& s) { s.Append(std::int16_t{-32768}); }, "-32768"},
      {[](BetterStringBuilder& s) { s.Append(std::uint16_t{65535}); }, "65535"},
      {[](BetterStringBuilder& s) { s.Append(std::uint32_t{4294967295u}); }, "4294967295"},
      {[](BetterStringBuilder& s) { s.Append(std::numeric_limits<std::int64_t>::min()); }, "-9223372036854775808"},
      {[](BetterStringBuilder& s) { s.Append(std::numeric_limits<std::uint64_t>::max()); }, "18446744073709551615"},
      {[](BetterStringBuilder& s) { s.Append("ab").Insert(1, std::int32_t{-34}); }, "a-34b"},
      {[](BetterStringBuilder& s) { s.Append("x").Insert(0, 2.5, 1); }, "2.5x"},
      {[](BetterStringBuilder& s) { s.Append(true).Append('-').Append(false); }, "True-False"},
  };
  for (const Case& c : cases) {
    BetterStringBuilder sb;
    c.append(sb);
    EXPECT_EQ(sb.View(), c.text);
  }
}

TEST(BetterStringBuilder, RealNumbersFollowTheDigitRules) {
  struct Case {
    double value;
    int precision;
    const char* text;
  };
  // Halves round away from zero: 2.5 gives 3 and -1.25 gives -1.3. A carry may run into the
  // integer part, as when 9.96 becomes 10.0, and a negative precision acts like 0. The minus sign
  // depends on the rounded result, so -0.004 at two digits is "0.00" while -0.006 is "-0.01".
  const Case cases[] = {
      {3.14159, 2, "3.14"}, {2.675, 2, "2.67"} /* the double just below 2.675 */,
      {2.5, 0, "3"},        {2.4, 0, "2"},
      {0.05, 2, "0.05"},    {1.999, 2, "2.00"},
      {9.96, 1, "10.0"},    {-1.25, 1, "-1.3"},
      {-0.5, 1, "-0.5"},    {-0.004, 2, "0.00"},
      {-0.006, 2, "-0.01"}, {0.0, 3, "0.000"},
      {123.0, -4, "123"},   {1e20, 1, "100000000000000000000.0"},
      {NAN, 2, "NaN"},      {-INFINITY, 2, "-Infinity"},
  };
  for (const Case& c : cases) {
    BetterStringBuilder sb;
    sb.Append(c.value, c.precision);
    EXPECT_EQ(sb.View(), c.text) << c.value << " p" << c.precision;
  }
  BetterStringBuilder f;
  f.Append(0.1f, 3);
  EXPECT_EQ(f.View(), "0.100");
}

TEST(BetterStringBuilder, FormatsOnlyTheThreePlaceholders) {
  BetterStringBuilder sb;
  // {3} and {x} are no placeholders here and are copied as they stand.
  sb.AppendFormat("{0}/{1}={2}{3}{x}", 6, -3, -2);
  EXPECT_EQ(sb.View(), "6/-3=-2{3}{x}");
  sb.Clear().AppendFormat("{1}{0}{1}", "a", "b");
  EXPECT_EQ(sb.View(), "bab");
  // {1} has no argument in this call, so it stays in the text.
  sb.Clear().AppendFormat("[{0}] {1}", "only");
  EXPECT_EQ(sb.View(), "[only] {1}");
}

TEST(BetterStringBuilder, EditingAndComparingInPlace) {
  BetterStringBuilder sb;
  sb.Append("Hello, World 1");
  EXPECT_TRUE(sb.Equals("Hello, World 1"));
  EXPECT_TRUE(sb.Equals("xxHello, World 1yy", 2, 14));
  // A range outside the given string makes Equals return false; it does not throw as CopyTo does.
  EXPECT_FALSE(sb.Equals("Hello", 0, 99));
  EXPECT_TRUE(sb.PartEquals("World", 7, 5));
  // Position 7 is where "World" begins in the builder; from 10, five characters would run one past
  // its 14.
  EXPECT_FALSE(sb.PartEquals("World", 10, 5));
  sb.ToUpper();
  EXPECT_EQ(sb.View(), "HELLO, WORLD 1");
  // Replace gives "hello, there 1", and removing one character at index 5 takes out the comma.
  sb.ToLower().Replace("world", "there").Remove(5, 1);
  EXPECT_EQ(sb.View(), "hello there 1");
  sb[0] = 'J';
  EXPECT_EQ(sb[0], 'J');
  char out[5] = {};
  sb.CopyTo(1, out, 0, 4);
  EXPECT_EQ(std::string(out, 4), "ello");
  // The text now has 13 characters, so 10 + 5 lies outside it.
  EXPECT_THROW(sb.CopyTo(10, out, 0, 5), std::out_of_range);
  sb.set_Length(2);
  EXPECT_EQ(sb.Length(), 2);
  EXPECT_GE(sb.EnsureCapacity(100), 100);
}
